#include "core/internal/source_stamp.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "core/internal/bdb_file_sync.h"
#include "core/internal/bdb_io.h"
#include "core/internal/byte_order.h"
#include "core/internal/file_stamp.h"
#include "core/internal/log.h"

namespace ylib::bdb {

namespace {

constexpr char kStampKey[] = "#ZELK@SYNC@STAMP";  // stored without its zero
constexpr const char *kFileStampKey = "#ZELK@STAMP@%s";  // with the zero

// Device, inode, size, then modification and change time (seconds and
// nanoseconds), each 8 bytes, most significant first.
constexpr std::size_t kFields = 7;
using StampBytes = unsigned char[kFields * 8];

void PutBe64(unsigned char *p, std::uint64_t v)
{
    byte_order::PutBe32(p, static_cast<std::uint32_t>(v >> 32));
    byte_order::PutBe32(p + 4, static_cast<std::uint32_t>(v));
}

void Encode(const struct stat &st, StampBytes &out)
{
    const std::uint64_t v[kFields] = {
        static_cast<std::uint64_t>(st.st_dev),          static_cast<std::uint64_t>(st.st_ino),
        static_cast<std::uint64_t>(st.st_size),         static_cast<std::uint64_t>(st.st_mtim.tv_sec),
        static_cast<std::uint64_t>(st.st_mtim.tv_nsec), static_cast<std::uint64_t>(st.st_ctim.tv_sec),
        static_cast<std::uint64_t>(st.st_ctim.tv_nsec)};
    for (std::size_t i = 0; i < kFields; ++i)
        PutBe64(out + 8 * i, v[i]);
}

// A time that a later write can no longer repeat. A file system that
// keeps nanoseconds gives every later write another time or the file
// another inode or size, except a rewrite in place of the same size within
// one tick of its clock, which no writer through the library makes (they
// replace the file). One that keeps whole seconds (both nanoseconds 0)
// repeats every time of the second in progress. The change time tells
// which: every write sets it, and no caller can set it (a modification
// time set by hand has whole seconds on any file system).
bool Settled(const struct timespec &changed, const struct timespec &now)
{
    return changed.tv_nsec != 0 || changed.tv_sec < now.tv_sec;
}

bool Look(int fd, const char *szPath, SourceLook &look)
{
    struct timespec before {};
    if (!FileStamp::Now(before))
        before = {};
    const int r = szPath != nullptr ? stat(szPath, &look.st) : fstat(fd, &look.st);
    if (r != 0) {
        const int err = errno;
        YLIB_SET_ERR(YLIB_ERR_STAT);
        errno = err;
        return false;
    }
    look.sure = Settled(look.st.st_ctim, before);
    return true;
}

int StoreStamp(PYLIBBDB pDb, const void *key, std::size_t cbKey, const SourceLook &look)
{
    if (!look.sure) {
        // No stamp is no match: the next check builds again.
        if (YLIBCBdbDelete(pDb, key, cbKey) != 0 && YLIBCErrorGetCode() != YLIB_ERR_NOT_FOUND)
            return -1;
        return 0;
    }
    StampBytes bytes;
    Encode(look.st, bytes);
    return YLIBCBdbSet(pDb, key, cbKey, bytes, sizeof bytes);
}

// 1 when the stored stamp is missing, of another size or of another file
// state than st; 0 when equal; -1 on a read error.
int StampDiffers(PYLIBBDB pDb, const void *key, std::size_t cbKey, const struct stat &st)
{
    void *data = nullptr;
    size_t cb = 0;
    int r = YLIBCBdbGet(pDb, key, cbKey, &data, &cb);
    if (r != 0) {
        YLIBCBdbFree(data);
        return YLIBCErrorGetCode() == YLIB_ERR_NOT_FOUND ? 1 : -1;
    }
    StampBytes now;
    Encode(st, now);
    r = cb == sizeof now && std::memcmp(data, now, sizeof now) == 0 ? 0 : 1;
    YLIBCBdbFree(data);
    return r;
}

std::size_t FileStampKey(const char *szFileName, char (&key)[YLIB_BDB_KEY_FILE_SYNC_MAX])
{
    const int n = std::snprintf(key, sizeof key, kFileStampKey, szFileName);
    if (n < 0 || static_cast<size_t>(n) >= sizeof key) {
        YLIB_SET_ERR(YLIB_ERR_BUFFER_SMALL);
        return 0;
    }
    return static_cast<size_t>(n) + 1;
}

}  // namespace

bool LookAtSource(const char *szPath, SourceLook &look) { return Look(-1, szPath, look); }

bool LookAtSource(int fd, SourceLook &look) { return Look(fd, nullptr, look); }

bool LookAtOwnWrite(int fd, SourceLook &look)
{
    if (!Look(fd, nullptr, look))
        return false;
    look.sure = true;
    return true;
}

int StoreSourceLook(PYLIBBDB pDb, const SourceLook &look)
{
    if (pDb == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    // The stamp first: a sync time that matches never stands beside the
    // stamp of an earlier build.
    if (StoreStamp(pDb, kStampKey, sizeof kStampKey - 1, look) != 0)
        return -1;
    return YLIBCBdbConfSyncTimeSet(pDb, look.st.st_mtime);
}

int StoreFileSourceLook(PYLIBBDB pDb, const char *szFileName, const SourceLook &look)
{
    YLIB_CHECK_ARG(nullptr != pDb, -1);
    YLIB_CHECK_ARG(nullptr != szFileName, -1);
    char key[YLIB_BDB_KEY_FILE_SYNC_MAX];
    char stampKey[YLIB_BDB_KEY_FILE_SYNC_MAX];
    const size_t cbKey = file_sync_key(szFileName, key);
    const size_t cbStampKey = cbKey == 0 ? 0 : FileStampKey(szFileName, stampKey);
    if (cbStampKey == 0)
        return -1;
    if (StoreStamp(pDb, stampKey, cbStampKey, look) != 0)
        return -1;
    return meta_int_set(pDb, key, cbKey, static_cast<int32_t>(look.st.st_mtime));
}

int SourceChanged(PYLIBBDB pDb, const struct stat &st)
{
    const int r = YLIBCBdbIsNeedToRebuild(pDb, st.st_mtime);
    if (r != 0)
        return r;
    return StampDiffers(pDb, kStampKey, sizeof kStampKey - 1, st);
}

int FileSourceChanged(PYLIBBDB pDb, const char *szFileName)
{
    YLIB_CHECK_ARG(nullptr != pDb, -1);
    YLIB_CHECK_ARG(nullptr != szFileName, -1);
    struct stat st {};
    time_t stored = 0;
    // Only a missing record is a change; a table that cannot be read is
    // an error.
    const int got = file_and_sync_time(pDb, szFileName, st, stored);
    if (got == 1)
        return YLIBCErrorGetCode() == YLIB_ERR_NOT_FOUND ? 1 : -1;
    if (got != 0)
        return got;
    if (static_cast<int32_t>(stored) != static_cast<int32_t>(st.st_mtime))
        return 1;
    char stampKey[YLIB_BDB_KEY_FILE_SYNC_MAX];
    const size_t cbStampKey = FileStampKey(szFileName, stampKey);
    if (cbStampKey == 0)
        return -1;
    return StampDiffers(pDb, stampKey, cbStampKey, st);
}

}  // namespace ylib::bdb
