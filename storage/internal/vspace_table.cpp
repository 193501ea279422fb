/*
 * Provides the steps that operations on a space's layers are built from. SpaceInputGet fetches the
 * space's uuid and its recorded layers as a hash, LayerCanApply asks a row whether it may be used,
 * and RecordLayer and UnloadOrDelete keep the hash in step with the layers. Those two change the
 * hash in memory only; LayerRemove is the one that edits the status file, under StatusLock.
 */
#include "storage/internal/vspace_table.h"

#include <cerrno>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/internal/error_keep.h"
#include "core/internal/log.h"
#include "storage/internal/vspace_layer.h"
#include "ylib_file.h"

namespace ylib::vspace {

// The table set in gpVSpaceImplTable wins over the built-in one. A row of type 0 ends it and is
// left out: types 5, 7, 0 give a span of two. A table without that row would be read past its end.
std::span<const VSPACE_IMPL> Rows()
{
    const VSPACE_IMPL *table = gpVSpaceImplTable != nullptr ? gpVSpaceImplTable : gVSpaceImplBuiltin;
    size_t n = 0;
    while (table[n].type != 0)
        ++n;
    return {table, n};
}

const char *RowValue(const YLIBSZHASH *hash, const VSPACE_IMPL &row)
{
    return hash != nullptr && row.szName != nullptr ? YLIBCSzHashGetValue(hash, row.szName) : nullptr;
}

// Either output may be null. A hash the caller already has is emptied and reused, and the uuid is
// written only on success.
bool CommonInputGet(const SPACE_INFO &space, std::string *uuid, OwnedHash *hash)
{
    std::unique_ptr<char, decltype(&std::free)> id(ZELKSpaceUUIDGet(&space), std::free);
    if (!id) {
        YLOG_DEBUG("Failed to get uuid of space [%s]", space.szPath);
        return false;
    }
    if (hash != nullptr) {
        if (*hash) {
            YLIBCSzHashClear(hash->get());
        } else {
            hash->reset(NewEntryHash());
            if (!*hash) {
                YLOG_ERR("Failed to alloc list, [0x%04X %s:%d]", YLIBCErrorGetCode(),
                         YLIBCErrorGetFile(), YLIBCErrorGetLine());
                return false;
            }
        }
        VSPACE_LAYER_CRITERIA criteria{id.get(), nullptr};
        // The library takes the address of the pointer and may store another one there, so
        // ownership is given up for the call and whatever comes back is taken again. Nothing may
        // return between release and reset, or the hash would leak.
        PYLIBSZHASH p = hash->release();
        const int rc = ZELKVirtualSpaceLayerGet(VSPACE_LAYER_STATUS_FILE, &criteria, &p, nullptr);
        hash->reset(p);
        if (rc != 0) {
            if (YLIBCErrorGetCode() != YLIB_ERR_NOT_FOUND) {
                YLOG_ERR("Failed to get vspace mapping list, [0x%04X %s:%d]", YLIBCErrorGetCode(),
                         YLIBCErrorGetFile(), YLIBCErrorGetLine());
                return false;
            }
            // No entry yet: the space alone.
            YLIBCSzHashClear(hash->get());
            p = hash->release();
            const bool set = YLIBCSzHashSetValue(&p, VSPACE_KEY_SPACE, space.szPath) >= 0 &&
                             YLIBCSzHashSetValue(&p, VSPACE_KEY_REFERENCE, space.szReference) >= 0;
            hash->reset(p);
            if (!set)
                return false;
        }
    }
    if (uuid != nullptr)
        *uuid = id.get();
    return true;
}

LayerConfig::LayerConfig(int type, const std::string &uuid, SPACE_INFO *space) : type_(type)
{
    list_ = VSpaceOpConfigGet(type);
    // Without a list there is nothing to search, and found_ keeps its initial value.
    if (list_ != nullptr) {
        VSPACE_CONF_SEARCH_ARG arg{uuid.c_str(), space, list_};
        found_ = VSpaceOpConfSearch(type, &arg);
    }
}

// Three gates, each with its own error code: the type must have a row, the row must be supported,
// and it must accept this space and action. A row that lacks one of the functions counts as a
// refusal.
int LayerCanApply(int action, int type, const std::string &uuid, SPACE_INFO *space)
{
    const VSPACE_IMPL *row = VSpaceImplFind(type);
    if (row == nullptr) {
        YLIB_SET_ERR(VSPACE_ERR_UNKNOWN_TYPE);
        return 0;
    }
    // Must live until canApply has returned, since the argument carries what it found.
    LayerConfig config(type, uuid, space);
    if (row->isSupported == nullptr || row->isSupported() <= 0) {
        YLIB_SET_ERR(YLIB_ERR_NOT_SUPPORTED);
        return 0;
    }
    VSPACE_CAN_APPLY_ARG arg{space->type, config.Found(), action, action == VSPACE_ACTION_CREATE};
    if (row->canApply == nullptr || row->canApply(&arg) <= 0) {
        YLIB_SET_ERR(YLIB_ERR_PERMISSION);
        return 0;
    }
    return 1;
}

// A null key drops the whole file, any other key just its line. What is already gone counts as
// removed.
bool LayerRemove(const char *key, bool archive)
{
    // A quick look without the lock: with no file there is nothing to remove, and the archive is
    // left alone.
    struct stat st {};
    if (::lstat(VSPACE_LAYER_STATUS_FILE, &st) != 0 && errno == ENOENT)
        return true;
    {
        // The block ends the lock before the archive copy is made.
        StatusLock lock;
        if (!lock.Take(LOCK_EX) || !ClaimStatusFile())
            return false;
        // Nothing recorded (a file that was not ours counts as none).
        if (::access(VSPACE_LAYER_STATUS_FILE, F_OK) != 0)
            return true;
        if (key == nullptr) {
            if (::unlink(VSPACE_LAYER_STATUS_FILE) != 0 && errno != ENOENT) {
                YLOG_ERR("failed to remove %s, errno=%m", VSPACE_LAYER_STATUS_FILE);
                return false;
            }
        } else if (YLIBCFileRemoveKey(VSPACE_LAYER_STATUS_FILE, key) < 0 &&
                   YLIBCErrorGetCode() != YLIB_ERR_NOT_FOUND) {
            YLOG_ERR("failed to remove key (%s) of %s. ret = %d [0x%04X %s:%d]", key,
                     VSPACE_LAYER_STATUS_FILE, -1, YLIBCErrorGetCode(), YLIBCErrorGetFile(),
                     YLIBCErrorGetLine());
            return false;
        }
    }
    return !archive || ArchiveStatusFile();
}

} // namespace ylib::vspace

