/*
 * Replaces the one line of a file that matches a pattern, or drops it when no text is given. The
 * file is opened and searched first, then copied line by line into a rewrite where only the found
 * line differs. When the open fails for any other reason than a drop from an absent file,
 * CreateMissing gets the error and the new line and decides the result.
 */
#include <cerrno>
#include <string>

#include "core/internal/conf_line.h"
#include "core/internal/conf_result.h"
#include "core/internal/log.h"
#include "ylib_file.h"

extern "C" int YLIBCFileSetLine(const char *szFile, const char *szPattern, const char *szText,
                                int flags)
{
    if (szFile == nullptr || szPattern == nullptr || flags < 0 ||
        (szText != nullptr && !ylib::conf::ValueWritable(szText))) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    // A null szText leaves newLine empty, and WriteAll takes empty text as written, so the target
    // line vanishes. An empty szText gives "\n" instead and leaves a blank line.
    const std::string newLine = szText != nullptr ? std::string(szText) + "\n" : std::string();
    ylib::conf::Source src;
    int rc = ylib::conf::OpenSource(szFile, "r", src);
    if (rc != 0) {
        // Dropping a line from a missing file: nothing to drop, nothing made.
        if (szText == nullptr && src.openErrno == ENOENT)
            return ylib::conf::Outcome(ylib::conf::kNothingChanged, 1);
        return ylib::conf::CreateMissing(szFile, src, rc, newLine);
    }
    long target = 0;
    rc = ylib::conf::FindMatchingLine(src, szPattern, flags, target);
    if (rc != 0)
        return ylib::conf::Outcome(rc, 1);
    rc = ylib::conf::Rewrite(szFile, src.st, [&](FILE *out) {
        ylib::conf::LineReader lines(src.fp.Get());
        for (long i = 0; lines.Next(); ++i) {
            if (!ylib::WriteAll(out, i == target ? std::string_view(newLine) : lines.Bytes()))
                return YLIB_ERR_WRITE;
        }
        // A loop ended by a read error must not pass for the end of the file, or the rewrite would
        // lose the remaining lines.
        return lines.Failed() ? YLIB_ERR_READ : 0;
    });
    return ylib::conf::Outcome(rc, 1);
}
