#include "core/internal/bdb_io.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sys/stat.h>
#include <syslog.h>

#include "core/internal/bdb_scramble.h"
#include "core/internal/file_stamp.h"
#include "core/internal/log.h"
#include "ylib_string.h"

namespace ylib::bdb {

int code_for(Op op, int err)
{
    switch (err) {
    case EIO:
        return YLIB_ERR_IO;
    case EINTR:
        return YLIB_ERR_INTERRUPTED;
    case ENOSPC:
        return op == Op::Get ? YLIB_ERR_DB_GET : YLIB_ERR_NO_SPACE;
    case EROFS:
        switch (op) {
        case Op::Get: return YLIB_ERR_DB_GET;
        case Op::Put: return YLIB_ERR_DB_PUT;
        case Op::Del: return YLIB_ERR_DB_DEL;
        case Op::Close: return YLIB_ERR_READ_ONLY_FS;
        }
        break;
    default:
        break;
    }
    switch (op) {
    case Op::Get: return YLIB_ERR_DB_GET;
    case Op::Put: return YLIB_ERR_DB_PUT;
    case Op::Del: return YLIB_ERR_DB_DEL;
    // A failed close lost the tree's last changes: it must show as an error.
    case Op::Close: return YLIB_ERR_WRITE;
    }
    return YLIB_ERR_GENERIC;
}

void fail(Op op, const char *what, const char *file, int line)
{
    const int err = errno;
    syslog(LOG_ERR, "%s:%d errno=%d/%m, db->%s failed.", file, line, err, what);
    YLIBCErrorSet(code_for(op, err), file, line);
}

int check(int r, Op op, const char *what, int absentCode, const char *file, int line)
{
    if (r == 0)
        return 0;
    if (r < 0)
        fail(op, what, file, line);
    else
        YLIBCErrorSet(absentCode, file, line);
    return -1;
}

namespace {

// No record of this layer takes less than this many bytes of its file (a
// leaf entry's sizes and flags, aligned, and its index slot).
constexpr std::uint64_t kMinRecordBytes = 8;

std::uint64_t FileSize(PYLIBBDB pDb)
{
    struct stat st {};
    const int fd = pDb->db->fd(pDb->db);
    return fd >= 0 && fstat(fd, &st) == 0 && st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size)
                                                            : 0;
}

// Whether fits(size) holds for the file's size: the size seen before
// first, the file looked at again only when that is not enough.
template <typename Fits>
bool WithinFile(PYLIBBDB pDb, Fits &&fits)
{
    Handle &h = HandleOf(pDb);
    if (fits(h.sizeSeen))
        return true;
    h.sizeSeen = FileSize(pDb);
    return fits(h.sizeSeen);
}

}  // namespace

int write_out(PYLIBBDB pDb)
{
    if (pDb == nullptr || pDb->db == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    if (pDb->db->sync(pDb->db, 0) != 0) {
        fail(Op::Close, "sync", __FILE_NAME__, __LINE__);
        return -1;
    }
    if (HandleOf(pDb).changed)
        MarkWrittenSound(pDb);
    HandleOf(pDb).changed = false;
    return 0;
}

namespace {

class SoundFiles {
public:
    bool Known(const FileStamp &stamp)
    {
        const std::lock_guard<std::mutex> hold(lock_);
        return std::find(seen_.begin(), seen_.end(), stamp) != seen_.end();
    }
    void Add(const FileStamp &stamp)
    {
        const std::lock_guard<std::mutex> hold(lock_);
        if (std::find(seen_.begin(), seen_.end(), stamp) == seen_.end())
            seen_[next_++ % seen_.size()] = stamp;
    }

private:
    std::mutex lock_;
    std::array<FileStamp, 8> seen_{};
    std::size_t next_ = 0;
};

SoundFiles gSound;

}  // namespace

bool KnownSound(const struct stat &st) { return gSound.Known(FileStamp::Of(st)); }

void MarkSound(const struct stat &st) { gSound.Add(FileStamp::Of(st)); }

void MarkWrittenSound(PYLIBBDB pDb)
{
    // Only a file this process opened passed the structure check, and the
    // library changes a sound tree into a sound tree: the check of every
    // page at the next open (a batch of share changes opens the table
    // after each one) would find nothing new.
    struct stat st {};
    const int fd = pDb->db->fd(pDb->db);
    if (fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
        MarkSound(st);
}

bool SizeBelievable(PYLIBBDB pDb, std::size_t cb)
{
    const Handle &h = HandleOf(pDb);
    if (WithinFile(pDb, [&](std::uint64_t size) { return cb <= size + h.bytesPut; }))
        return true;
    YLOG_ERR("record of %zu bytes in a table that cannot hold it; damaged file.", cb);
    YLIB_SET_ERR(YLIB_ERR_DB_GET);
    return false;
}

bool CountWalkStep(PYLIBBDB pDb)
{
    Handle &h = HandleOf(pDb);
    ++h.walkSteps;
    if (WithinFile(pDb, [&](std::uint64_t size) {
            return h.walkSteps <= size / kMinRecordBytes + h.puts + 1;
        }))
        return true;
    YLOG_ERR("cursor walk longer than the table can hold; damaged file.");
    YLIB_SET_ERR(YLIB_ERR_DB_GET);
    return false;
}

namespace {

// Room for need bytes. An empty record leaves the caller an empty buffer
// (NULL, size 0), since a kept block with a recorded size of 0 could not be
// grown later.
int grow(void **pp, size_t *pcb, size_t need)
{
    if (need == 0) {
        std::free(*pp);
        *pp = nullptr;
        *pcb = 0;
        return 0;
    }
    if (YLIBCCheckAndRealloc(pp, pcb, need) != 0) {
        YLOG_ERR("YLIBCCheckAndRealloc failed. zelkerr=0x%04X", YLIBCErrorGetCode());
        return -1;
    }
    return 0;
}

}  // namespace

int copy_key_out(const db185_dbt &key, void **ppKey, size_t *pcbKey)
{
    if (grow(ppKey, pcbKey, key.size) != 0)
        return -1;
    if (key.size == 0)
        return 0;
    std::memcpy(*ppKey, key.data, key.size);
    *pcbKey = key.size;
    return 0;
}

int copy_value_out(const db185_dbt &value, void **ppData, size_t *pcbData)
{
    if (grow(ppData, pcbData, value.size) != 0)
        return -1;
    if (value.size == 0)
        return 0;
    if (scramble_into(value.data, value.size, ppData, pcbData) != 0)
        return -1;
    *pcbData = value.size;
    return 0;
}

int meta_int_set(PYLIBBDB pDb, const char *key, size_t cbKey, int32_t value)
{
    return YLIBCBdbSet(pDb, key, cbKey, &value, sizeof value);
}

int meta_int_get(PYLIBBDB pDb, const char *key, size_t cbKey, int32_t *value)
{
    void *data = nullptr;
    size_t cb = 0;
    int r = YLIBCBdbGet(pDb, key, cbKey, &data, &cb);
    if (r == 0 && cb != sizeof(int32_t)) {
        YLIB_SET_ERR(YLIB_ERR_READ);
        r = -1;
    }
    if (r == 0)
        std::memcpy(value, data, sizeof(int32_t));
    YLIBCBdbFree(data);
    return r;
}

}  // namespace ylib::bdb
