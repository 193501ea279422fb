// The plain way to read a file and to replace one durably, for the
// baselines that do in this process what the code does: read in blocks of
// 64 KiB; written into a temporary file beside it, synced, renamed over it,
// and the folder synced.
#pragma once

#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace bench_io {

inline bool ReadWhole(const std::string &file, std::string &text)
{
    const int in = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    text.clear();
    char buf[65536];
    ssize_t n = 0;
    while ((n = read(in, buf, sizeof buf)) > 0)
        text.append(buf, static_cast<size_t>(n));
    close(in);
    return n == 0;
}

inline bool WriteThroughTemp(const std::string &file, const std::string &bytes)
{
    std::string tmp = file + ".XXXXXX";
    const int out = mkstemp(tmp.data());
    if (out < 0)
        return false;
    bool ok = write(out, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) &&
              fsync(out) == 0;
    ok = close(out) == 0 && ok;
    if (!ok || rename(tmp.c_str(), file.c_str()) != 0) {
        unlink(tmp.c_str());
        return false;
    }
    const std::size_t slash = file.rfind('/');
    const std::string folder = slash == 0 ? "/" : file.substr(0, slash);
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ok = fd >= 0 && fsync(fd) == 0;
    if (fd >= 0)
        close(fd);
    return ok;
}

// The file read and written again whole through a temporary file.
inline bool CopyThroughTemp(const std::string &file)
{
    std::string text;
    return ReadWhole(file, text) && WriteThroughTemp(file, text);
}

} // namespace bench_io
