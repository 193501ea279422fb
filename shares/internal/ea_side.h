// What the side-data operations share: big-endian fields, the appliance's
// platform calls for DOS attributes, side files that are never reached
// through a link, and the small path pieces every builder needs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/types.h>

#include "core/internal/byte_order.h"
#include "core/internal/fd.h"

namespace zelk::ea {

// AppleDouble and stream files are big-endian on every host.
using ylib::byte_order::GetBe16;
using ylib::byte_order::GetBe32;
using ylib::byte_order::PutBe16;
using ylib::byte_order::PutBe32;

// The appliance's kernel keeps DOS attributes and a creation time with every
// file of a native volume. The Parts read them "in the file status"; this
// library reads them through one system call of its own platform, and only
// there:
//
//     long syscall(404, const char *path, struct DosStatus *out);
//         0 with *out filled, or -1 with errno (ENOENT, ENOSYS, ...).
//
// The attribute bits are the kernel's: 1 read-only, 2 archive, 4 hidden,
// 8 system. A creation time of 0 or all ones is unknown.
inline constexpr long kSysDosStatus = 404;
// System call 402 sets a path's creation time from the pair {creation time,
// modification time}, seconds since the epoch:
//     long syscall(402, const char *path, const int64_t times[2]);
inline constexpr long kSysCreateTimeSet = 402;
// System call 403 sets the hidden attribute: (path, 17) hides the file,
// (path, 20) shows it. Its result is ignored by every caller.
inline constexpr long kSysDosHidden = 403;
inline constexpr long kDosHiddenOn = 17;
inline constexpr long kDosHiddenOff = 20;
// fcntl commands on an open file or folder: 15 clears the archive
// attribute; 16, 17 and 18 set the archive, hidden and system attributes
// (the third argument is not looked at).
inline constexpr int kFcntlClearArchive = 15;
inline constexpr int kFcntlSetArchive = 16;
inline constexpr int kFcntlSetHidden = 17;
inline constexpr int kFcntlSetSystem = 18;

inline constexpr uint32_t kDosReadOnly = 1;
inline constexpr uint32_t kDosArchive = 2;
inline constexpr uint32_t kDosHidden = 4;
inline constexpr uint32_t kDosSystem = 8;

struct DosStatus {
    uint32_t attributes;
    uint32_t reserved;  // zero
    int64_t createTime; // seconds since the epoch
};

// The DOS attributes and creation time of the file at path; false (errno
// set) when the kernel cannot report them.
bool DosStatusGet(const char *path, DosStatus &out);
// System call 403 with the path and 17 or 20.
void DosHiddenSet(const char *path, bool hidden);
// System call 402: false (errno set) when the kernel refuses.
bool CreateTimeSet(const char *path, int64_t createTime, int64_t modifyTime);
// A creation time the kernel reported as known.
inline bool CreateTimeKnown(int64_t t) { return t != 0 && t != -1; }

// lstat succeeds: the name is taken, whatever it is.
bool PathExists(const char *path);

// A fresh side file at path for a copy over whatever is there: the old
// entry is unlinked (a planted link goes, its target stays as it was) and a
// new file created O_EXCL|O_NOFOLLOW, write-only. Invalid with errno set
// when it cannot be made.
ylib::UniqueFd CreateFreshSideFile(const char *path, mode_t mode);

// Copies everything from one descriptor to another in the program; false
// with errno set on a failed read or write.
bool CopyDescriptor(int from, int to);

// The last component of a path (after its last "/"), the whole text when it
// has none.
const char *LastComponent(const char *path);

// Copies at most cbOut - 1 bytes and terminates; false when the text did not
// fit (the output then holds what fitted).
bool CopyBounded(char *out, std::size_t cbOut, const std::string &text);

} // namespace zelk::ea
