// The SMS interval classes' time-stamp files in /tmp. Anyone can plant a
// file or a link there, so a stamp goes through the shared-folder rule: a
// reader uses only root's own regular file that nobody else can write, a
// writer replaces anything else with a file of its own. The flock is taken
// once the file is known to be ours, before anything is read or emptied,
// and the interval check keeps one lock from reading the old time to
// writing the new one, so two senders in one interval cannot both pass.
#pragma once

#include <ctime>
#include <optional>

#include "core/internal/fd.h"

namespace ylib::sms {

class Stamp {
public:
    enum class Open { Read, Write };
    // Opens (Write: creates when missing or not ours, 0600) and locks the
    // stamp file; none with the error state set (0x0900) when it cannot be
    // had, or (0x0400) when it stays locked (151 tries 10 ms apart). opened
    // tells the two failures apart.
    static std::optional<Stamp> Take(const char *path, Open mode, bool &opened);

    // The stored time; none for an empty file. A text that is no number
    // reads as 0, as the decimal conversion of the stored line does.
    std::optional<time_t> Read() const;
    bool Write(time_t t) const;

    Stamp(Stamp &&) = default;
    ~Stamp();

private:
    explicit Stamp(UniqueFd fd) : fd_(std::move(fd)) {}
    UniqueFd fd_;
};

} // namespace ylib::sms
