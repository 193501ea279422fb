/*
 * Turns a lock id into the path of its lock file by walking a fixed table from the top. The result
 * points at a string literal, so it stays valid for the life of the program and the caller must
 * not free it. An id that matches no row gives null.
 */
#include "zelk_space.h"

namespace {

struct SpaceLockRow {
    int id;
    const char *file;
};

// Searched in this order; ids are single values, so a combination of bits
// names no lock.
constexpr SpaceLockRow kSpaceLockTable[] = {
    {ZELK_SPACE_LOCK_BATCH, ZELK_SPACE_LOCK_DIR "/action_batch.lock"},
    {ZELK_SPACE_LOCK_SERVICE, ZELK_SPACE_LOCK_DIR "/action_service.lock"},
    {ZELK_SPACE_LOCK_LVM_VG, ZELK_SPACE_LOCK_DIR "/action_lvm_vg.lock"},
    {ZELK_SPACE_LOCK_ISCSI_PROGRESS, ZELK_SPACE_LOCK_DIR "/action_iscsi_progress.lock"},
    {ZELK_SPACE_LOCK_ISCSI_LUN_CONF, ZELK_SPACE_LOCK_DIR "/action_iscsi_lun_conf.lock"},
    {ZELK_SPACE_LOCK_ISCSI_TRG_CONF, ZELK_SPACE_LOCK_DIR "/action_iscsi_trg_conf.lock"},
    {ZELK_SPACE_LOCK_ISCSI_MAPPING_CONF, ZELK_SPACE_LOCK_DIR "/action_iscsi_mapping_conf.lock"},
    {ZELK_SPACE_LOCK_ISCSI_ACL_CONF, ZELK_SPACE_LOCK_DIR "/action_iscsi_acl_conf.lock"},
    {ZELK_SPACE_LOCK_LUNBKPFILE_CONF, ZELK_SPACE_LOCK_DIR "/action_lunbkpfile_conf.lock"},
    {0, nullptr},
};

} // namespace

extern "C" const char *SpaceLockPathGet(int lockId)
{
    // The row with the null file ends the walk before its id is compared, so a new lock has to go
    // in above it.
    for (const SpaceLockRow *row = kSpaceLockTable; row->file != nullptr; ++row) {
        if (row->id == lockId)
            return row->file;
    }
    return nullptr;
}
