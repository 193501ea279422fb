// A zero-filled heap buffer for a password, a hash or a key (or a form of one
// that the built-in key turns back into it): wiped before it is freed, so no
// secret is left in freed heap bytes, which the database library writes
// uncleared into its table files with every page.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
#include <string>

namespace ylib {

class SecretBuffer {
public:
    // Invalid (Get() null) when the memory cannot be had.
    explicit SecretBuffer(std::size_t size)
        : data_(new (std::nothrow) char[size]()), size_(data_ ? size : 0)
    {
    }
    ~SecretBuffer()
    {
        if (data_)
            explicit_bzero(data_.get(), size_);
    }
    SecretBuffer(const SecretBuffer &) = delete;
    SecretBuffer &operator=(const SecretBuffer &) = delete;

    char *Get() const { return data_.get(); }
    std::size_t Size() const { return size_; }
    explicit operator bool() const { return data_ != nullptr; }

private:
    std::unique_ptr<char[]> data_;
    std::size_t size_;
};

// Wipes the characters of a string that held a secret; the string frees its
// buffer afterwards.
inline void WipeString(std::string &s) noexcept
{
    if (!s.empty())
        explicit_bzero(s.data(), s.size());
}

// Wipes a string when it goes out of scope: declared after the string.
class StringWiper {
public:
    explicit StringWiper(std::string &s) : s_(s) {}
    ~StringWiper() { WipeString(s_); }
    StringWiper(const StringWiper &) = delete;
    StringWiper &operator=(const StringWiper &) = delete;

private:
    std::string &s_;
};

}  // namespace ylib
