// A zero-filled heap buffer for a password, a hash or a key (or a form of one
// that the built-in key turns back into it): wiped before it is freed, so no
// secret is left in freed heap bytes, which the database library writes
// uncleared into its table files with every page.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
#include <span>
#include <iterator>
#include <string>
#include <type_traits>

namespace ylib {

// Wipes the bytes of what held a secret: a string, a vector or an array of
// plain values. Only its size is wiped; a string or a vector frees its
// buffer afterwards.
template <typename Bytes>
void Wipe(Bytes &bytes) noexcept
{
    using Value = std::remove_reference_t<decltype(*std::data(bytes))>;
    static_assert(std::is_trivially_copyable_v<Value> && !std::is_const_v<Value>,
                  "only plain values are wiped");
    if (std::size(bytes) != 0)
        explicit_bzero(std::data(bytes), std::size(bytes) * sizeof(Value));
}

inline void WipeString(std::string &s) noexcept { Wipe(s); }

// Wipes what held a secret when it goes out of scope: declared after it.
template <typename Bytes>
class Wiper {
public:
    explicit Wiper(Bytes &bytes) : bytes_(bytes) {}
    ~Wiper() { Wipe(bytes_); }
    Wiper(const Wiper &) = delete;
    Wiper &operator=(const Wiper &) = delete;

private:
    Bytes &bytes_;
};

using StringWiper = Wiper<std::string>;

class SecretBuffer {
public:
    // Invalid (Get() null) when the memory cannot be had.
    explicit SecretBuffer(std::size_t size)
        : data_(new (std::nothrow) char[size]()), size_(data_ ? size : 0)
    {
    }
    ~SecretBuffer()
    {
        std::span<char> bytes(data_.get(), size_);
        Wipe(bytes);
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

}  // namespace ylib
