/*
 * Tells the media indexer about a file or folder that was added, removed or renamed.
 * EAMediaIndexNotify translates the paths, drops what is not indexable, and turns a rename into a
 * plain add or delete when a recycle bin is involved. RunDetached then starts the indexer with the
 * matching option. The caller gets no result.
 */
#include "zelk_ea.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/internal/log.h"
#include "core/internal/spawn.h"
#include "shares/internal/ea_follow.h"
#include "zelk_index.h"

namespace {

// Null for an unknown operation makes the caller stop before it starts the indexer.
const char *MediaOption(int op)
{
    switch (op) {
    case ZELK_EA_MEDIA_ADD:
        return "-a";
    case ZELK_EA_MEDIA_DEL:
        return "-d";
    case ZELK_EA_MEDIA_ADD_DIR:
        return "-A";
    case ZELK_EA_MEDIA_RENAME:
        return "-N";
    case ZELK_EA_MEDIA_DEL_DIR:
        return "-D";
    default:
        return nullptr;
    }
}

// The indexer is started so that nobody waits for it: init collects it, so
// no zombie is left here. When no such start could be made it is run here
// and waited for.
void RunDetached(std::vector<std::string> argv)
{
    // Checked first, so a missing program is logged once instead of being tried both ways.
    if (access(ZELK_INDEX_PROGRAM, X_OK) != 0) {
        YLOG_ERR("(%d) Failed to run exec. (%s)", __LINE__, std::strerror(errno));
        return;
    }
    ylib::spawn::Command cmd;
    cmd.argv = std::move(argv);
    cmd.setup = ylib::spawn::Detached(nullptr);
    cmd.wait = ylib::spawn::Wait::ByInit;
    if (ylib::spawn::Run(cmd).Started())
        return;
    YLIB_SET_ERR(YLIB_ERR_FORK);
    // The same arguments are used again; only the detached setup and the way of waiting change.
    cmd.setup = ylib::spawn::Setup{};
    cmd.wait = ylib::spawn::Wait::Yes;
    const ylib::spawn::Result r = ylib::spawn::Run(cmd);
    if (!r.Started())
        YLOG_ERR("(%d) Failed to run exec. (%s)", __LINE__, std::strerror(r.error));
}

} // namespace

extern "C" void EAMediaIndexNotify(const char *szPath, const char *szOldPath, int op)
{
    if (szPath == nullptr || BlZELKIndexMediaSupported() != 1)
        return;
    char pathBuf[4096], oldBuf[4096];
    const char *path = ZELKIndexMediaPathGet(szPath, pathBuf, sizeof pathBuf);
    if (path == nullptr)
        return;
    // Still set at the end only for a true rename, which alone passes a second path.
    const char *old = nullptr;
    if (op == ZELK_EA_MEDIA_RENAME) {
        if (szOldPath == nullptr) {
            YLOG_ERR("(%d) Require both old and new names.", __LINE__);
            return;
        }
        old = ZELKIndexMediaPathGet(szOldPath, oldBuf, sizeof oldBuf);
        if (old == nullptr)
            return;
        // A path in a recycle bin is not indexable, so a bin on one side leaves the other side to
        // decide.
        int newInBin = 0, oldInBin = 0;
        const bool newIndexed = BlZELKIndexMediaIndexable(path, &newInBin) == 1;
        const bool oldIndexed = BlZELKIndexMediaIndexable(old, &oldInBin) == 1;
        if (!newIndexed && !oldIndexed)
            return;
        if (newInBin) {
            // Into a recycle bin: the old name leaves the index.
            if (!oldIndexed)
                return;
            // The type is read at the new path, so this must come before path is switched to the
            // old name. A file moved into a bin ends as "-d" with its old path.
            op = zelk::ea::IsFolder(path) ? ZELK_EA_MEDIA_DEL_DIR : ZELK_EA_MEDIA_DEL;
            path = old;
            old = nullptr;
        } else if (oldInBin) {
            // Out of a recycle bin: the new name enters it.
            if (!newIndexed)
                return;
            op = ZELK_EA_MEDIA_ADD_DIR;
            old = nullptr;
        }
    } else if (BlZELKIndexMediaIndexable(path, nullptr) != 1) {
        return;
    }
    const char *option = MediaOption(op);
    if (option == nullptr)
        return;
    // For a rename the order is "-N", new path, old path.
    std::vector<std::string> argv{ZELK_INDEX_PROGRAM, option, path};
    if (old != nullptr)
        argv.emplace_back(old);
    RunDetached(std::move(argv));
}
