#include <algorithm>
#include <arpa/inet.h>
#include <climits>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/internal/atomic_file.h"
#include "core/internal/fd.h"
#include "core/internal/fd_io.h"
#include "core/internal/log.h"
#include "core/internal/writer_lock.h"
#include "shares/internal/autoblock.h"
#include "zelk_autoblock.h"

namespace {

// The text a record stores for an address: the address as given when it
// fits the record, else its canonical form, which always does (an IPv6 text
// of 40 to 45 characters writes an IPv4 part or zeros out in full). false for
// a text that is no address.
bool RecordText(const char *szIP, char (&szRecord)[ZELK_AUTOBLOCK_IP_SIZE])
{
    unsigned char buf[sizeof(in6_addr)];
    const bool v4 = inet_pton(AF_INET, szIP, buf) == 1;
    if (!v4 && inet_pton(AF_INET6, szIP, buf) != 1)
        return false;
    if (std::strlen(szIP) < sizeof szRecord) {
        std::strncpy(szRecord, szIP, sizeof szRecord - 1);
        return true;
    }
    char canonical[INET6_ADDRSTRLEN] = {};
    if (v4 || inet_ntop(AF_INET6, buf, canonical, sizeof canonical) == nullptr ||
        std::strlen(canonical) >= sizeof szRecord)
        return false;
    std::strncpy(szRecord, canonical, sizeof szRecord - 1);
    return true;
}

// The deny file under its writers' lock, held from reading the old records
// to the rename, so adders in other processes follow one another and none
// loses a record. A file that did not exist is created empty, so that a
// failed add can tell it made it.
struct DenyLock {
    ylib::lock::WriterLock writers;
    ylib::UniqueFd fd;
    bool created = false;
    struct stat st {};
};

bool LockDeny(DenyLock &lock)
{
    // Root's adders follow one another through a lock no other user can
    // open, waited for at most 30 seconds. Others may read the deny file,
    // and so hold its own lock: that one is taken only when it is free,
    // for its readers' sake; the file is only ever replaced under the
    // writers' lock.
    if (!lock.writers.TakeForFile(ZELK_AUTOBLOCK_FILE, 30)) {
        YLOG_ERR("Open and lock [%s] failed exceeds try count for %d(%m)", ZELK_AUTOBLOCK_FILE, errno);
        return false;
    }
    for (int attempt = 0; attempt < 2; ++attempt) {
        bool created = false;
        int fd = open(ZELK_AUTOBLOCK_FILE, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0 && errno == ENOENT) {
            fd = open(ZELK_AUTOBLOCK_FILE, O_RDONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
            created = fd >= 0;
            if (fd < 0 && errno == EEXIST)
                continue;
        }
        if (fd < 0) {
            YLOG_ERR("Fail to open [%s], errno=[%d/%m]", ZELK_AUTOBLOCK_FILE, errno);
            break;
        }
        ylib::UniqueFd owned(fd);
        struct stat byFd {};
        if (fstat(fd, &byFd) != 0)
            break;
        flock(fd, LOCK_EX | LOCK_NB);
        lock.fd = std::move(owned);
        lock.created = created;
        lock.st = byFd;
        return true;
    }
    lock.writers.Release();
    YLIB_SET_ERR(YLIB_ERR_OPEN);
    return false;
}

// Removes what a failed add made: its temporary file and a deny file it
// created empty for the lock.
void Undo(ylib::AtomicFile &out, const DenyLock &lock)
{
    out.Discard();
    struct stat byPath {};
    if (lock.created && lstat(ZELK_AUTOBLOCK_FILE, &byPath) == 0 && byPath.st_ino == lock.st.st_ino &&
        byPath.st_size == 0)
        unlink(ZELK_AUTOBLOCK_FILE);
}

} // namespace

extern "C" int ZELKAutoBlockIPAdd(const char *szIP)
{
    const auto now = static_cast<uint32_t>(time(nullptr));
    // Only an address: the text goes on into the event log, mail, SMS and
    // push texts. The record holds it as later additions are compared.
    ZELKAUTOBLOCKREC rec{};
    if (szIP == nullptr || std::strlen(szIP) >= ZELK_AUTOBLOCK_IP_MAX || !RecordText(szIP, rec.szIP)) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    rec.blockTime = now;

    ZELKAUTOBLOCKCONF conf{};
    if (ZELKAutoBlockConfGet(&conf) != 0) {
        YLOG_ERR("Fail to get original auto block configuration from /etc/zelkinfo.conf, zelkerr=[0x%04X]",
                 YLIBCErrorGetCode());
        return -1;
    }
    DenyLock lock;
    if (!LockDeny(lock))
        return -1;

    // The core's temporary file: one that an adder killed before its rename
    // left beside the deny file goes with the next add.
    ylib::AtomicFile out;
    if (out.Create(ZELK_AUTOBLOCK_FILE) != 0) {
        YLOG_ERR("Fail to open a temporary file for [%s], errno=[%d/%m]", ZELK_AUTOBLOCK_FILE, errno);
        YLIB_SET_ERR(YLIB_ERR_OPEN);
        Undo(out, lock);
        return -1;
    }
    const int outFd = fileno(out.Stream());

    bool isNew = true;
    if (lock.st.st_size > 0) {
        ZELKAUTOBLOCKPROC proc{};
        proc.prot = 1;     // read
        proc.mapFlags = 1; // shared
        proc.op = ZELK_AUTOBLOCK_OP_COPY_BUT;
        proc.lockOp = LOCK_EX | LOCK_NB;
        proc.openFlags = O_RDONLY;
        proc.size = static_cast<uint32_t>(std::min<off_t>(lock.st.st_size, UINT32_MAX));
        proc.start = 0;
        proc.now = now;
        proc.expireSeconds = static_cast<uint32_t>(conf.expireDays) * 86400u;
        proc.szPath = ZELK_AUTOBLOCK_FILE;
        const PFN_ZELK_AUTOBLOCK_REC pfn = ylib::autoblock::OperationOf(proc, outFd, rec.szIP);
        const int walked =
            pfn ? ylib::autoblock::WalkLocked(proc, lock.fd.Get(), pfn, outFd, rec.szIP) : -1;
        if (walked < 0) {
            YLOG_ERR("AutoBlockIMmapProcess() failed, zelkerr=[0x%04X]", YLIBCErrorGetCode());
            Undo(out, lock);
            return -1;
        }
        isNew = walked == 1;
    }
    // The records go straight to the descriptor; the stream holds nothing.
    if (!ylib::WriteFull(outFd, &rec, sizeof rec)) {
        YLOG_ERR("Fail to write [%s], errno=[%d/%m]", out.TempPath().c_str(), errno);
        YLIB_SET_ERR(YLIB_ERR_WRITE);
        Undo(out, lock);
        return -1;
    }
    const int committed = out.Commit(lock.st.st_uid, lock.st.st_gid, 0644);
    if (committed != 0) {
        YLOG_ERR("Fail to put the new records in place of [%s], errno=[%d/%m]", ZELK_AUTOBLOCK_FILE, errno);
        YLIB_SET_ERR(committed);
        Undo(out, lock);
        return -1;
    }
    lock.fd.Reset();
    lock.writers.Release();
    // Announced once the record is in place and the lock is free: the
    // notification runs programs and must not hold up other adders.
    if (isNew)
        AutoBlockINotify(rec.szIP, now, &conf);
    return 0;
}
