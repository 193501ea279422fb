// Pieces of the AppleDouble layout conversions: the 26-byte header and the
// 12-byte descriptors, the result codes of failed reads and writes, the
// in-program plain copy, and the destination that is deleted again unless
// the conversion succeeds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/internal/fd.h"
#include "zelk_ea.h"

namespace zelk::ea {

inline constexpr uint32_t kAdVersion1 = 0x00010000;
inline constexpr uint32_t kAdVersion2 = 0x00020000;
inline constexpr uint32_t kAdIdResourceFork = 2;
inline constexpr uint32_t kAdIdRealName = 3;
inline constexpr uint32_t kAdIdComment = 4;
inline constexpr uint32_t kAdIdFileInfo = 7;
inline constexpr uint32_t kAdIdFinderInfo = 9;
inline constexpr uint32_t kAdIdAfpInfo = 14;
inline constexpr std::size_t kAdHeaderSize = 26;
inline constexpr std::size_t kAdDescriptorSize = 12;
inline constexpr uint32_t kAdFinderInfoSize = 32;

struct AdHeader {
    uint32_t magic = 0;
    uint32_t version = 0;
    unsigned char filler[16] = {};
    uint16_t count = 0;
};

// Results of a failed read (EIO -13, else -5) and write (EIO -13, ENOSPC -9,
// else -5), from errno.
int AdReadFailure(int error);
int AdWriteFailure(int error);

// Reads the header at the descriptor's position: false with errno set
// (EIO or 0 for a file that ends early).
bool AdReadHeader(int fd, AdHeader &header);
bool AdWriteHeader(int fd, const AdHeader &header);
bool AdReadDescriptors(int fd, int count, std::vector<ZELKEASDESC> &out);
bool AdWriteDescriptor(int fd, const ZELKEASDESC &desc);

// The plain copy of modes 2 and 3 and of a source already in the two-entry
// layout, made here rather than by "cp -f": the destination is a side file
// in a folder others can write, so what stands at its name (a planted link)
// is unlinked and a new file created O_EXCL; the source's permission bits
// follow by fchmod. 0, or -1 (the destination then removed).
int AdPlainCopy(const char *src, const char *dst);

// The converted file being written: a fresh file at the path; removed when
// the object goes unless Keep() was called.
class AdDestination {
public:
    explicit AdDestination(const char *path);
    ~AdDestination();
    AdDestination(const AdDestination &) = delete;
    AdDestination &operator=(const AdDestination &) = delete;
    bool Valid() const { return fd_.Valid(); }
    int Fd() const { return fd_.Get(); }
    // Gives the file its final mode 0777 and closes it: 0, or -13 for EIO,
    // -14 for another failure.
    int Finish();
    // Closes it without keeping it (the result was negative).
    void Discard();

private:
    std::string path_;
    ylib::UniqueFd fd_;
    bool keep_ = false;
};

// Copies up to length bytes from the source's offset to the destination's
// current position, in chunks of at most 16384 bytes. With strict a source
// that ends early fails (-13 for EIO, else -5); otherwise the end of the
// source ends the copy. Write failures give AdWriteFailure. 0 on success.
// operation, when given, names the caller in the Part's log lines.
int AdCopyData(int src, uint64_t offset, int dst, uint64_t length, bool strict,
               const char *srcPath, const char *dstPath, const char *operation);

// Opens a source side file read-only without following a link.
ylib::UniqueFd AdOpenSource(const char *path);

} // namespace zelk::ea
