/*
 * Sets one key to a value in a file, by replacing its line or adding one. The new line is checked
 * and formatted before the file is opened, so text that cannot be written fails first. A missing
 * file goes to CreateMissing. An existing one is copied through Rewrite, where the first line of
 * the key takes the new value, later ones are dropped and a key not met is appended.
 */
#include <cerrno>
#include <string>

#include "core/internal/conf_line.h"
#include "core/internal/conf_result.h"
#include "core/internal/log.h"
#include "ylib_file.h"

using ylib::conf::KeyLine;

extern "C" int YLIBCFileSetKeyValue(const char *szFile, const char *szKey, const char *szValue,
                                    const char *szFormat)
{
    if (szFile == nullptr || szKey == nullptr || szValue == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    const char *format = szFormat != nullptr ? szFormat : YLIB_FILE_DEFAULT_FORMAT;
    std::string newLine;
    if (!ylib::conf::KeyWritable(szKey) || !ylib::conf::ValueWritable(szValue) ||
        !ylib::conf::FormatKeyLine(format, szKey, szValue, newLine)) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    // A key line of its own only for a key that is found again: any other
    // would be added anew by every call (it can still replace a line the
    // readers give as that key).
    const bool appendable = ylib::conf::KeyReadsBack(szKey, false);
    ylib::conf::Source src;
    int rc = ylib::conf::OpenSource(szFile, "r", src);
    // With no file there is no line to replace, so a key that would not read back is refused
    // before anything is created.
    if (rc != 0 && src.openErrno == ENOENT && !appendable)
        return ylib::conf::Fail(YLIB_ERR_BAD_PARAM);
    if (rc != 0)
        return ylib::conf::CreateMissing(szFile, src, rc, newLine);
    const std::string_view key(szKey);
    rc = ylib::conf::Rewrite(szFile, src.st, [&](FILE *out) {
        ylib::conf::LineReader lines(src.fp.Get());
        ylib::conf::TrackedOut to(out);
        std::string scratch;
        std::string replaced;
        bool done = false;
        // Lines passed over for lacking the key's text come back from Skipped(). They have to be
        // written before the current line, and once more after the loop, or they would be lost or
        // out of order.
        while (lines.NextContaining(key)) {
            if (!to.Write(lines.Skipped()))
                return YLIB_ERR_WRITE;
            KeyLine kl;
            if (!ylib::conf::KeyMatches(lines.Text(), key, scratch, &kl)) {
                if (!to.Write(lines.Bytes()))
                    return YLIB_ERR_WRITE;
                continue;
            }
            if (done)
                continue;  // later lines of the key go
            // The key keeps its spelling in the file, blanks included.
            std::string_view asWritten = lines.Text().substr(0, kl.fieldEnd);
            // Where the key field runs up to the line end, a line break left in it would split the
            // new line in two.
            while (!asWritten.empty() && (asWritten.back() == '\n' || asWritten.back() == '\r'))
                asWritten.remove_suffix(1);
            ylib::conf::FormatKeyLine(format, asWritten, szValue, replaced);
            if (!to.Write(replaced))
                return YLIB_ERR_WRITE;
            done = true;
        }
        if (lines.Failed())
            return YLIB_ERR_WRITE;
        if (!to.Write(lines.Skipped()))
            return YLIB_ERR_WRITE;
        if (!done && !appendable)
            return YLIB_ERR_BAD_PARAM;
        // A file ending in "a=1" without a newline gets one first, or the new line would run on as
        // "a=1b=2".
        if (!done && ((to.LacksNewline() && !to.Write("\n")) || !to.Write(newLine)))
            return YLIB_ERR_WRITE;
        return 0;
    });
    return ylib::conf::Outcome(rc, 1);
}
