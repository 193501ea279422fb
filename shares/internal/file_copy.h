// What the file and folder copies share: the options with their defaults,
// the file-creation mask held at 0, the error codes of the failures they
// map, and the finishing of a copy (owner, DOS attributes, times, creation
// time, ACL) on its open descriptor.
#pragma once

#include <cstdint>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>

#include "zelk_file_copy.h"

namespace zelk::copy {

inline constexpr int kFat = 1;

// The caller's record, or all zero.
inline ZELKCOPYOPT OptionsOf(const ZELKCOPYOPT *opt) { return opt ? *opt : ZELKCOPYOPT{}; }

// The mask is 0 while a public copy runs, so permissions arrive exactly.
class UmaskZero {
public:
    UmaskZero() : saved_(umask(0)) {}
    ~UmaskZero() { umask(saved_); }
    UmaskZero(const UmaskZero &) = delete;
    UmaskZero &operator=(const UmaskZero &) = delete;

private:
    mode_t saved_;
};

// The type of the path's volume for the copy (no fall-back): -1 with the
// code of statfs's errno set (0x0600 EIO, ENOENT, ENOTDIR; 0x0300 EACCES).
int VolumeType(const char *path);

// The error callback, when given, with the code now in force.
void ReportError(const ZELKCOPYOPT &opt, const char *path);

// The owner a copy gets: keep owner takes the source's; as root words 12
// and 13 (0: 1024 and 100); otherwise none (false).
bool OwnerFor(const ZELKCOPYOPT &opt, const struct stat &src, uid_t &uid, gid_t &gid);

// Attributes after the data, from the source's DOS status (read once):
// each failure only logged.
struct SourceDos {
    bool known = false;
    uint32_t attributes = 0;
    int64_t createTime = 0;
};
SourceDos ReadSourceDos(const char *src);
void SetDosAttributes(int fd, const char *dst, const SourceDos &dos);
void SetTimes(int fd, const char *dst, const struct stat &st, const SourceDos &dos);
void CopyAcl(const char *src, const char *dst);

// Where path leads, for the test of a folder copied into itself: the
// real path of path's folder followed by its last component.
bool RealTarget(const char *path, std::string &out);

} // namespace zelk::copy
