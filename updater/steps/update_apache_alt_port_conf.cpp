#include <fcntl.h>
#include <fnmatch.h>
#include <ftw.h>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "core/internal/atomic_file.h"
#include "core/internal/fd.h"
#include "core/internal/fd_io.h"
#include "updater/steps/internal/step_files.h"
#include "updater/steps/internal/step_log.h"
#include "updt_steps.h"

namespace {

std::vector<std::string> *gAltPortFiles = nullptr;

int CollectAltPort(const char *path, const struct stat *st, int kind, struct FTW *ftw)
{
    if (kind == FTW_F && S_ISREG(st->st_mode) &&
        fnmatch("*.alt_port*", path + ftw->base, 0) == 0)
        gAltPortFiles->emplace_back(path);
    return 0;
}

// The file's text, or nothing when it cannot be read.
std::string TextOf(const std::string &path)
{
    const ylib::UniqueFd fd(open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    std::string text;
    if (!fd.Valid() || !ylib::ReadAll(fd.Get(), text))
        text.clear();
    return text;
}

// The file's text as the edit "s/RewriteEngine on/RewriteEngine
// on\nRewriteOptions Inherit/g" makes it (the text holds no line end, so
// replacing it in the whole file is what sed does line by line).
std::string Edited(std::string text)
{
    return updt::steps::ReplacedAll(std::move(text), "RewriteEngine on",
                                    "RewriteEngine on\nRewriteOptions Inherit");
}

// An earlier firmware's updater edited with sed -i, which writes a file's
// new text into a temporary beside it, named after it with six characters
// more, and renames that over it: one killed before its rename leaves the
// file unedited and that temporary, which matches the file pattern too,
// holding the start of the edited text. That goes, and the file it was
// made for is edited again; any other file stays.
void RemoveKilledEdits(std::vector<std::string> &files)
{
    const std::set<std::string> all(files.begin(), files.end());
    std::erase_if(files, [&all](const std::string &path) {
        if (path.size() <= 6)
            return false;
        const std::string made = path.substr(0, path.size() - 6);
        if (all.count(made) == 0 || !ylib::IsTempRandomPart(std::string_view(path).substr(made.size())))
            return false;
        const std::string left = TextOf(path);
        if (Edited(TextOf(made)).compare(0, left.size(), left) != 0)
            return false;
        if (unlink(path.c_str()) != 0)
            STEP_LOG("Fail to remove %s", path.c_str());
        return true;
    });
}

// The edit made in this process through the core's file replacement rather
// than by a sed -i: a kill at any point, of the step or of a helper, leaves
// the file whole and no temporary of a program behind. An earlier run's
// edit is recognised by its line, which the rewrite would add again. The
// file keeps its owner and mode; 0 when it was left or rewritten, -1
// when it cannot be read, else the writer's code.
int AddInherit(const std::string &path)
{
    const ylib::UniqueFd fd(open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    std::string text;
    if (!fd.Valid() || fstat(fd.Get(), &st) != 0 || !ylib::ReadAll(fd.Get(), text))
        return -1;
    if (text.find("RewriteOptions Inherit") != std::string::npos ||
        text.find("RewriteEngine on") == std::string::npos)
        return 0;
    return ylib::ReplaceFileContent(path.c_str(), Edited(text), st.st_uid, st.st_gid,
                                    st.st_mode & 07777);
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
    // A file that cannot be read is only logged, as the edit of a program
    // would skip it; one that cannot be written fails the step, so that
    // the update says so and its next run makes the edit.
    bool failed = false;
    int unwritten = 0;
    for (const std::string &path : files)
        if (const int rc = AddInherit(path); rc != 0) {
            failed = true;
            if (rc > 0) unwritten = rc;
        }
    if (failed)
        STEP_LOG("%s", "Fail to UpdateApacheAltPortConf");
    return unwritten != 0 ? updt::steps::FailedWrite(unwritten, __LINE__) : 0;
}
