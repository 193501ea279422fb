#include <fnmatch.h>
#include <ftw.h>
#include <string>
#include <sys/stat.h>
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

// An earlier run's edit is recognised by its line: sed would add it again.
bool Inherits(const std::string &path)
{
    updt::steps::FilePtr in(fopen(path.c_str(), "r"));
    if (!in)
        return false;
    std::string text;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, in.get())) > 0)
        text.append(buf, n);
    return text.find("RewriteOptions Inherit") != std::string::npos;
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
