#include "services/internal/line_edit.h"

#include "core/internal/conf_result.h"
#include "ylib_file.h"

namespace ylib::lines {

std::string_view Text(std::string_view line)
{
    if (!line.empty() && line.back() == '\n')
        line.remove_suffix(1);
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    return line;
}

int FindFirstImpl(const char *file, bool (*pick)(std::string_view, const void *), const void *ctx,
                  std::string *found)
{
    conf::Source src;
    const int rc = conf::OpenSource(file, "r", src);
    if (rc != 0) {
        if (src.openErrno == ENOENT)
            return 0;
        return conf::Fail(rc);
    }
    conf::LineReader lines(src.fp.Get());
    while (lines.Next()) {
        const std::string_view bytes = lines.Bytes();
        if (pick(Text(bytes), ctx)) {
            found->assign(bytes);
            return 1;
        }
    }
    if (lines.Failed())
        return conf::Fail(YLIB_ERR_READ);
    return 0;
}

int SetFound(const char *file, const std::string &found, const char *text)
{
    // A NUL byte would cut the pattern short of the line.
    if (found.find('\0') != std::string::npos)
        return conf::Fail(YLIB_ERR_READ);
    // A line with its newline, matched at the start of a line, is matched
    // by that line alone. The last line may lack the newline: then it is the
    // last line that ends with its text.
    if (!found.empty() && found.back() == '\n')
        return YLIBCFileSetLine(file, found.c_str(), text, YLIB_FILE_MATCH_HEAD);
    return YLIBCFileSetLine(file, found.c_str(), text, YLIB_FILE_MATCH_TAIL | YLIB_FILE_MATCH_LAST);
}

int Append(const char *file, const char *text)
{
    return YLIBCFileAddLine(file, nullptr, text, YLIB_FILE_INSERT_AFTER);
}

} // namespace ylib::lines
