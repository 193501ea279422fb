/*
 * Replaces one text by another throughout a file and counts the replacements for the result. Lines
 * are read one at a time, rebuilt in changed and written to the output that Rewrite supplies, so a
 * match never runs across a line end.
 */
#include <string>

#include "core/internal/conf_line.h"
#include "core/internal/conf_result.h"
#include "core/internal/log.h"
#include "ylib_file.h"

extern "C" int YLIBCFileReplaceSubStr(const char *szFile, const char *szOld, const char *szNew)
{
    // An empty szOld would be found again at the same place forever, since from would not advance.
    if (szFile == nullptr || szOld == nullptr || szNew == nullptr || szOld[0] == '\0' ||
        !ylib::conf::ValueWritable(szOld) || !ylib::conf::ValueWritable(szNew)) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    ylib::conf::Source src;
    int rc = ylib::conf::OpenSource(szFile, "r", src);
    if (rc != 0)
        return ylib::conf::Fail(rc);
    const std::string_view oldText(szOld);
    const std::string_view newText(szNew);
    long count = 0;
    rc = ylib::conf::Rewrite(szFile, src.st, [&](FILE *out) {
        ylib::conf::LineReader lines(src.fp.Get());
        std::string changed;
        while (lines.Next()) {
            const std::string_view line = lines.Bytes();
            changed.clear();
            std::size_t from = 0;
            // The search goes on behind the replaced text and never looks at newText: "aa" to "b"
            // turns "aaa" into "ba" with a count of 1.
            for (std::size_t at; (at = line.find(oldText, from)) != std::string_view::npos;
                 from = at + oldText.size()) {
                changed.append(line.substr(from, at - from)).append(newText);
                ++count;
            }
            changed.append(line.substr(from));
            if (!ylib::WriteAll(out, changed))
                return YLIB_ERR_WRITE;
        }
        if (lines.Failed())
            return YLIB_ERR_READ;
        return count == 0 ? ylib::conf::kNothingChanged : 0;
    });
    return ylib::conf::Outcome(rc, static_cast<int>(count));
}
