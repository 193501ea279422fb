/*
 * Adds one line of text to a file, at a place chosen by the anchor and flags. Without an anchor
 * the line goes to the top, or with YLIB_FILE_INSERT_AFTER to the end in place. With an anchor it
 * goes before or after the matching line; this and the top case copy the file through Rewrite.
 */
#include <string>
#include <unistd.h>

#include "core/internal/conf_line.h"
#include "core/internal/conf_result.h"
#include "core/internal/log.h"
#include "ylib_file.h"

namespace {

// The appending branch: the line goes at the end of the file in place.
int AppendInPlace(ylib::conf::Source &src, const std::string &line)
{
    FILE *fp = src.fp.Get();
    const int fd = fileno(fp);
    // Preset to a newline so that an empty file gets no blank line first.
    char last = '\n';
    if (src.st.st_size > 0 && pread(fd, &last, 1, src.st.st_size - 1) != 1)
        return YLIB_ERR_READ;
    if (std::fseek(fp, 0, SEEK_END) != 0)
        return YLIB_ERR_WRITE;
    // The order matters: fsync covers only what fflush has handed to the kernel, and the close
    // comes last because fd belongs to the stream.
    if ((last != '\n' && !ylib::WriteAll(fp, "\n")) || !ylib::WriteAll(fp, line) ||
        std::fflush(fp) != 0 || fsync(fd) != 0 || !src.fp.Close())
        return YLIB_ERR_WRITE;
    return 0;
}

}  // namespace

extern "C" int YLIBCFileAddLine(const char *szFile, const char *szAnchor, const char *szText,
                                int flags)
{
    if (szFile == nullptr || szText == nullptr || flags < 0 || !ylib::conf::ValueWritable(szText)) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    const std::string newLine = std::string(szText) + "\n";
    ylib::conf::Source src;
    int rc = ylib::conf::OpenSource(szFile, "r+", src);
    if (rc != 0)
        return ylib::conf::CreateMissing(szFile, src, rc, newLine);
    long pos = 0;
    if (szAnchor == nullptr && (flags & YLIB_FILE_INSERT_AFTER)) {
        return ylib::conf::Outcome(AppendInPlace(src, newLine), 1);
    }
    if (szAnchor != nullptr) {
        rc = ylib::conf::FindMatchingLine(src, szAnchor, flags, pos);
        if (rc != 0)
            return ylib::conf::Outcome(rc, 1);
        // Positions count from 0 and the text is written before line pos. With three lines and the
        // anchor on the last, pos goes from 2 to 3, which the copy loop never reaches, so the text
        // is added after it.
        if (flags & YLIB_FILE_INSERT_AFTER)
            ++pos;
    }
    rc = ylib::conf::Rewrite(szFile, src.st, [&](FILE *out) {
        ylib::conf::LineReader lines(src.fp.Get());
        long i = 0;
        bool lastLacksNewline = false;
        for (; lines.Next(); ++i) {
            if ((i == pos && !ylib::WriteAll(out, newLine)) || !ylib::WriteAll(out, lines.Bytes()))
                return YLIB_ERR_WRITE;
            lastLacksNewline = lines.LastLacksNewline();
        }
        if (lines.Failed())
            return YLIB_ERR_READ;
        // Past the last line: appended, on a line of its own.
        if (pos >= i && ((lastLacksNewline && !ylib::WriteAll(out, "\n")) || !ylib::WriteAll(out, newLine)))
            return YLIB_ERR_WRITE;
        return 0;
    });
    return ylib::conf::Outcome(rc, 1);
}
