/*
 * Runs one operation over the records of the deny file, mapped a chunk at a time. OperationOf
 * picks the per-record function and checks its arguments; WalkLocked maps the file, passes over
 * skipped records and obeys the function's answer to go on, stop or note a find. The copying
 * operations gather output in a per-thread buffer that WalkLocked empties at the start and flushes
 * before it returns success, so WriteRecord belongs inside a walk.
 */
#include "shares/internal/autoblock.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <algorithm>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/internal/fd_io.h"
#include "core/internal/log.h"

namespace ylib::autoblock {

namespace {

constexpr std::size_t kRec = sizeof(ZELKAUTOBLOCKREC);
// mmap accepts only page-aligned offsets, so chunks must start on a page boundary: 4096 records of
// 44 bytes make 180224 bytes, exactly 44 pages of 4096.
constexpr std::size_t kChunk = kRec * ZELK_AUTOBLOCK_CHUNK_RECORDS;
static_assert(kChunk == 180224 && kChunk % 4096 == 0, "a chunk is a whole number of pages");

// A record the output refused: the walk stops and fails instead of reading
// as "address not found".
thread_local bool tWriteFailed = false;

// Copied records go out in blocks: one write per record would make a copy
// of a large file cost a system call per address.
struct OutBuffer {
    int fd = -1;
    std::string bytes;
};
thread_local OutBuffer tOut;

bool FlushOut()
{
    const bool ok = tOut.bytes.empty() || WriteFull(tOut.fd, tOut.bytes.data(), tOut.bytes.size());
    // Emptied even after a failure, so a refused block is not sent again; tWriteFailed remembers
    // the failure.
    tOut.bytes.clear();
    if (!ok)
        tWriteFailed = true;
    return ok;
}

int WriteRecord(int fdOut, const ZELKAUTOBLOCKREC *pRec)
{
    // The buffer holds bytes for one descriptor at a time, so a change of descriptor first sends
    // what is waiting to the old one.
    if (tOut.fd != fdOut && !FlushOut())
        return ZELK_AUTOBLOCK_STOP;
    tOut.fd = fdOut;
    tOut.bytes.append(reinterpret_cast<const char *>(pRec), kRec);
    // At 44 bytes each, the 1490th record brings the buffer to 65560 bytes and triggers the write.
    if (tOut.bytes.size() >= 1u << 16 && !FlushOut())
        return ZELK_AUTOBLOCK_STOP;
    return ZELK_AUTOBLOCK_GO_ON;
}

bool SameAddress(const ZELKAUTOBLOCKREC &rec, const char *szIP)
{
    // The length is bounded by the field, so an address that fills it without a terminator is
    // still compared correctly. The match is exact, byte for byte.
    const std::size_t n = strnlen(rec.szIP, sizeof rec.szIP);
    return n == std::strlen(szIP) && std::memcmp(rec.szIP, szIP, n) == 0;
}

int CopyButOne(int fdOut, ZELKAUTOBLOCKREC *pRec, void *pArgs)
{
    // The matching record is left out and the walk goes on, so later duplicates of the address are
    // left out too.
    if (SameAddress(*pRec, static_cast<const char *>(pArgs)))
        return ZELK_AUTOBLOCK_FOUND;
    return WriteRecord(fdOut, pRec);
}

int CopyButList(int fdOut, ZELKAUTOBLOCKREC *pRec, void *pArgs)
{
    // pArgs is an array of strings ended by a null pointer; an empty array copies every record
    // that reaches this function.
    for (const char *const *p = static_cast<const char *const *>(pArgs); *p != nullptr; ++p)
        if (SameAddress(*pRec, *p))
            return ZELK_AUTOBLOCK_GO_ON;
    return WriteRecord(fdOut, pRec);
}

int ClearOne(int, ZELKAUTOBLOCKREC *pRec, void *pArgs)
{
    if (SameAddress(*pRec, static_cast<const char *>(pArgs)))
        std::memset(pRec, 0, kRec);
    return ZELK_AUTOBLOCK_GO_ON;
}

int FindOne(int, ZELKAUTOBLOCKREC *pRec, void *pArgs)
{
    return SameAddress(*pRec, static_cast<const char *>(pArgs)) ? ZELK_AUTOBLOCK_STOP : ZELK_AUTOBLOCK_GO_ON;
}

bool Skipped(const ZELKAUTOBLOCKREC &rec, uint64_t recEnd, const ZELKAUTOBLOCKPROC &proc)
{
    // A record counts from its end: with start 100, those ending at 44 and 88 are skipped and the
    // one ending at 132 is visited.
    if (recEnd <= proc.start || rec.blockTime == 0 || rec.szIP[0] == '\0')
        return true;
    // 64-bit sums: a time near the end of the unsigned range never wraps
    // into "not expired".
    return proc.expireSeconds != 0 &&
           static_cast<uint64_t>(rec.blockTime) + proc.expireSeconds <= static_cast<uint64_t>(proc.now);
}

} // namespace

PFN_ZELK_AUTOBLOCK_REC OperationOf(const ZELKAUTOBLOCKPROC &proc, int fdOut, const void *pArgs)
{
    PFN_ZELK_AUTOBLOCK_REC pfn = nullptr;
    switch (proc.op) {
    case ZELK_AUTOBLOCK_OP_CALLBACK: pfn = proc.pfnCallback; break;
    case ZELK_AUTOBLOCK_OP_COPY_BUT: pfn = fdOut >= 0 && pArgs ? CopyButOne : nullptr; break;
    case ZELK_AUTOBLOCK_OP_COPY_LIST: pfn = fdOut >= 0 && pArgs ? CopyButList : nullptr; break;
    // Clearing writes into the mapping: a read-only or private one would
    // fault or change nothing on disk.
    case ZELK_AUTOBLOCK_OP_CLEAR:
        pfn = pArgs && (proc.prot & PROT_WRITE) && (proc.mapFlags & MAP_SHARED) ? ClearOne : nullptr;
        break;
    case ZELK_AUTOBLOCK_OP_FIND: pfn = pArgs ? FindOne : nullptr; break;
    default: break;
    }
    if (pfn == nullptr) {
        YLOG_ERR("Bad parameters");
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
    }
    return pfn;
}

int WalkLocked(const ZELKAUTOBLOCKPROC &proc, int fd, PFN_ZELK_AUTOBLOCK_REC pfn, int fdOut, void *pArgs)
{
    bool found = false;
    tWriteFailed = false;
    // Drops bytes that an earlier failed walk on this thread may have left behind.
    tOut = OutBuffer{};
    // Mapped pages past the file's end fault when touched: a size larger
    // than the file walks only what is there.
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        YLIB_SET_ERR(YLIB_ERR_STAT);
        return -1;
    }
    const uint64_t size = std::min<uint64_t>(proc.size, static_cast<uint64_t>(st.st_size));
    for (uint64_t off = 0; off < size; off += kChunk) {
        const uint64_t left = size - off;
        // Only whole records are walked: 100 remaining bytes give 2 records, and the last 12 bytes
        // are ignored.
        const std::size_t records = static_cast<std::size_t>(std::min<uint64_t>(left, kChunk) / kRec);
        if (records == 0)
            break;
        const std::size_t length = records * kRec;
        if (off + length <= proc.start)
            continue;
        void *map = mmap(nullptr, length, proc.prot, proc.mapFlags, fd, static_cast<off_t>(off));
        if (map == MAP_FAILED) {
            YLOG_ERR("mmap() failed!! errno=[%d/%m]", errno);
            YLIB_SET_ERR(0x3D00);
            return -1;
        }
        auto *recs = static_cast<ZELKAUTOBLOCKREC *>(map);
        int stop = 0;
        for (std::size_t i = 0; i < records && !stop; ++i) {
            if (Skipped(recs[i], off + (i + 1) * kRec, proc))
                continue;
            const int r = pfn(fdOut, &recs[i], pArgs);
            if (r == ZELK_AUTOBLOCK_STOP)
                stop = 1;
            else if (r == ZELK_AUTOBLOCK_FOUND)
                found = true;
        }
        munmap(map, length);
        // Returning early bypasses the flush after the loop, so records copied so far go out here;
        // a failure shows in tWriteFailed.
        if (stop)
            FlushOut();
        // Tested before stop, because a refused write also stops the walk and must give -1 rather
        // than 1.
        if (tWriteFailed) {
            YLOG_ERR("Fail to write a record, errno=[%d/%m]", errno);
            YLIB_SET_ERR(YLIB_ERR_WRITE);
            return -1;
        }
        if (stop)
            return 1;
    }
    if (!FlushOut()) {
        YLOG_ERR("Fail to write a record, errno=[%d/%m]", errno);
        YLIB_SET_ERR(YLIB_ERR_WRITE);
        return -1;
    }
    // For this operation 0 means the address was found and left out, 1 that it was absent. For the
    // others 1 means the walk was stopped, which is how FindOne reports a match.
    if (proc.op == ZELK_AUTOBLOCK_OP_COPY_BUT)
        return found ? 0 : 1;
    return 0;
}

} // namespace ylib::autoblock
