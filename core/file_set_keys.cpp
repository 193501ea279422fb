/*
 * Updates several keys of a file in one pass: lines are replaced or removed as the two hashes ask,
 * and the rest are copied. The helper call settles each line and takes used keys out of pshSet, so
 * what is left there at the end is appended, and the caller's hash is changed by the call. A
 * missing file is treated as one without lines.
 */
#include <cerrno>
#include <string>
#include <unistd.h>

#include "core/internal/conf_line.h"
#include "core/internal/conf_result.h"
#include "core/internal/log.h"
#include "ylib_file.h"

extern "C" int YLIBCFileSetKeys(const char *szFile, YLIBSZHASH *pshSet, YLIBSZHASH *pshRemove,
                                const char *szFormat)
{
    if (szFile == nullptr || pshSet == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    const char *format = szFormat != nullptr ? szFormat : YLIB_FILE_DEFAULT_FORMAT;
    // Checked before the file is opened, so an unusable pair or format changes nothing.
    if (!ylib::conf::HashWritable(pshSet, true) || !ylib::conf::KeyLineFormatUsable(format)) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    ylib::conf::Source src;
    int rc = ylib::conf::OpenSource(szFile, "r", src);
    if (rc != 0 && src.openErrno != ENOENT)
        return ylib::conf::Fail(rc);
    // A missing file is made through the same temporary file, linked into
    // place whole (0644, this process's user and group).
    long count = 0;
    auto pass = [&](FILE *out) {
        bool lastLacksNewline = false;
        if (src.fp) {
            ylib::conf::LineReader lines(src.fp.Get());
            while (lines.Next()) {
                // Below zero the error code is set already, above zero the line is dealt with and
                // must not be copied, and zero keeps it as it is.
                const int handled =
                    YLIBILineKeyMoveHash2File(out, lines.CStr(), pshSet, pshRemove, format);
                if (handled < 0) {
                    YLOG_ERR("YLIBILineKeyMoveHash2File() failed! szBuf=%s, szFormat=%s",
                             lines.CStr(), format);
                    return ylib::conf::kCodeAlreadySet;
                }
                if (handled > 0) {
                    ++count;
                    // Only a file's last line can lack its newline, so a line removed here leaves
                    // an output that ends in one.
                    lastLacksNewline = false;
                    continue;
                }
                if (!ylib::WriteAll(out, lines.Bytes()))
                    return YLIB_ERR_WRITE;
                lastLacksNewline = lines.LastLacksNewline();
            }
            if (lines.Failed())
                return YLIB_ERR_WRITE;
        }
        // The keys not found in the file go at its end, in bucket order.
        std::string line;
        for (int i = 0; i < pshSet->nBucket; ++i) {
            const YLIBSZHASH_BUCKET &b = pshSet->bucket[i];
            if (b.key == nullptr || b.key[0] == '\0')
                continue;
            ylib::conf::FormatKeyLine(format, b.key, b.value, line);
            if (lastLacksNewline && !ylib::WriteAll(out, "\n"))
                return YLIB_ERR_WRITE;
            lastLacksNewline = false;
            if (!ylib::WriteAll(out, line))
                return YLIB_ERR_WRITE;
            // Handled lines and appended keys both count: two lines and one key left over give 3.
            ++count;
        }
        return 0;
    };
    rc = ylib::conf::RewriteFrom(szFile, src.fp ? &src.st : nullptr, pass);
    return ylib::conf::Outcome(rc, static_cast<int>(count));
}
