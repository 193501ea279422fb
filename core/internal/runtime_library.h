// A run-time library for as long as its owner lives: opened with the flags
// the caller names, its symbols looked up with the loader's error state
// cleared before and read after, closed when the object goes. The loader's
// own text of the last failure is kept for the caller's log line.
#pragma once

#include <string>
#include <utility>

namespace ylib {

class RuntimeLibrary {
public:
    RuntimeLibrary() = default;
    // Takes over a handle opened before (nullptr: none).
    explicit RuntimeLibrary(void *handle) : handle_(handle) {}
    ~RuntimeLibrary() { Close(); }
    RuntimeLibrary(RuntimeLibrary &&other) noexcept
        : handle_(std::exchange(other.handle_, nullptr)), error_(std::move(other.error_))
    {
    }
    RuntimeLibrary &operator=(RuntimeLibrary &&other) noexcept
    {
        if (this != &other) {
            Close();
            handle_ = std::exchange(other.handle_, nullptr);
            error_ = std::move(other.error_);
        }
        return *this;
    }
    RuntimeLibrary(const RuntimeLibrary &) = delete;
    RuntimeLibrary &operator=(const RuntimeLibrary &) = delete;

    // dlopen(path, flags), closing what was open before. false with
    // Error() set when the library cannot be loaded.
    bool Open(const char *path, int flags);
    bool IsOpen() const { return handle_ != nullptr; }

    // The symbol's address. nullptr with Error() the loader's text when the
    // lookup failed; nullptr with Error() empty for a symbol whose value is
    // null.
    void *Symbol(const char *name);
    // The symbol as a pointer of the function type Fn.
    template <typename Fn> Fn Function(const char *name)
    {
        return reinterpret_cast<Fn>(Symbol(name));
    }

    // The loader's text of the last failure ("" when there was none).
    const std::string &Error() const { return error_; }
    // Error(), or fallback when the loader gave no text.
    const char *ErrorOr(const char *fallback) const
    {
        return error_.empty() ? fallback : error_.c_str();
    }

    void Close();
    // Hands the handle to a caller that keeps it beyond this object.
    void *Release() { return std::exchange(handle_, nullptr); }

private:
    void *handle_ = nullptr;
    std::string error_;
};

}  // namespace ylib
