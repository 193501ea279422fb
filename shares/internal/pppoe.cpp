/*
 * Checks user names and passwords and converts them to and from an escaped text form. UserSafe and
 * PasswordSafe decide what is acceptable; EscapeUser and AppendQuotedPassword do not check their
 * input, while UnescapeUser and SecretField undo them.
 */
#include "shares/internal/pppoe.h"

#include <cstring>

namespace ylib::pppoe {

bool UserSafe(std::string_view user)
{
    for (char c : user) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || std::strchr("@._-+#%:/", c) != nullptr;
        // strchr also finds the terminating NUL of its list, so a NUL byte has to be refused
        // separately.
        if (!ok || c == '\0')
            return false;
    }
    return true;
}

bool PasswordSafe(std::string_view password)
{
    if (!password.empty() && password.front() == '@')
        return false;
    // The explicit length 3 keeps the NUL in the set; without it the view would end before it.
    return password.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

std::string EscapeUser(std::string_view user)
{
    std::string out;
    for (char c : user) {
        if (c == '#')
            out += '\\';
        out += c;
    }
    return out;
}

// Drops a backslash only directly before "#": "a\#b" becomes "a#b", other backslashes stay.
std::string UnescapeUser(std::string_view escaped)
{
    std::string out;
    for (size_t i = 0; i < escaped.size(); ++i) {
        if (escaped[i] == '\\' && i + 1 < escaped.size() && escaped[i + 1] == '#')
            continue;
        out += escaped[i];
    }
    return out;
}

void AppendQuotedPassword(std::string &out, std::string_view password)
{
    // Room for the worst case first, so no partial copy is left behind in
    // a freed block when the string grows.
    out.reserve(out.size() + 2 * password.size() + 3);
    out += '"';
    for (char c : password) {
        if (c == '\\' || c == '"')
            out += '\\';
        out += c;
    }
    out += '"';
}

std::string_view Trim(std::string_view text)
{
    const size_t start = text.find_first_not_of(" \t\r\n");
    if (start == std::string_view::npos)
        return {};
    const size_t end = text.find_last_not_of(" \t\r\n");
    return text.substr(start, end - start + 1);
}

// An unquoted field is returned trimmed, backslashes untouched. A quoted one ends at the first
// unescaped quote, or at the end of the field if none follows.
std::string SecretField(std::string_view field)
{
    field = Trim(field);
    if (field.empty() || field.front() != '"')
        return std::string(field);
    std::string out;
    for (size_t i = 1; i < field.size(); ++i) {
        const char c = field[i];
        if (c == '"')
            break;
        if (c == '\\' && i + 1 < field.size())
            out += field[++i];
        else
            out += c;
    }
    return out;
}

} // namespace ylib::pppoe
