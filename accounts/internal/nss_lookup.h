// The reentrant name-service calls with a buffer that grows: a call that
// answers ERANGE is made again with twice the room, up to a limit.
#pragma once

#include <cerrno>
#include <cstddef>
#include <new>
#include <string_view>
#include <vector>

namespace zelk::nss {

enum class Grown {
    Answered,  // the call gave its answer (found or not: see the error)
    TooLarge,  // the next size would pass the limit
    NoMemory,
};

// call(data, size) returns the call's error number (0, ERANGE, ...) and
// leaves it in *pErr.
template <typename Call>
Grown CallGrowing(std::vector<char> &buf, std::size_t initial, std::size_t limit, int *pErr,
                  Call &&call)
{
    for (std::size_t cb = initial;; cb *= 2) {
        if (cb > limit)
            return Grown::TooLarge;
        try {
            buf.resize(cb);
        } catch (const std::bad_alloc &) {
            return Grown::NoMemory;
        }
        *pErr = call(buf.data(), buf.size());
        if (*pErr != ERANGE)
            return Grown::Answered;
    }
}

// Logs "<call> failed. [<subject>]. Too many buffer needed." for a buffer
// that would pass its limit.
void LogTooLarge(const char *call, std::string_view subject);

// Answered, or false with 0x0200 (TooLarge logged as above).
bool AnsweredOrFail(Grown grown, const char *call, std::string_view subject);

// The limits the look-ups of users and groups give up at.
inline constexpr std::size_t kUserBufferStart = 4096;
inline constexpr std::size_t kGroupBufferStart = 65536;
inline constexpr std::size_t kBufferLimit = 0x10000000;

}  // namespace zelk::nss