namespace ylib::vspace {

bool SpaceInputGet(SPACE_INFO *space, std::string &uuid, OwnedHash &hash)
{
    // Checked here because CommonInputGet takes a reference.
    if (space == nullptr) {
        YLOG_ERR("bad parameters");
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return false;
    }
    if (!CommonInputGet(*space, &uuid, &hash)) {
        YLOG_ERR("Failed to get space info [0x%04X %s:%d]", YLIBCErrorGetCode(),
                 YLIBCErrorGetFile(), YLIBCErrorGetLine());
        return false;
    }
    return true;
}

const VSPACE_IMPL *RowOrFail(int type)
{
    const VSPACE_IMPL *row = VSpaceImplFind(type);
    if (row == nullptr)
        YLIB_SET_ERR(VSPACE_ERR_UNKNOWN_TYPE);
    return row;
}

// The layer's path goes in last, after the space and reference it belongs to; the first failure
// stops the rest.
bool RecordLayer(PYLIBSZHASH *hash, const SPACE_INFO &space, const char *name, const char *path)
{
    return YLIBCSzHashSetValue(hash, VSPACE_KEY_REFERENCE, space.szReference) >= 0 &&
           YLIBCSzHashSetValue(hash, VSPACE_KEY_SPACE, space.szPath) >= 0 &&
           YLIBCSzHashSetValue(hash, name, path) >= 0;
}

// A failed reload is only logged, so the caller is not told of it.
void ReloadAfter(int type, const char *device, const std::string &uuid, SPACE_INFO *space,
                 const YLIBSZHASH *hash, char *out, int cbOut, bool keepError)
{
    // Declared outside the if so that the keeper spans the reload and the log line, and ends on
    // return.
    std::unique_ptr<ErrorStateKeeper> keep;
    if (keepError)
        keep = std::make_unique<ErrorStateKeeper>();
    char top[VSPACE_PATH_SIZE] = {};
    // The callee needs a buffer even when the caller does not want the path; cbOut is then
    // replaced as well.
    if (out == nullptr) {
        out = top;
        cbOut = static_cast<int>(sizeof top);
    }
    if (VSpaceOpReload(type, device, uuid.c_str(), space, hash, out, cbOut) != 0)
        YLOG_ERR("failed to reload layer for [%X] on device [%s] of space [%s]",
                 static_cast<unsigned>(type), device, space->szPath);
}

// On success out receives the path of what lies under the layer, and the layer's key is gone from
// the hash. On failure the hash keeps the key.
int UnloadOrDelete(bool remove, int type, const char *layerPath, SPACE_INFO *space,
                   PYLIBSZHASH *hash, char *out, int cbOut)
{
    if (layerPath == nullptr || space == nullptr || hash == nullptr || *hash == nullptr ||
        out == nullptr || cbOut <= 0) {
        YLOG_ERR("Bad Parameters");
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    const VSPACE_IMPL *row = RowOrFail(type);
    if (row == nullptr)
        return -1;
    VSPACE_DELETE_ARG arg{layerPath, space};
    int (*op)(const VSPACE_DELETE_ARG *) = remove ? row->del : row->unload;
    // A row without the operation fails like one whose operation returned a negative value.
    if (op == nullptr || op(&arg) < 0) {
        if (remove) {
            YLOG_ERR("Failed to delete [%s] of [%s]", layerPath, space->szPath);
            // The layer is still in place after a failed delete, so its own path is handed back. A
            // failed unload leaves out untouched.
            CopyOut(layerPath, out, cbOut);
        } else {
            YLOG_ERR("Failed to unload [%s] of [%s]", layerPath, space->szPath);
        }
        return -1;
    }
    YLIBCSzHashRemoveKey(*hash, row->szName);
    return VSpaceOpUnderPathGet(type, *hash, out, cbOut);
}

} // namespace ylib::vspace
