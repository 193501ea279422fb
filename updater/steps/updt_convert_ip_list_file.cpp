#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "core/internal/atomic_file.h"
#include "core/internal/writer_lock.h"
#include "updater/steps/internal/address_file.h"
#include "updater/steps/internal/step_files.h"
#include "updater/steps/internal/step_log.h"
#include "updt_steps.h"
#include "ylib_error.h"
#include "zelk_autoblock.h"

namespace {

constexpr std::size_t kOldRecord = 8;
constexpr std::size_t kNewRecord = sizeof(ZELKAUTOBLOCKREC);
static_assert(kNewRecord == 44);
// The auto-block list's own patience with its lock.
constexpr int kWriterLockSeconds = 30;

// A file an earlier run converted: whole 44-byte records whose every
// address field is a NUL-ended address text. Converting it again would
// read its text as addresses.
bool InNewLayout(const std::string &bytes)
{
    if (bytes.size() % kNewRecord != 0)
        return false;
    for (std::size_t off = 0; off < bytes.size(); off += kNewRecord) {
        const char *field = bytes.data() + off + 4;
        const void *nul = memchr(field, '\0', ZELK_AUTOBLOCK_IP_SIZE);
        if (nul == nullptr)
            return false;
        unsigned char addr[16];
        if (inet_pton(AF_INET, field, addr) != 1 && inet_pton(AF_INET6, field, addr) != 1)
            return false;
    }
    return true;
}

// The dotted quad inet_ntop writes for an IPv4 address, without its
// formatted print per record (nine tenths of the conversion); the end.
char *PutDottedQuad(char *at, const unsigned char *addr)
{
    for (int i = 0; i < 4; ++i) {
        if (i > 0)
            *at++ = '.';
        at = std::to_chars(at, at + 3, static_cast<unsigned>(addr[i])).ptr;
    }
    return at;
}

// The records in the new layout, written a block at a time: the converted
// file is 5.5 times the old one, and a buffer of its whole size cost more
// in page faults than the conversion itself.
bool WriteConverted(FILE *out, const std::string &bytes)
{
    constexpr std::size_t kBlock = 1024;
    std::vector<char> block(kBlock * kNewRecord);
    const std::size_t n = bytes.size() / kOldRecord;
    for (std::size_t first = 0; first < n; first += kBlock) {
        const std::size_t count = std::min(kBlock, n - first);
        std::fill_n(block.begin(), count * kNewRecord, '\0');
        for (std::size_t i = 0; i < count; ++i) {
            const char *in = bytes.data() + (first + i) * kOldRecord;
            char *rec = block.data() + i * kNewRecord;
            memcpy(rec, in, 4);
            // The block was zeroed: the text ends NUL-padded, as inet_ntop's.
            PutDottedQuad(rec + 4, reinterpret_cast<const unsigned char *>(in + 4));
        }
        if (fwrite(block.data(), kNewRecord, count, out) != count)
            return false;
    }
    return true;
}

// Writes the new file beside the old one and renames it over; false with
// nothing left behind on any failure.
bool ReplaceAddressFile(const char *path, const std::string &oldRecords)
{
    char temp[4096];
    if (snprintf(temp, sizeof temp, "%s.updater", path) >= static_cast<int>(sizeof temp))
        return false;
    // A leftover of a killed run goes; in /tmp anything else that another
    // user left at the name (a folder cannot be unlinked) is moved aside.
    ylib::AtomicFile out;
    if (out.CreateAt(path, temp) != 0) {
        STEP_LOG("Fail to open [%s], errno=[%d/%m]", temp, errno);
        return false;
    }
    const ylib::Ownership kept = ylib::KeptOwnership(path, 0644);
    if (!WriteConverted(out.Stream(), oldRecords)) {
        updt::steps::FailedWrite(YLIB_ERR_WRITE, __LINE__);
        return false;
    }
    const int rc = out.Commit(kept.uid, kept.gid, 0644);
    if (rc == YLIB_ERR_RENAME)
        STEP_LOG("Fail to rename file [%s] to [%s], errorno=[%d/%m]", temp, path, errno);
    if (rc != 0)
        updt::steps::FailedWrite(rc, __LINE__);
    return rc == 0;
}

}  // namespace

extern "C" int UPDTConvertIPListFile(const char *szPath)
{
    if (szPath == nullptr)
        return -1;
    int fd = -1;
    std::string bytes;
    // The writers' lock is held until the new file has replaced the
    // original, so no address that a writer adds meanwhile is lost. Others
    // may read the file and so hold its own lock: that one is taken only
    // when it is free.
    ylib::lock::WriterLock writers;
    if (!writers.TakeForFile(szPath, kWriterLockSeconds)) {
        STEP_LOG("Open and lock [%s] failed exceeds try count for %d(%m)", szPath, errno);
        return -1;
    }
    switch (updt::steps::ReadAddressFile(szPath, LOCK_EX | LOCK_NB, fd, bytes,
                                         updt::steps::FileLock::kIfFree)) {
    case updt::steps::MapResult::kMissing:
        return 0;
    case updt::steps::MapResult::kFailed:
        return -1;
    case updt::steps::MapResult::kRead:
        break;
    }
    int result = 0;
    if (!bytes.empty() && !InNewLayout(bytes))
        result = ReplaceAddressFile(szPath, bytes) ? 0 : -1;
    AutoBlockIFileClose(fd);
    return result;
}
