// Rewriting a text file line by line in the old one's place: each line, its
// newline included, becomes what the edit gives back (an empty view drops
// it), and the new file takes the old one's owner, mode and name through
// AtomicFile (file and folder synced). The old file stays as it was on
// every failure.
#pragma once

#include <functional>
#include <string_view>

namespace ylib {

struct LineRewrite {
    // Where the rewrite stopped: done, opening or reading the old file,
    // making or writing the new one, or putting it in place.
    enum class Stop { kDone, kOpen, kTemp, kWrite, kRead, kCommit };
    Stop stop = Stop::kDone;
    int code = 0;   // kCommit: AtomicFile::Commit's code
    int error = 0;  // errno where it stopped, for the caller's log line
    bool Done() const { return stop == Stop::kDone; }
};

// The view the edit returns must live until the edit is called again.
LineRewrite RewriteLines(const char *path,
                         const std::function<std::string_view(std::string_view line)> &edit);

}  // namespace ylib
