// What the pool-metadata operations share: the slot layout, whole reads and
// writes of one field at its fixed offset, and the scan that passes over
// free slots and stops after the header's count of live ones.
#pragma once

#include <cstdint>
#include <functional>
#include <sys/types.h>

#include "zelk_pool_meta.h"

namespace ylib::poolmeta {

inline constexpr std::size_t kFieldSize = ZELK_POOL_META_FIELD_SIZE;

// Where slot i begins.
off_t SlotOffset(std::uint64_t index);

// One slot as read; both texts end with a NUL inside their fields, whatever
// the device holds.
struct Slot {
    off_t offset = 0;
    char key[kFieldSize];
    char value[kFieldSize];
};

// Reads cb bytes at the offset; false (logged with the count read) when
// fewer came.
bool ReadAt(int fd, off_t offset, void *buf, std::size_t cb);
// Writes cb bytes at the offset; false (logged) when they did not all go.
bool WriteAt(int fd, off_t offset, const void *buf, std::size_t cb);
// The text and zero fill as one 1024-byte field at the offset.
bool WriteField(int fd, off_t offset, const char *text);

// A text a field holds with its NUL (at most 1023 bytes).
bool FitsField(const char *text);

// The store an operation may use: given and open. Sets 0x0D00 otherwise.
bool StoreUsable(const POOL_META *meta);

enum class Visit { kGoOn, kStop };
struct ScanEnd {
    enum How { kFailed, kEnd, kStopped, kFree } how = kFailed;
    // kStopped: the slot the visitor stopped at; kFree: the free slot that
    // ended the scan; kEnd: the offset after the last slot read.
    off_t offset = 0;
};

// Reads slots from the first on and hands each live one to visit, until it
// stops, count live slots were read or (stopAtFree) a free slot comes. A
// store with count 0 is not read at all. A short read is logged with the
// store's path and fails the scan.
ScanEnd Scan(const POOL_META &meta, bool stopAtFree,
             const std::function<Visit(const Slot &)> &visit);

// A key and value a slot holds; sets 0x0D00 otherwise.
bool PairFits(const char *key, const char *value);

// The first live slot with the key: kStopped at its offset, kEnd when none.
ScanEnd FindKey(const POOL_META &meta, const char *key);

// The first live slot whose key (byKey) or value equals the text gives the
// other field, cut to the buffer: 1; 0 when none does (buffer untouched);
// -1 (0x0D00 for bad arguments).
int Lookup(POOL_META *meta, const char *text, bool byKey, char *buf, int cbBuf);

// The header with a new count written; on failure (logged) the count the
// store holds in memory stays as it was.
bool StoreCount(POOL_META &meta, std::uint32_t count);

// A store opened by a wrapper for one operation, closed when it goes.
class OpenStore {
public:
    OpenStore(const char *vgPath, int flags)
        : open_(ZELKSpacePoolMetaOpen(vgPath, flags, &meta, &ops) == 0)
    {
    }
    ~OpenStore() { SpacePoolMetaClose(&meta); }
    OpenStore(const OpenStore &) = delete;
    OpenStore &operator=(const OpenStore &) = delete;
    bool IsOpen() const { return open_; }

    POOL_META meta {};
    POOL_META_OPS ops {};

private:
    bool open_;
};

} // namespace ylib::poolmeta
