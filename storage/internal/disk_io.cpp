/*
 * Opens and sizes block devices, reads first lines and builds device names, with a per-thread
 * cache behind the device questions. The outermost DiskReadCache on a thread registers itself in
 * tCurrentDiskCache; the functions ask Current() on each call and work without a cache when there
 * is none. QueryDeviceSize gets its descriptor from HeldDevice, which falls back on OpenDevice,
 * and each of the three looks in its own part of the cache first. Running out of memory for an
 * entry costs only a repeated question.
 */
#include "storage/internal/disk_io.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <new>
#include <sys/ioctl.h>
#include <utility>

#include "core/internal/fd.h"
#include "core/internal/mount_table.h"
#include "core/internal/shared_folder.h"

namespace ylib::disk {

namespace {

thread_local DiskReadCache *tCurrentDiskCache = nullptr;

// Adds the name to one of the cache's sets; one that cannot be kept is
// asked again next time.
void Keep(std::set<std::string, std::less<>> &names, const char *name)
{
    try {
        names.emplace(name);
    } catch (const std::bad_alloc &) {
    }
}

} // namespace

DiskReadCache::DiskReadCache() : mounts_(fs::MountTableSnapshot::Current())
{
    // A nested cache leaves inCharge_ false, so its destructor does not clear the outer one's
    // registration.
    if (tCurrentDiskCache != nullptr)
        return;
    tCurrentDiskCache = this;
    inCharge_ = true;
}

// The null test matters: with no snapshot at construction and none now, the two pointers would
// compare equal.
bool DiskReadCache::UnderItsSnapshot() const
{
    // That snapshot was made before this cache, so it outlives it: while it
    // is in charge, no other one is.
    return mounts_ != nullptr && mounts_ == fs::MountTableSnapshot::Current();
}

DiskReadCache::~DiskReadCache()
{
    if (inCharge_)
        tCurrentDiskCache = nullptr;
}

DiskReadCache *DiskReadCache::Current()
{
    return tCurrentDiskCache;
}

UniqueFd OpenDevice(const char *szDevPath)
{
    DiskReadCache *cache = DiskReadCache::Current();
    if (cache != nullptr && cache->missingDevices.contains(std::string_view(szDevPath))) {
        errno = ENOENT;
        return UniqueFd();
    }
    UniqueFd fd(::open(szDevPath, O_RDONLY | O_CLOEXEC));
    // Only ENOENT is remembered. A device that fails in another way, such as for lack of
    // permission, is tried again next time.
    if (!fd.Valid() && errno == ENOENT && cache != nullptr) {
        Keep(cache->missingDevices, szDevPath);
        // Keep allocates memory and may change errno, which the caller reads to learn why the open
        // failed.
        errno = ENOENT;
    }
    return fd;
}

// A descriptor found in or moved into the cache belongs to the cache, and the caller must not
// close it. Otherwise it stays in own, which then has to live as long as the returned number is
// used.
int HeldDevice(const char *szDevPath, UniqueFd &own)
{
    DiskReadCache *cache = DiskReadCache::Current();
    if (cache != nullptr) {
        const auto held = cache->heldDevices.find(std::string_view(szDevPath));
        if (held != cache->heldDevices.end())
            return held->second.Get();
    }
    own = OpenDevice(szDevPath);
    if (!own.Valid())
        return -1;
    // The number is taken from what KeepAnswer returns, because own has been moved from once the
    // cache holds the descriptor.
    return KeepAnswer(cache != nullptr ? &cache->heldDevices : nullptr, szDevPath, own).Get();
}

bool DeviceOpens(const char *szDevPath)
{
    UniqueFd own;
    return HeldDevice(szDevPath, own) >= 0;
}

bool KnownMissingFile(const char *path)
{
    DiskReadCache *cache = DiskReadCache::Current();
    if (cache == nullptr || !cache->missingFiles.contains(std::string_view(path)))
        return false;
    errno = ENOENT;
    return true;
}

void NoteMissingFile(const char *path)
{
    if (DiskReadCache *cache = DiskReadCache::Current()) {
        // OpenOwnFile returns right after this call, and its caller should still see the errno of
        // the failed open.
        const int saved = errno;
        Keep(cache->missingFiles, path);
        errno = saved;
    }
}

UniqueFd OpenOwnFile(const char *path, int flags)
{
    if (KnownMissingFile(path))
        return UniqueFd();
    UniqueFd fd = shared::OpenOwn(path, flags);
    if (!fd.Valid() && errno == ENOENT)
        NoteMissingFile(path);
    return fd;
}

DeviceSize QueryDeviceSize(const char *szDevPath)
{
    DeviceSize result;
    DiskReadCache *cache = DiskReadCache::Current();
    if (cache != nullptr) {
        const auto known = cache->sizes.find(std::string_view(szDevPath));
        if (known != cache->sizes.end()) {
            result.step = DeviceSize::kOk;
            result.bytes = known->second;
            return result;
        }
    }
    UniqueFd own;
    const int fd = HeldDevice(szDevPath, own);
    // The step needs no setting here: a DeviceSize starts out as kOpenFailed.
    if (fd < 0) {
        result.error = errno;
        return result;
    }
    uint64_t bytes = 0;
    if (::ioctl(fd, BLKGETSIZE64, &bytes) != 0) {
        result.step = DeviceSize::kQueryFailed;
        result.error = errno;
        return result;
    }
    result.step = DeviceSize::kOk;
    result.bytes = bytes;
    NoteDeviceSize(szDevPath, bytes);
    return result;
}

void NoteDeviceSize(const char *szDevPath, unsigned long long bytes)
{
    DiskReadCache *cache = DiskReadCache::Current();
    if (cache == nullptr)
        return;
    try {
        // emplace leaves an existing entry alone, so the first size noted for a device stays.
        cache->sizes.emplace(szDevPath, bytes);
    } catch (const std::bad_alloc &) {
        // Not kept: the next question asks the device again.
    }
}

std::optional<std::string> FirstLine(std::FILE *fp, std::size_t maxChars)
{
    // One more than maxChars, for the NUL that fgets adds: a limit of 7 takes a buffer of 8.
    std::string line(maxChars + 1, '\0');
    if (std::fgets(line.data(), static_cast<int>(line.size()), fp) == nullptr)
        return std::nullopt;
    // Drops the unused rest of the buffer, which would otherwise count as part of the string.
    line.resize(std::char_traits<char>::length(line.c_str()));
    return line;
}

std::optional<std::string> FirstLine(int fd, std::size_t maxChars)
{
    std::string line(maxChars, '\0');
    std::size_t done = 0;
    while (done < maxChars) {
        // A short read need not be the end, so the loop goes on until a newline, the end or the
        // limit. Reading at offset done leaves the descriptor's shared offset where it was.
        ssize_t got = ::pread(fd, line.data() + done, maxChars - done, static_cast<off_t>(done));
        if (got < 0 && errno == ESPIPE) // a pipe has no start to read from
            got = ::read(fd, line.data() + done, maxChars - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return std::nullopt;
        if (got == 0)
            break;
        const void *newline = std::memchr(line.data() + done, '\n', static_cast<std::size_t>(got));
        done += static_cast<std::size_t>(got);
        if (newline != nullptr) {
            // Counted from the start of the line with the newline included: if "42\nab" arrives in
            // one read, the newline is at index 2 and done becomes 3.
            done = static_cast<std::size_t>(static_cast<const char *>(newline) - line.data()) + 1;
            break;
        }
    }
    // A limit of 0 gives an empty line, as the stream version does; with a larger limit, reading
    // no bytes means there is no line.
    if (done == 0 && maxChars > 0)
        return std::nullopt;
    // As the stream reader hands it over: the text up to its first NUL.
    line.resize(done);
    line.resize(std::char_traits<char>::length(line.c_str()));
    return line;
}

std::optional<std::string> FirstLine(const std::string &path, std::size_t maxChars)
{
    const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.Valid())
        return std::nullopt;
    return FirstLine(fd.Get(), maxChars);
}

// The result is a view into path and must not outlive its text. A path that ends in a slash gives
// an empty name.
std::string_view BaseName(std::string_view path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string DevicePathOf(std::string_view nameOrPath)
{
    // substr shortens its count for a text under five characters, so that needs no length test.
    if (nameOrPath.substr(0, 5) == "/dev/")
        return std::string(nameOrPath);
    return "/dev/" + std::string(nameOrPath);
}

bool FormatInto(char *buf, std::size_t size, const char *format, ...)
{
    if (buf == nullptr || size == 0)
        return false;
    va_list ap;
    va_start(ap, format);
    const int n = std::vsnprintf(buf, size, format, ap);
    va_end(ap);
    // vsnprintf returns the full length without the NUL, so n equal to size already means a lost
    // character: "/dev/sda" needs 9 bytes, not 8. The cut text is emptied so that it cannot pass
    // for another device's name.
    if (n < 0 || static_cast<std::size_t>(n) >= size) {
        buf[0] = '\0';
        return false;
    }
    return true;
}

} // namespace ylib::disk
