/*
 * Stores or drops one space's line in the layer status file, then archives the file.
 * ZELKVirtualSpaceLayerSet checks its input, and VspaceLayerWrite turns the hash into text and
 * edits the file under the lock. Archiving runs only after that edit succeeded and the lock object
 * has gone out of scope.
 */
#include <sys/file.h>

#include "core/internal/log.h"
#include "storage/internal/vspace_layer.h"
#include "ylib_file.h"

namespace {

// Writes or removes the key's line under the exclusive lock.
bool VspaceLayerWrite(const char *key, const YLIBSZHASH *hash)
{
    int known = 0;
    // Built before the lock is taken, so a hash that gives no text touches neither lock nor file.
    std::optional<std::string> entry = ylib::vspace::EntryText(hash, known);
    if (!entry) {
        return false;
    }
    ylib::vspace::StatusLock lock;
    if (!lock.Take(LOCK_EX) || !ylib::vspace::ClaimStatusFile()) {
        return false;
    }
    // Only the five known keys count: an entry of SPACE and REFERENCE alone
    // carries no layer, whatever else the hash holds.
    const bool noLayer = known == 2 && YLIBCSzHashGetValue(hash, VSPACE_KEY_SPACE) != nullptr &&
                         YLIBCSzHashGetValue(hash, VSPACE_KEY_REFERENCE) != nullptr;
    // SPACE plus one layer also makes known 2, which is why both keys are looked up as well; with
    // SPACE, REFERENCE and a layer it is 3 and the line is written.
    if (noLayer) {
        // A key that is not in the file counts as removed, so dropping a space twice succeeds.
        if (YLIBCFileRemoveKey(VSPACE_LAYER_STATUS_FILE, key) < 0 &&
            YLIBCErrorGetCode() != YLIB_ERR_NOT_FOUND) {
            YLOG_ERR("failed to remove key (%s) of %s. ret = %d [0x%04X %s:%d]", key,
                     VSPACE_LAYER_STATUS_FILE, -1, YLIBCErrorGetCode(), YLIBCErrorGetFile(),
                     YLIBCErrorGetLine());
            return false;
        }
        return true;
    }
    if (YLIBCFileSetKeyValue(VSPACE_LAYER_STATUS_FILE, key, entry->c_str(), "%s=\"%s\"\n") < 0) {
        YLOG_ERR("failed to set key value (%s/%s) into %s. [0x%04X %s:%d]", key, entry->c_str(),
                 VSPACE_LAYER_STATUS_FILE, YLIBCErrorGetCode(), YLIBCErrorGetFile(),
                 YLIBCErrorGetLine());
        return false;
    }
    return true;
}

}  // namespace

extern "C" int ZELKVirtualSpaceLayerSet(const char *szKey, const YLIBSZHASH *pHash)
{
    if (szKey == nullptr || *szKey == '\0' || pHash == nullptr) {
        YLOG_ERR("bad parameters");
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    // An empty hash succeeds without a write: the key's old line, if there is one, stays.
    if (pHash->nItem == 0) {
        return 0;
    }
    if (!VspaceLayerWrite(szKey, pHash)) {
        return -1;
    }
    // A failure here returns -1 although the status file has already been changed.
    if (!ylib::vspace::ArchiveStatusFile()) {
        YLOG_ERR("failed to archive layer file for space[%s]. [0x%04X %s:%d]", szKey,
                 YLIBCErrorGetCode(), YLIBCErrorGetFile(), YLIBCErrorGetLine());
        return -1;
    }
    return 0;
}
