// What the class-log operations share: the class table, "/etc/zelklog.conf",
// opening and locking a ring file, positioned whole reads and writes, the
// record layout, and the text rules of export lines and frames.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

#include "core/internal/fd.h"
#include "zelk_log.h"

namespace ylib::eventlog {

struct ClassInfo {
    const char *prefix;      // of the two keys in "/etc/zelklog.conf"
    const char *defaultFile;
    int64_t defaultLimit;    // used when the key is absent or the file was just made
};

// What a write of the class uses (class 2 writes as class 1); nullptr for
// class 4 and classes outside 1-8.
const ClassInfo *WriteClass(int logClass);
// What the name look-up and the size check use (class 2 has its own file).
const ClassInfo *NameClass(int logClass);

// The value of a key of "/etc/zelklog.conf"; nullopt when absent or unreadable.
std::optional<std::string> ConfValue(const std::string &key);
// The class's file: its "logfile" key, else the default.
std::string ClassFile(const ClassInfo &info);

// Retries and pauses of the Parts: 10 more tries, one second apart.
inline constexpr int kRetries = 10;

// Opens the file, retrying up to 10 times one second apart; each failed retry
// is logged with its number and errno when logRetries. Invalid when all fail.
UniqueFd OpenWithRetries(const char *path, int flags, mode_t mode, bool logRetries);
// An exclusive flock, waited for at most as long as 10 more tries one
// second apart would take; false when still refused.
bool LockWithRetries(int fd);
// Opens the path and takes the lock on it. A trim renames a new file over
// the path while others wait for the old one's lock: the holder of a lock on
// a file that is no longer at the path opens the path again, so nothing is
// written into a file nobody will read. Invalid when the open or the lock
// fails (logged by the caller).
enum class LockedOpen { Ok, OpenFailed, LockFailed };
LockedOpen OpenLocked(const char *path, int flags, mode_t mode, bool logRetries, UniqueFd &fd);

// Positioned whole reads and writes: false unless all the bytes moved.
bool ReadAt(int fd, off_t offset, void *buf, std::size_t count);
bool WriteAt(int fd, off_t offset, const void *buf, std::size_t count);
// A ring file walked in blocks: a window of the file, refilled from the
// file where a walk leaves it, that always holds the bytes asked for whole
// (a record is at most 65535 bytes). The file ends where a read comes back
// short, so a writer of another kind that grew it is read to its new end.
class RingWindow {
public:
    explicit RingWindow(int fd);

    // The count bytes at off (count at most kBlock), valid until the next
    // call; nullptr when the file ends before them or a read fails.
    const unsigned char *At(int64_t off, std::size_t count);
    // Whether a read failed: what the walk took for the end of the file
    // may not be it.
    bool Failed() const { return failed_; }

    static constexpr std::size_t kBlock = 1u << 20;

private:
    int fd_;
    // Not cleared first: every byte handed out was read over.
    std::unique_ptr<unsigned char[]> buf_;
    int64_t start_ = 0;
    std::size_t filled_ = 0;
    bool failed_ = false;
};
// The 16-bit record length at an offset; nullopt when it cannot be read.
std::optional<uint16_t> LengthAt(int fd, off_t offset);

inline uint16_t Load16(const unsigned char *p)
{
    uint16_t v = 0;
    __builtin_memcpy(&v, p, sizeof v);
    return v;
}
inline uint32_t Load32(const unsigned char *p)
{
    uint32_t v = 0;
    __builtin_memcpy(&v, p, sizeof v);
    return v;
}

struct FreeRecord {
    void operator()(ZELKLOGRECORD *p) const { std::free(p); }
};
using RecordPtr = std::unique_ptr<ZELKLOGRECORD, FreeRecord>;

// Builds a record of at most maxLen bytes (never more than 65535): argument
// texts are cut, last first, at a UTF-8 character boundary. Its length; 0
// when memory is exhausted or the source and user name alone do not fit.
std::size_t BuildRecord(RecordPtr &record, std::size_t maxLen, int level, uint32_t eventId,
                        const char *const args[4]);

// A record's fields read from its bytes after the leading length.
struct RecordView {
    uint16_t level = 0;
    uint32_t time = 0;
    uint32_t eventId = 0;
    std::string_view source, user;
    std::string_view args[4];
};
// false when the bytes do not hold the fixed fields and every string.
bool ParseRecordBody(const unsigned char *body, std::size_t count, RecordView &view);

// CR, LF and TAB become blanks, so an outside text cannot add a line or a
// field to an export line or a frame.
void BlankControls(std::string &text);
// 1 to 96 letters, digits, "_" and "-": the only codes that name a folder.
bool ValidLanguage(const char *lang);
// The language's texts file.
std::string TextsFile(const char *lang);
// The longest prefix of text of at most max bytes that ends on a character
// boundary.
std::size_t Utf8Prefix(std::string_view text, std::size_t max);

}  // namespace ylib::eventlog
