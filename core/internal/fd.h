// Owners of an open descriptor and of an open stream: each closes what it
// holds on every path unless the holder closes it first and looks at the
// result (a close can be where a write fails).
#pragma once

#include <cstdio>
#include <unistd.h>
#include <utility>

namespace ylib {

class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    ~UniqueFd() { Reset(); }
    UniqueFd(UniqueFd &&other) noexcept : fd_(other.Release()) {}
    UniqueFd &operator=(UniqueFd &&other) noexcept
    {
        if (this != &other)
            Reset(other.Release());
        return *this;
    }
    UniqueFd(const UniqueFd &) = delete;
    UniqueFd &operator=(const UniqueFd &) = delete;

    int Get() const { return fd_; }
    bool Valid() const { return fd_ >= 0; }
    int Release() { return std::exchange(fd_, -1); }
    void Reset(int fd = -1)
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = fd;
    }
    // Closes now; false when close() failed.
    bool Close() { return fd_ < 0 || ::close(Release()) == 0; }

private:
    int fd_ = -1;
};

class UniqueFile {
public:
    UniqueFile() = default;
    explicit UniqueFile(FILE *fp) : fp_(fp) {}
    ~UniqueFile() { Reset(); }
    UniqueFile(UniqueFile &&other) noexcept : fp_(other.Release()) {}
    UniqueFile &operator=(UniqueFile &&other) noexcept
    {
        if (this != &other)
            Reset(other.Release());
        return *this;
    }
    UniqueFile(const UniqueFile &) = delete;
    UniqueFile &operator=(const UniqueFile &) = delete;

    FILE *Get() const { return fp_; }
    explicit operator bool() const { return fp_ != nullptr; }
    FILE *Release() { return std::exchange(fp_, nullptr); }
    void Reset(FILE *fp = nullptr)
    {
        if (fp_ != nullptr)
            std::fclose(fp_);
        fp_ = fp;
    }
    // Closes now; false when fclose() failed (a buffered write failed).
    bool Close() { return fp_ == nullptr || std::fclose(Release()) == 0; }

private:
    FILE *fp_ = nullptr;
};

}  // namespace ylib
