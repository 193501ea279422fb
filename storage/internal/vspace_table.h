// What the walkers over the layer table share: the rows of the table in
// force (lowest first, up to the end row), whether a row's layer is present
// in an entry hash, and the common input of the operations on one space.
#pragma once

#include <memory>
#include <span>
#include <string>

#include "zelk_vspace.h"

namespace ylib::vspace {

// The rows of gpVSpaceImplTable before its end row.
std::span<const VSPACE_IMPL> Rows();

// The row's value in the hash; NULL when the layer is not present.
const char *RowValue(const YLIBSZHASH *hash, const VSPACE_IMPL &row);

// A hash that frees itself.
struct HashFree {
    void operator()(YLIBSZHASH *hash) const { YLIBCSzHashFree(hash); }
};
using OwnedHash = std::unique_ptr<YLIBSZHASH, HashFree>;

// The space's UUID and its entry hash: the status file's entry of the UUID,
// or SPACE and REFERENCE of the space when it has none. false (logged) when
// the UUID or the entry cannot be had.
bool CommonInputGet(const SPACE_INFO &space, std::string *uuid, OwnedHash *hash);

// The type's configuration list and the one found in it for the space, freed
// by the type's config-free when the object goes.
class LayerConfig {
public:
    LayerConfig(int type, const std::string &uuid, SPACE_INFO *space);
    ~LayerConfig() { VSpaceOpConfigFree(type_, list_); }
    LayerConfig(const LayerConfig &) = delete;
    LayerConfig &operator=(const LayerConfig &) = delete;
    void *Found() const { return found_; }

private:
    int type_;
    void *list_ = nullptr;
    void *found_ = nullptr;
};

// Is-supported and can-apply of the type agree to the action on the space.
// 1 or 0 (0xBC00 unknown type, 0xD100 not supported, 0x0300 refused).
int LayerCanApply(int action, int type, const std::string &uuid, SPACE_INFO *space);

// Removes the key's line (the whole status file without a key) under the
// exclusive lock, then archives the file when asked. A missing status file
// is success.
bool LayerRemove(const char *key, bool archive);

} // namespace ylib::vspace

namespace ylib::vspace {

// The start of the public operations on one space: the space is required
// (0x0D00), then its UUID and entry hash (failure logged).
bool SpaceInputGet(SPACE_INFO *space, std::string &uuid, OwnedHash &hash);

// The row of a type; NULL with 0xBC00.
const VSPACE_IMPL *RowOrFail(int type);

// The layer in the hash with the space's SPACE and REFERENCE.
bool RecordLayer(PYLIBSZHASH *hash, const SPACE_INFO &space, const char *name, const char *path);

// The layers above the type loaded again on the device after a create or a
// delete; a failure is logged and, after a failed step (keepError), leaves
// that step's error state.
void ReloadAfter(int type, const char *device, const std::string &uuid, SPACE_INFO *space,
                 const YLIBSZHASH *hash, char *out, int cbOut, bool keepError);

// VSpaceOpUnload and VSpaceOpDelete: the row's unload (or delete) on the
// layer path; on success the layer leaves the hash and the output receives
// the path under it; a failed delete puts the layer path itself there.
int UnloadOrDelete(bool remove, int type, const char *layerPath, SPACE_INFO *space,
                   PYLIBSZHASH *hash, char *out, int cbOut);

} // namespace ylib::vspace
