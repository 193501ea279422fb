#include <cerrno>
#include <cstring>

#include "core/internal/log.h"
#include "core/internal/spawn.h"
#include "shares/internal/index_support.h"
#include "zelk_index.h"

namespace {

const char *index_mode_option(int mode)
{
    switch (mode) {
    case 1:
        return "-a";
    case 2:
        return "-D";
    case 3:
        return "-A";
    case 8:
        return "-O";
    case 9:
        return "-o";
    default:
        return nullptr;
    }
}

} // namespace

extern "C" int ZELKIndexAdd(const char *szPath, int mode)
{
    if (szPath == nullptr || !zelk::index::MediaSupported())
        return -1;
    const char *szTarget = szPath;
    char szMedia[4095];
    if (mode != 8 && mode != 9) {
        szTarget = ZELKIndexMediaPathGet(szPath, szMedia, sizeof szMedia);
        if (szTarget == nullptr || BlZELKIndexMediaIndexable(szTarget, nullptr) != 1)
            return -1;
    }
    const char *szOption = index_mode_option(mode);
    if (szOption == nullptr) {
        // Nothing to run: the indexer has no option for this mode.
        YLOG_ERR("unknow index mode. (%d)", mode);
        return -1;
    }
    // The indexer's status stays collectable however the caller set up
    // SIGCHLD: the run's guard puts the caller's action back.
    ylib::spawn::Command cmd;
    cmd.argv = {ZELK_INDEX_PROGRAM, szOption, szTarget};
    const ylib::spawn::Result r = ylib::spawn::Run(cmd);
    switch (r.start) {
    case ylib::spawn::Child::Start::NoProcess:
        return -1;
    case ylib::spawn::Child::Start::NotRunnable:
        YLOG_ERR("Failed to run zelkindex, mode=%d. reason = %s", mode, std::strerror(r.error));
        return -1;
    case ylib::spawn::Child::Start::Running:
        break;
    }
    return 0;
}
