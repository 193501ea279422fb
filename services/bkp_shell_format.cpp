#include <cstdarg>
#include <cstring>
#include <string>

#include "zelk_backup.h"

namespace {

// The line-control characters no command line may hold: inside or outside
// quotes they would end or bend the command.
bool ShellLineControl(char c) { return c >= '\a' && c <= '\r'; }

// Appends c when room is left for it and the final NUL.
bool ShellPut(std::string &out, std::size_t room, char c)
{
    if (out.size() + 1 >= room)
        return false;
    out.push_back(c);
    return true;
}

// The argument in double quotes, "\", "$", "`" and '"' escaped; an empty
// or absent one as "", so that it still stands as an argument.
bool ShellPutQuoted(std::string &out, std::size_t room, const char *arg)
{
    if (!ShellPut(out, room, '"'))
        return false;
    for (const char *p = arg == nullptr ? "" : arg; *p != '\0'; ++p) {
        if (ShellLineControl(*p))
            return false;
        if ((*p == '\\' || *p == '$' || *p == '`' || *p == '"') && !ShellPut(out, room, '\\'))
            return false;
        if (!ShellPut(out, room, *p))
            return false;
    }
    return ShellPut(out, room, '"');
}

}  // namespace

int ZELKBkpShellFormat(char *szBuf, int cbBuf, const char *szFormat, ...)
{
    if (szBuf == nullptr || szFormat == nullptr || cbBuf <= 0)
        return -1;
    std::memset(szBuf, 0, static_cast<std::size_t>(cbBuf));
    const std::size_t room = static_cast<std::size_t>(cbBuf);
    std::string out;
    bool ok = true;
    va_list ap;
    va_start(ap, szFormat);
    for (const char *p = szFormat; ok && *p != '\0'; ++p) {
        if (*p != '%') {
            // A command cut short would run as another command.
            ok = !ShellLineControl(*p) && ShellPut(out, room, *p);
            continue;
        }
        ++p;
        if (*p == '%')
            ok = ShellPut(out, room, '%');
        else if (*p == 's')
            ok = ShellPutQuoted(out, room, va_arg(ap, const char *));
        else
            ok = false;
    }
    va_end(ap);
    if (!ok)
        return -1;
    std::memcpy(szBuf, out.data(), out.size());
    return 0;
}
