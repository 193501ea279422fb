/*
 * Supplies the lower layer of the event log: class numbers become file paths, files are opened
 * under a lock, and records are built, located and parsed. A class goes through NameClass or
 * WriteClass and then ClassFile to its path, which OpenLocked opens and locks. BuildRecord lays
 * out a head of fixed size followed by the texts, and ParseRecordBody reads the same layout back,
 * so a change to one needs the same change in the other.
 */
#include "services/internal/log_ring.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>
#include <vector>

#include "core/internal/error_keep.h"
#include "core/internal/fd_io.h"
#include "core/internal/flock_wait.h"
#include "core/internal/log.h"
#include "ylib_file.h"

namespace ylib::eventlog {

namespace {

// Rows are found by class number less one, so class 5 is "bkp". The empty fourth row keeps the
// later ones at their index.
const ClassInfo kClassTable[] = {
    {"sys", ZELK_LOG_SYS_FILE, 131072},    {"man", ZELK_LOG_MAN_FILE, 131072},
    {"conn", ZELK_LOG_CONN_FILE, 65536},   {nullptr, nullptr, 0},
    {"bkp", ZELK_LOG_BKP_FILE, 65536},     {"copy", ZELK_LOG_COPY_FILE, 65536},
    {"netbkp", ZELK_LOG_NETBKP_FILE, 65536}, {"sur", ZELK_LOG_SUR_FILE, 65536},
};

}  // namespace

const ClassInfo *NameClass(int logClass)
{
    if (logClass < 1 || logClass > 8 || logClass == ZELK_LOG_CLASS_CURCONN)
        return nullptr;
    return &kClassTable[logClass - 1];
}

// Entries of the "man" class are written to the "sys" class's file; other numbers pass through,
// and NameClass still answers nullptr for bad ones.
const ClassInfo *WriteClass(int logClass)
{
    return NameClass(logClass == ZELK_LOG_CLASS_MAN ? ZELK_LOG_CLASS_SYS : logClass);
}

std::optional<std::string> ConfValue(const std::string &key)
{
    ErrorStateKeeper keep;  // an absent key is no error of the caller's
    // The first call has no buffer and yields the size to allocate, the second fills it. Zero or
    // less from either counts as no value.
    const int need = YLIBCFileGetKeyValue(ZELK_LOG_CONF, key.c_str(), nullptr, 0, 0);
    if (need <= 0)
        return std::nullopt;
    std::vector<char> value(static_cast<std::size_t>(need), '\0');
    if (YLIBCFileGetKeyValue(ZELK_LOG_CONF, key.c_str(), value.data(), need, 0) <= 0)
        return std::nullopt;
    return std::string(value.data());
}

// The key is the prefix with "logfile" added, so "bkp" looks up "bkplogfile"; the table's path
// serves when the configuration has none. The info must be a real class, as the empty row has no
// prefix.
std::string ClassFile(const ClassInfo &info)
{
    std::optional<std::string> path = ConfValue(std::string(info.prefix) + "logfile");
    return path ? *path : std::string(info.defaultFile);
}

// Any open failure is tried again, a missing file included, so a call can block for about kRetries
// seconds before it returns an invalid descriptor.
UniqueFd OpenWithRetries(const char *path, int flags, mode_t mode, bool logRetries)
{
    UniqueFd fd(::open(path, flags | O_CLOEXEC, mode));
    for (int retry = 0; !fd.Valid() && retry < kRetries; ++retry) {
        sleep(1);
        if (logRetries)
            syslog(LOG_ERR, "count=%d, errno=%d/%m", retry, errno);
        fd.Reset(::open(path, flags | O_CLOEXEC, mode));
    }
    return fd;
}

bool LockWithRetries(int fd)
{
    // As long as the retries' pauses took, waited in the kernel.
    return lock::FlockFor(fd, LOCK_EX, std::chrono::seconds(kRetries)) == 0;
}

namespace {

// Compares device and inode, since a rename can put another file at the path while this one is
// still open. A path that no longer exists counts as changed.
bool StillAtPath(int fd, const char *path)
{
    struct stat held {};
    struct stat now {};
    return fstat(fd, &held) == 0 && stat(path, &now) == 0 && held.st_dev == now.st_dev &&
           held.st_ino == now.st_ino;
}

}  // namespace

// On Ok the lock lives as long as fd stays open; on the other results fd is invalid. The check at
// the path must follow the lock: done earlier, a rename during the wait would go unseen and the
// lock would guard a replaced file.
LockedOpen OpenLocked(const char *path, int flags, mode_t mode, bool logRetries, UniqueFd &fd)
{
    // Each pass follows a rename that some trim made after the open; a
    // bounded number of them, as with every other wait here.
    for (int pass = 0; pass <= kRetries; ++pass) {
        fd = OpenWithRetries(path, flags, mode, logRetries);
        if (!fd.Valid())
            return LockedOpen::OpenFailed;
        if (!LockWithRetries(fd.Get())) {
            fd.Reset();
            return LockedOpen::LockFailed;
        }
        if (StillAtPath(fd.Get(), path))
            return LockedOpen::Ok;
    }
    fd.Reset();
    return LockedOpen::LockFailed;
}

// A short read, as at the end of the file, is a failure. The seek moves the descriptor's offset,
// so users of the same descriptor cannot rely on where it stood.
bool ReadAt(int fd, off_t offset, void *buf, std::size_t count)
{
    if (lseek(fd, offset, SEEK_SET) != offset)
        return false;
    return ReadFull(fd, buf, count) == static_cast<ssize_t>(count);
}

bool WriteAt(int fd, off_t offset, const void *buf, std::size_t count)
{
    if (lseek(fd, offset, SEEK_SET) != offset)
        return false;
    return WriteFull(fd, buf, count);
}

RingWindow::RingWindow(int fd) : fd_(fd), buf_(new unsigned char[kBlock]) {}

// Serves small reads from one buffered block and refills it from off when the range is not wholly
// inside. With 100 bytes held from offset 1000, a request for 60 at 1050 ends at 1110, past 1100,
// and reloads from 1050. A refill overwrites the buffer, so an earlier pointer must not be used
// after the next call.
const unsigned char *RingWindow::At(int64_t off, std::size_t count)
{
    if (off < 0 || count > kBlock)
        return nullptr;
    const auto filledEnd = start_ + static_cast<int64_t>(filled_);
    if (off < start_ || off + static_cast<int64_t>(count) > filledEnd) {
        const ssize_t got = ylib::ReadFullAt(fd_, buf_.get(), kBlock, off);
        start_ = off;
        filled_ = got > 0 ? static_cast<std::size_t>(got) : 0;
        // Only a read error sets the flag; nullptr without it means a bad range or too few bytes
        // left in the file.
        if (got < 0)
            failed_ = true;
        if (filled_ < count)
            return nullptr;
    }
    return buf_.get() + (off - start_);
}

std::optional<uint16_t> LengthAt(int fd, off_t offset)
{
    unsigned char b[2];
    if (!ReadAt(fd, offset, b, sizeof b))
        return std::nullopt;
    return Load16(b);
}

// For the bytes 61 C3 A9 and a limit of 2, the byte at 2 is a continuation, so the cut moves back
// to 1 and the split character is dropped whole.
std::size_t Utf8Prefix(std::string_view text, std::size_t max)
{
    if (text.size() <= max)
        return text.size();
    std::size_t cut = max;
    // Back over continuation bytes: the cut then falls before the lead byte
    // of the character it would split.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    return cut;
}

// Returns the record's size, or 0 with record untouched when the head, source and user alone
// exceed the limit or memory runs out.
std::size_t BuildRecord(RecordPtr &record, std::size_t maxLen, int level, uint32_t eventId,
                        const char *const args[4])
{
    const std::string_view source(program_invocation_short_name);
    const std::string_view user(ZELKLogUserNameGet());
    if (maxLen > ZELK_LOG_RECORD_MAX)
        maxLen = ZELK_LOG_RECORD_MAX;
    const std::size_t fixed = ZELK_LOG_RECORD_HEAD + source.size() + user.size();
    if (fixed > maxLen)
        return 0;
    std::string_view arg[4];
    std::size_t total = fixed;
    for (int i = 0; i < 4; ++i) {
        arg[i] = args[i] != nullptr ? std::string_view(args[i]) : std::string_view();
        total += arg[i].size();
    }
    // Shortens from the last argument backwards, so the first ones survive longest. With a limit
    // of 100, 60 fixed bytes and arguments of 10, 10, 10 and 30, the total of 120 is 20 over and
    // the last keeps 10. Utf8Prefix may cut a little more, hence the total is reduced by what
    // really went.
    for (int i = 3; i >= 0 && total > maxLen; --i) {
        const std::size_t over = total - maxLen;
        const std::size_t keep = arg[i].size() > over ? arg[i].size() - over : 0;
        const std::size_t cut = Utf8Prefix(arg[i], keep);
        total -= arg[i].size() - cut;
        arg[i] = arg[i].substr(0, cut);
    }
    auto *raw = static_cast<ZELKLOGRECORD *>(std::calloc(1, total));
    if (raw == nullptr)
        return 0;
    record.reset(raw);
    raw->cbTotal = static_cast<uint16_t>(total);
    raw->level = static_cast<uint16_t>(level);
    raw->time = static_cast<uint32_t>(std::time(nullptr));
    raw->cbSource = static_cast<uint16_t>(source.size());
    raw->cbUser = static_cast<uint16_t>(user.size());
    raw->eventId = eventId;
    // The texts follow the head without terminators; only the stored lengths tell where each one
    // ends, so the copy order is part of the format.
    char *p = reinterpret_cast<char *>(raw) + ZELK_LOG_RECORD_HEAD;
    std::memcpy(p, source.data(), source.size());
    p += source.size();
    std::memcpy(p, user.data(), user.size());
    p += user.size();
    for (int i = 0; i < 4; ++i) {
        raw->cbArg[i] = static_cast<uint16_t>(arg[i].size());
        std::memcpy(p, arg[i].data(), arg[i].size());
        p += arg[i].size();
    }
    return total;
}

// The views point into body and become invalid with it. After false, view may be partly filled and
// must not be used; bytes left over after the last argument are accepted.
bool ParseRecordBody(const unsigned char *body, std::size_t count, RecordView &view)
{
    // The head without its leading length: level, time, two lengths, id,
    // four lengths.
    constexpr std::size_t kFixed = ZELK_LOG_RECORD_HEAD - 2;
    if (body == nullptr || count < kFixed)
        return false;
    view.level = Load16(body);
    view.time = Load32(body + 2);
    const std::size_t cbSource = Load16(body + 6);
    const std::size_t cbUser = Load16(body + 8);
    view.eventId = Load32(body + 10);
    std::size_t cbArg[4];
    for (int i = 0; i < 4; ++i)
        cbArg[i] = Load16(body + 14 + 2 * i);
    const char *p = reinterpret_cast<const char *>(body) + kFixed;
    std::size_t left = count - kFixed;
    // Each stored length is compared with what is left before the pointer moves, so a damaged
    // record cannot lead reads past count.
    auto take = [&](std::size_t n, std::string_view &out) {
        if (n > left)
            return false;
        out = std::string_view(p, n);
        p += n;
        left -= n;
        return true;
    };
    if (!take(cbSource, view.source) || !take(cbUser, view.user))
        return false;
    for (int i = 0; i < 4; ++i)
        if (!take(cbArg[i], view.args[i]))
            return false;
    return true;
}

void BlankControls(std::string &text)
{
    for (char &c : text)
        if (c == '\r' || c == '\n' || c == '\t')
            c = ' ';
}

// Letters, digits, underscore and hyphen only, 1 to 96 of them. Slashes and dots fail, which
// matters because TextsFile puts the name into a path as it stands.
bool ValidLanguage(const char *lang)
{
    if (lang == nullptr)
        return false;
    std::size_t n = 0;
    for (; lang[n] != '\0'; ++n) {
        const char c = lang[n];
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || c == '_' || c == '-';
        if (!ok || n >= 96)
            return false;
    }
    return n > 0;
}

std::string TextsFile(const char *lang)
{
    return std::string(ZELK_LOG_TEXTS_DIR) + lang + "/events";
}

}  // namespace ylib::eventlog
