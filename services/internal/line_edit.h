// Edits of one line of a line-oriented file (the crontab, the NTP daemon's
// configuration) where the line is chosen by a rule of the caller rather
// than by a substring: the line is found here, with no limit on its length,
// and then replaced or dropped by the core's line writer through a pattern
// that only that very line matches, so the writer's own checks (no CR or LF
// in the new text, the rewrite through a synced temporary file) hold.
#pragma once

#include <string>
#include <string_view>

#include "core/internal/conf_rewrite.h"

namespace ylib::lines {

// The first line (with its newline, when it has one) for which pick(text)
// holds, text without the newline: 1 with *found, 0 when none or the file is
// missing, -1 when the file cannot be read (error state set).
int FindFirstImpl(const char *file, bool (*pick)(std::string_view, const void *), const void *ctx,
                  std::string *found);

template <typename Pick>
int FindFirst(const char *file, Pick &&pick, std::string *found)
{
    using P = std::remove_reference_t<Pick>;
    return FindFirstImpl(
        file, [](std::string_view text, const void *ctx) { return (*static_cast<const P *>(ctx))(text); },
        &pick, found);
}

// Replaces the line found by FindFirst with text (nullptr: drops it) through
// YLIBCFileSetLine. Its result: 1, 0 with 0x2000 when the line is gone
// meanwhile, -1.
int SetFound(const char *file, const std::string &found, const char *text);

// Appends text as the file's last line through YLIBCFileAddLine (a missing
// file is made). 1; -1.
int Append(const char *file, const char *text);

// The line without its newline (and a CR before it).
std::string_view Text(std::string_view line);

} // namespace ylib::lines
