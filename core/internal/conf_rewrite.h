// The common rewrite of the configuration writers: the target is opened for
// reading, its lines are copied (changed on the way) into the temporary file
// of an AtomicFile, which is then given the target's owner and mode and
// renamed over it.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <sys/stat.h>

#include "core/internal/atomic_file.h"
#include "core/internal/fd.h"
#include "ylib_error.h"

namespace ylib::conf {

// Reads a stream line by line, each line with its newline when it has one,
// with no limit on length. The stream is read whole on the first call (the
// files are small, and one read beats a call per line); a read error ends
// the lines at once and shows in Failed().
class LineReader {
public:
    explicit LineReader(FILE *fp) : fp_(fp) {}
    LineReader(const LineReader &) = delete;
    LineReader &operator=(const LineReader &) = delete;

    // false at the end of the file or on a read error (see Failed()).
    bool Next();
    // Moves on to the next line that holds needle (any line when it is
    // empty); the lines passed over are Skipped(), to be copied as they
    // stand. A line that does not hold a key's text cannot be that key's
    // line, so the writers of one key look at few lines. false at the end
    // (Skipped() then holds the rest of the file).
    bool NextContaining(std::string_view needle);
    std::string_view Skipped() const { return {data_.data() + skipFrom_, skipLen_}; }
    // The whole line, NUL bytes included (what a copy writes).
    std::string_view Bytes() const { return {data_.data() + start_, len_}; }
    // The line as a C string sees it (up to a NUL byte).
    std::string_view Text() const;
    // The line as a NUL-terminated string.
    const char *CStr();
    bool Failed() const { return failed_; }
    // The last line read lacked its newline (false before any line).
    bool LastLacksNewline() const { return len_ > 0 && data_.data()[start_ + len_ - 1] != '\n'; }

private:
    bool Load();

    // The file's bytes; grown without zero-filling what fread overwrites.
    class Bytes_ {
    public:
        char *data() const { return p_.get(); }
        std::size_t size() const { return size_; }
        std::size_t capacity() const { return cap_; }
        void Reserve(std::size_t cap);
        void SetSize(std::size_t n) { size_ = n; }

    private:
        std::unique_ptr<char[]> p_ = std::make_unique_for_overwrite<char[]>(1);
        std::size_t size_ = 0;
        std::size_t cap_ = 1;
    };

    FILE *fp_;
    Bytes_ data_;
    std::string cstr_;
    bool loaded_ = false;
    bool failed_ = false;
    bool hasNul_ = false;
    std::size_t start_ = 0;
    std::size_t len_ = 0;
    std::size_t skipFrom_ = 0;
    std::size_t skipLen_ = 0;
};

// What a writer has put out so far: a last line without newline needs one
// before anything is appended.
class TrackedOut {
public:
    explicit TrackedOut(FILE *out) : out_(out) {}
    bool Write(std::string_view text)
    {
        if (text.empty())
            return true;
        wrote_ = true;
        last_ = text.back();
        return WriteAll(out_, text);
    }
    bool LacksNewline() const { return wrote_ && last_ != '\n'; }

private:
    FILE *out_;
    bool wrote_ = false;
    char last_ = '\0';
};

// The target of a rewrite, open for reading, with its status.
struct Source {
    UniqueFile fp;
    struct stat st {};
    int openErrno = 0;  // errno of a failed open (ENOENT: the target is missing)
};

// Opens path with the stdio mode ("r" or "r+") and reads its status.
// 0; YLIB_ERR_OPEN when it cannot be opened (openErrno tells why) or is a
// folder; YLIB_ERR_STAT when its status cannot be read. In a folder that
// others can write, a link, a non-regular file or a file not owned by root
// is refused with YLIB_ERR_OPEN (openErrno 0: it is not missing).
int OpenSource(const char *path, const char *mode, Source &src);

// Result of a rewrite pass that changed nothing: the temporary file is
// dropped and the target left alone.
inline constexpr int kNothingChanged = -2;
// Result of a pass that failed in an operation that set the error state
// itself: the writer only returns -1.
inline constexpr int kCodeAlreadySet = -3;

// Finds the line for the line writers: the first line matching pattern under
// the line-match flags (the last with 0x001), then rewinds the stream.
// 0 with its index; kNothingChanged when no line matches; YLIB_ERR_READ.
int FindMatchingLine(Source &src, const char *pattern, int flags, long &index);

// The common rewrite: pass(out) writes the new content and returns 0,
// kNothingChanged or an error code; then the copy is synced, given the
// target's owner and mode and renamed over it. With no status (st NULL: the
// target was missing) the copy is linked into place only while the name is
// still free, owned by this process with mode 0644. Returns 0,
// kNothingChanged or the error code. The target is untouched unless 0 is
// returned.
template <typename Pass>
int RewriteFrom(const char *target, const struct stat *st, Pass &&pass)
{
    AtomicFile tmp;
    int rc = tmp.Create(target);
    if (rc != 0)
        return rc;
    rc = pass(tmp.Stream());
    if (rc != 0)
        return rc;
    return st != nullptr ? tmp.Commit(st->st_uid, st->st_gid, st->st_mode) : tmp.CommitNew(0644);
}

template <typename Pass>
int Rewrite(const char *target, const struct stat &st, Pass &&pass)
{
    return RewriteFrom(target, &st, std::forward<Pass>(pass));
}

// Copies the source's lines into out, dropping those for which drop(line)
// holds (line: the LineReader). The number dropped, or -1 on a read or write
// failure (readCode or YLIB_ERR_WRITE in *code).
template <typename Drop>
long CopyDropping(Source &src, FILE *out, Drop &&drop, int readCode, int *code)
{
    LineReader lines(src.fp.Get());
    long dropped = 0;
    while (lines.Next()) {
        if (drop(lines)) {
            ++dropped;
        } else if (!WriteAll(out, lines.Bytes())) {
            *code = YLIB_ERR_WRITE;
            return -1;
        }
    }
    if (lines.Failed()) {
        *code = readCode;
        return -1;
    }
    return dropped;
}

}  // namespace ylib::conf
