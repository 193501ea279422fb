#include <algorithm>
#include <cctype>
#include <fnmatch.h>
#include <ftw.h>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "updater/steps/internal/step_files.h"
#include "updater/steps/internal/step_log.h"
#include "updt_steps.h"
#include "ylib_proc.h"

namespace {

std::vector<std::string> *gAltPortFiles = nullptr;

int CollectAltPort(const char *path, const struct stat *st, int kind, struct FTW *ftw)
{
    if (kind == FTW_F && S_ISREG(st->st_mode) &&
        fnmatch("*.alt_port*", path + ftw->base, 0) == 0)
        gAltPortFiles->emplace_back(path);
    return 0;
}

std::string TextOf(const std::string &path)
{
    std::string text;
    updt::steps::FilePtr in(fopen(path.c_str(), "r"));
    if (!in)
        return text;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, in.get())) > 0)
        text.append(buf, n);
    return text;
}

// The file's text as the edit below makes it.
std::string Edited(std::string text)
{
    const std::string from = "RewriteEngine on", to = "RewriteEngine on\nRewriteOptions Inherit";
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// sed -i writes a file's new text into a temporary beside it, named after
// it with six characters more, and renames that over it: one killed before
// its rename leaves the file unedited and that temporary, which matches the
// file pattern too, holding the start of the edited text. That goes, and
// the file it was made for is edited again; any other file stays.
void RemoveKilledEdits(std::vector<std::string> &files)
{
    const std::set<std::string> all(files.begin(), files.end());
    std::erase_if(files, [&all](const std::string &path) {
        if (path.size() <= 6)
            return false;
        const std::string made = path.substr(0, path.size() - 6);
        if (all.count(made) == 0 || !std::all_of(path.end() - 6, path.end(), [](char c) {
                return std::isalnum(static_cast<unsigned char>(c)) != 0;
            }))
            return false;
        const std::string left = TextOf(path);
        if (Edited(TextOf(made)).compare(0, left.size(), left) != 0)
            return false;
        if (unlink(path.c_str()) != 0)
            STEP_LOG("Fail to remove %s", path.c_str());
        return true;
    });
}

// An earlier run's edit is recognised by its line: sed would add it again.
bool Inherits(const std::string &path)
{
    return TextOf(path).find("RewriteOptions Inherit") != std::string::npos;
}

}  // namespace

extern "C" int UpdateApacheAltPortConf(void)
{
    const char *const folders[] = {"/usr/zelk/etc/sites-available", "/usr/zelk/etc/sites-enabled"};
    std::vector<std::string> files;
    bool any = false;
    for (const char *folder : folders) {
        struct stat st {};
        if (stat(folder, &st) != 0)
            continue;
        any = true;
        gAltPortFiles = &files;
        nftw(folder, CollectAltPort, 16, FTW_PHYS);
        gAltPortFiles = nullptr;
    }
    if (!any)
        return 0;
    RemoveKilledEdits(files);
    bool failed = false;
    for (const std::string &path : files) {
        if (Inherits(path))
            continue;
        // The path is an argument of its own, never part of a command line.
        char *const argv[] = {const_cast<char *>("/bin/busybox"), const_cast<char *>("sed"),
                              const_cast<char *>("-i"),
                              const_cast<char *>("s/RewriteEngine on/RewriteEngine on\\nRewriteOptions Inherit/g"),
                              const_cast<char *>(path.c_str()), nullptr};
        if (YLIBCProcExecArgv("/bin/busybox", argv, 1) != 0)
            failed = true;
    }
    if (failed)
        STEP_LOG("%s", "Fail to UpdateApacheAltPortConf");
    return 0;
}
