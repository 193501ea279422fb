/*
 * Searches a stream line by line for a key and hands back its trimmed value; text in memory is
 * wrapped in a stream and takes the same path.
 */
#include "core/internal/key_value_read.h"

#include "core/internal/conf_line.h"
#include "core/internal/conf_rewrite.h"
#include "ylib_file.h"

namespace ylib::conf {

// value is written only on a match: it keeps its old content when the key is absent, and may hold
// an earlier match when the read fails.
KeyRead FindKeyValue(std::FILE *fp, std::string_view key, int flags, std::string &value)
{
    LineReader lines(fp);
    std::string scratch;
    bool found = false;
    while (lines.NextContaining(key)) {
        KeyLine kl;
        if (!KeyMatches(lines.Text(), key, scratch, &kl))
            continue;
        // An empty value does not undo an earlier match: with YLIB_FILE_KEY_LAST, "a=1" followed
        // by "a=" still gives 1.
        if (!kl.Value().empty()) {
            TrimInto(kl.Value(), value);
            found = true;
        }
        if (!(flags & YLIB_FILE_KEY_LAST))
            break;
    }
    // Not "absent": the text could not be read to its end.
    if (lines.Failed())
        return KeyRead::kReadFailed;
    return found ? KeyRead::kFound : KeyRead::kAbsent;
}

KeyRead FindKeyValueInText(std::string_view text, std::string_view key, int flags,
                           std::string &value)
{
    // fmemopen may refuse a size of 0, which would report an empty text as a read failure.
    if (text.empty())
        return KeyRead::kAbsent;
    // Read only: the stream never writes into the text.
    std::FILE *fp = fmemopen(const_cast<char *>(text.data()), text.size(), "r");
    if (fp == nullptr)
        return KeyRead::kReadFailed;
    const KeyRead got = FindKeyValue(fp, key, flags, value);
    std::fclose(fp);
    return got;
}

} // namespace ylib::conf
