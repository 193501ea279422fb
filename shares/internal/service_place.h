// What the placement of services on volumes shares between its operations:
// which volumes a service's data may live on, the walk over a given or the
// mounted volume list, and answers copied into callers' buffers.
#pragma once

#include <string>
#include <string_view>

#include "zelk_mount_vol.h"
#include "zelk_service.h"

namespace zelk::share::service {

// The kinds and file systems a service's data may live on.
struct VolumeRule {
    int kinds;       // ZELK_VOLUME_* bits
    int fsExclusion; // ZELKServiceIFSTypeInMask bits
};

// The record's rule: its kinds (internal when 0) and exclusion; a record of
// id 0 takes internal volumes of any file system.
VolumeRule RuleOf(const ZELKSERVICEINFO &info);

// true for a volume that is mounted, writable, of one of the rule's kinds
// and not on an excluded file system.
bool Takes(const VolumeRule &rule, const ZELKVOLINFOLIST &vol);

// The caller's list, or the mounted volumes of the rule's kinds
// (ZELKMountVolAllEnum), freed with the object.
class VolumeList {
public:
    VolumeList(const ZELKVOLINFOLIST *given, int kinds);
    ~VolumeList();
    VolumeList(const VolumeList &) = delete;
    VolumeList &operator=(const VolumeList &) = delete;
    const ZELKVOLINFOLIST *head() const { return head_; }

private:
    const ZELKVOLINFOLIST *head_;
    ZELKVOLINFOLIST *owned_ = nullptr;
};

// Copies the text with its NUL; a text that does not fit leaves the buffer
// empty and sets 0x0100 (a cut volume path would name another folder).
bool CopyOut(std::string_view text, char *buf, int cbBuf);

// "<volume>/<folder>" or "<volume>/<sub>/<folder>" when sub is not empty.
std::string JoinPath(std::string_view volume, std::string_view sub, std::string_view folder);

// true for a path that may be made, moved, removed or linked to: a
// normalised path below a volume that fits a record's link field. Else
// logged and 0x0D00.
bool CheckDataPath(const std::string &path);

// A move of the service's data to the new volume cut off while its old data
// was removed: the link still names the old folder, which is gone, and the
// data stands whole at the new place (put there before the old data went
// aside). The copy set aside below the old volume's "@tmp" is removed.
// Nothing happens unless both hold. false (logged) when a copy could not be
// removed.
bool FinishCutMove(const ZELKSERVICEINFO &serv, const std::string &newVolume);

}  // namespace zelk::share::service
