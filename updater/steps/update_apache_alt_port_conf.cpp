#include <fcntl.h>
#include <fnmatch.h>
#include <ftw.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <vector>

#include "core/internal/atomic_file.h"
#include "core/internal/fd.h"
#include "core/internal/fd_io.h"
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

constexpr std::string_view kFrom = "RewriteEngine on";
constexpr std::string_view kTo = "RewriteEngine on\nRewriteOptions Inherit";

// The edit of "s/RewriteEngine on/RewriteEngine on\nRewriteOptions
// Inherit/g" made in this process through the core's file replacement
// rather than by a sed -i (the text holds no line end, so replacing it in
// the whole file is what sed does line by line): a kill at any point, of
// the step or of a helper, leaves the file whole and no temporary of a
// program behind. An earlier run's edit is recognised by its line, which
// the rewrite would add again. The file keeps its owner and mode; true
// when it was left or rewritten.
bool AddInherit(const std::string &path)
{
    const ylib::UniqueFd fd(open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    std::string text;
    if (!fd.Valid() || fstat(fd.Get(), &st) != 0 || !ylib::ReadAll(fd.Get(), text))
        return false;
    if (text.find("RewriteOptions Inherit") != std::string::npos ||
        text.find(kFrom) == std::string::npos)
        return true;
    for (size_t at = 0; (at = text.find(kFrom, at)) != std::string::npos; at += kTo.size())
        text.replace(at, kFrom.size(), kTo);
    return ylib::ReplaceFileContent(path.c_str(), text, st.st_uid, st.st_gid, st.st_mode & 07777) ==
           0;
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
    for (const std::string &path : files)
        if (!AddInherit(path))
            failed = true;
    if (failed)
        STEP_LOG("%s", "Fail to UpdateApacheAltPortConf");
    return 0;
}
