/*
 * Opens the target of a rewrite and walks through its lines. OpenSource opens and checks the file;
 * a LineReader then loads the stream into data_ on its first step and moves a window, start_ and
 * len_, over those bytes. FindMatchingLine runs a reader of its own ahead of the copy. Loading
 * uses up the stream, so another reader on it needs a rewind first.
 */
#include "core/internal/conf_rewrite.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>

#include "core/internal/conf_line.h"
#include "core/internal/log.h"
#include "core/internal/shared_folder.h"
#include "ylib_error.h"

namespace ylib::conf {

void LineReader::Bytes_::Reserve(std::size_t cap)
{
    if (cap <= cap_)
        return;
    std::unique_ptr<char[]> grown = std::make_unique_for_overwrite<char[]>(cap);
    // Only the bytes in use move over; the rest stays uninitialised until fread fills it. Pointers
    // into the old block end here, which is why growth happens only while loading.
    std::memcpy(grown.get(), p_.get(), size_);
    p_ = std::move(grown);
    cap_ = cap;
}

bool LineReader::Load()
{
    loaded_ = true;
    // Sized from the file's status where it has one; read on to the end
    // anyway (the file may grow, or be a pipe).
    struct stat st;
    std::size_t want = 65536;
    if (fstat(fileno(fp_), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
        want = static_cast<std::size_t>(st.st_size) + 1;
    for (;;) {
        // There is room left before each fread, so a count of 0 means the end or an error, not a
        // full buffer. A 10000-byte file gets 10001 bytes; the single byte left then makes the
        // buffer grow to 20002 for the read that finds the end.
        if (data_.capacity() - data_.size() < 4096)
            data_.Reserve(std::max(want, data_.capacity() * 2));
        const std::size_t n =
            std::fread(data_.data() + data_.size(), 1, data_.capacity() - data_.size(), fp_);
        if (n == 0)
            break;
        data_.SetSize(data_.size() + n);
    }
    // What was read before an error is discarded, so part of a file is not handed out as if it
    // were the whole.
    failed_ = std::ferror(fp_) != 0;
    if (failed_)
        data_.SetSize(0);
    hasNul_ = std::memchr(data_.data(), '\0', data_.size()) != nullptr;
    return !failed_;
}

bool LineReader::Next()
{
    if (!loaded_ && !Load())
        return false;
    // len_ is 0 before the first line, so the first step stays at offset 0. At the end it is 0
    // again, and further calls keep returning false.
    start_ += len_;
    if (start_ >= data_.size()) {
        len_ = 0;
        return false;
    }
    const void *nl = std::memchr(data_.data() + start_, '\n', data_.size() - start_);
    const std::size_t end =
        nl != nullptr ? static_cast<std::size_t>(static_cast<const char *>(nl) - data_.data()) + 1
                      : data_.size();
    len_ = end - start_;
    return true;
}

bool LineReader::NextContaining(std::string_view needle)
{
    if (needle.empty()) {
        skipFrom_ = start_ + len_;
        skipLen_ = 0;
        return Next();
    }
    if (!loaded_ && !Load())
        return false;
    const std::size_t from = start_ + len_;
    const char *base = data_.data();
    const std::size_t size = data_.size();
    skipFrom_ = from;
    const void *hit = from < size ? memmem(base + from, size - from, needle.data(), needle.size()) : nullptr;
    if (hit == nullptr) {
        skipLen_ = size - from;
        start_ = size;
        len_ = 0;
        return false;
    }
    const std::size_t at = static_cast<std::size_t>(static_cast<const char *>(hit) - base);
    // The hit may lie in the middle of a line, so the line's start is searched backwards and its
    // end forwards. In "a=1\nb=2\n" the needle "b" is hit at 4, the newline before it is at 3,
    // start_ becomes 4 and Skipped() is "a=1\n".
    const void *before = memrchr(base + from, '\n', at - from);
    start_ = before != nullptr
                 ? static_cast<std::size_t>(static_cast<const char *>(before) - base) + 1
                 : from;
    skipLen_ = start_ - from;
    const void *nl = std::memchr(base + at, '\n', size - at);
    const std::size_t end =
        nl != nullptr ? static_cast<std::size_t>(static_cast<const char *>(nl) - base) + 1 : size;
    len_ = end - start_;
    return true;
}

std::string_view LineReader::Text() const
{
    const char *p = data_.data() + start_;
    if (!hasNul_)
        return {p, len_};
    const void *nul = std::memchr(p, '\0', len_);
    return {p, nul != nullptr ? static_cast<std::size_t>(static_cast<const char *>(nul) - p) : len_};
}

// The copy lives in cstr_, so the next call on this reader overwrites it.
const char *LineReader::CStr()
{
    cstr_.assign(data_.data() + start_, len_);
    return cstr_.c_str();
}

int OpenSource(const char *path, const char *mode, Source &src)
{
    src.openErrno = 0;
    // For the mode "r", mode[1] is the terminating NUL, which selects read-only.
    const int flags = (mode[1] == '+' ? O_RDWR : O_RDONLY) | O_CLOEXEC;
    // In a folder others can write, a planted link or a file of someone
    // else's would make root copy or change what it points to: such a
    // target is refused and left alone.
    const bool shared = InSharedFolder(path);
    UniqueFd fd(OpenMaybeShared(path, flags, shared));
    if (!fd.Valid()) {
        if (shared && errno == ELOOP) {
            YLOG_ERR("%s is a link in a shared folder; refused.", path);
            return YLIB_ERR_OPEN;
        }
        src.openErrno = errno;
        return YLIB_ERR_OPEN;
    }
    if (fstat(fd.Get(), &src.st) != 0)
        return YLIB_ERR_STAT;
    // A folder can be opened read-only without an error, so it has to be refused by its status.
    if (S_ISDIR(src.st.st_mode))
        return YLIB_ERR_OPEN;
    // Judged by the status of the open descriptor, so the answer holds for the file that will be
    // read even if the name is replaced meanwhile.
    if (shared && !PrivateRegularFile(src.st)) {
        YLOG_ERR("%s in a shared folder is not a regular file of root's closed to others; refused.",
                 path);
        return YLIB_ERR_OPEN;
    }
    FILE *fp = fdopen(fd.Get(), mode);
    if (fp == nullptr) {
        src.openErrno = errno;
        return YLIB_ERR_OPEN;
    }
    // The stream now owns the descriptor; without the release it would be closed twice.
    fd.Release();
    src.fp.Reset(fp);
    return 0;
}

int FindMatchingLine(Source &src, const char *pattern, int flags, long &index)
{
    index = -1;
    {
        LineReader lines(src.fp.Get());
        for (long i = 0; lines.Next(); ++i) {
            if (!LineMatches(lines.Text(), pattern, flags))
                continue;
            index = i;
            // Without 0x001 the first match ends the search; with it the loop runs on and later
            // matches overwrite index.
            if (!(flags & 0x001))
                break;
        }
        if (lines.Failed())
            return YLIB_ERR_READ;
    }
    // The reader left the stream at its end, and the caller's copy must start from the first line
    // again. A stream that cannot seek, such as a pipe, ends in the read error.
    if (std::fseek(src.fp.Get(), 0, SEEK_SET) != 0)
        return YLIB_ERR_READ;
    return index < 0 ? kNothingChanged : 0;
}

}  // namespace ylib::conf
