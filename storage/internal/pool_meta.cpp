/*
 * Keeps key and value texts in fixed-size slots behind a header, each reached by a computed
 * offset. Scan is the one walk over the slots; FindKey and Lookup give it a visitor and translate
 * the way it ended. The header's count says how many live slots to look for, so it has to agree
 * with what the slots hold. Free slots may lie between live ones and do not use up the count.
 */
#include "storage/internal/pool_meta.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "core/internal/fd_io.h"
#include "core/internal/log.h"

namespace ylib::poolmeta {

off_t SlotOffset(std::uint64_t index)
{
    return static_cast<off_t>(ZELK_POOL_META_HEADER_SIZE + index * ZELK_POOL_META_SLOT_SIZE);
}

bool ReadAt(int fd, off_t offset, void *buf, std::size_t cb)
{
    const ssize_t got = ylib::ReadFullAt(fd, buf, cb, offset);
    if (got != static_cast<ssize_t>(cb)) {
        YLOG_ERR("Failed to zelk-block string: ret = %d(total should be %d), errno=%m",
                 static_cast<int>(got), static_cast<int>(cb));
        return false;
    }
    return true;
}

bool WriteAt(int fd, off_t offset, const void *buf, std::size_t cb)
{
    const auto *p = static_cast<const char *>(buf);
    std::size_t done = 0;
    // pwrite may take only part of the range, so each round goes on behind the bytes already
    // written.
    while (done < cb) {
        const ssize_t put = ::pwrite(fd, p + done, cb - done, offset + static_cast<off_t>(done));
        if (put < 0 && errno == EINTR)
            continue;
        // A write of 0 bytes sets no errno, so ENOSPC is supplied for the log line and the caller.
        if (put <= 0) {
            if (put == 0)
                errno = ENOSPC;
            YLOG_ERR("Failed to write string: ret = %d(total should be %d), errno=%m",
                     put < 0 ? -1 : static_cast<int>(done), static_cast<int>(cb));
            return false;
        }
        done += static_cast<std::size_t>(put);
    }
    return true;
}

bool WriteField(int fd, off_t offset, const char *text)
{
    // The zero fill ends the text and wipes what a longer earlier text left in the field. The copy
    // below has no bound of its own: the text must have passed FitsField before.
    char field[kFieldSize] = {};
    std::memcpy(field, text, std::strlen(text));
    return WriteAt(fd, offset, field, sizeof field);
}

bool FitsField(const char *text) { return text != nullptr && std::strlen(text) < kFieldSize; }

bool StoreUsable(const POOL_META *meta)
{
    if (meta == nullptr || meta->fd < 0) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return false;
    }
    return true;
}

ScanEnd Scan(const POOL_META &meta, bool stopAtFree,
             const std::function<Visit(const Slot &)> &visit)
{
    Slot slot;
    std::uint32_t live = 0;
    std::uint64_t index = 0;
    // index moves on for free slots too, live does not. With count 2 and the slots live, free,
    // live, three slots are read and the end offset is that of slot 3.
    for (; live < meta.header.count; ++index) {
        slot.offset = SlotOffset(index);
        if (!ReadAt(meta.fd, slot.offset, slot.key, sizeof slot.key) ||
            !ReadAt(meta.fd, slot.offset + static_cast<off_t>(kFieldSize), slot.value,
                    sizeof slot.value)) {
            YLOG_ERR("failed to read meta from %s ", meta.szPath);
            return {ScanEnd::kFailed, slot.offset};
        }
        // The device is outside input: a field without its NUL is cut at
        // its last byte rather than read past.
        slot.key[kFieldSize - 1] = '\0';
        slot.value[kFieldSize - 1] = '\0';
        if (std::strcmp(slot.key, ZELK_POOL_META_FREE_KEY) == 0) {
            if (stopAtFree)
                return {ScanEnd::kFree, slot.offset};
            continue;
        }
        ++live;
        if (visit(slot) == Visit::kStop)
            return {ScanEnd::kStopped, slot.offset};
    }
    return {ScanEnd::kEnd, SlotOffset(index)};
}

bool PairFits(const char *key, const char *value)
{
    if (FitsField(key) && FitsField(value))
        return true;
    YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
    return false;
}

ScanEnd FindKey(const POOL_META &meta, const char *key)
{
    return Scan(meta, false, [&](const Slot &slot) {
        return std::strcmp(slot.key, key) == 0 ? Visit::kStop : Visit::kGoOn;
    });
}

int Lookup(POOL_META *meta, const char *text, bool byKey, char *buf, int cbBuf)
{
    if (!StoreUsable(meta))
        return -1;
    if (text == nullptr || buf == nullptr || cbBuf <= 0) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    const ScanEnd end = Scan(*meta, false, [&](const Slot &slot) {
        if (std::strcmp(byKey ? slot.key : slot.value, text) != 0)
            return Visit::kGoOn;
        // A value longer than the buffer is cut and terminated, and the answer is 1 all the same.
        std::snprintf(buf, static_cast<std::size_t>(cbBuf), "%s", byKey ? slot.value : slot.key);
        return Visit::kStop;
    });
    if (end.how == ScanEnd::kFailed)
        return -1;
    return end.how == ScanEnd::kStopped ? 1 : 0;
}

bool StoreCount(POOL_META &meta, std::uint32_t count)
{
    // The header is written from the store itself, so the new count has to be in place before the
    // call and is put back when the call fails.
    const std::uint32_t before = meta.header.count;
    meta.header.count = count;
    if (SpacePoolMetaHeaderSet(&meta) != 0) {
        YLOG_ERR("failed to set meta header");
        meta.header.count = before;
        return false;
    }
    return true;
}

} // namespace ylib::poolmeta
