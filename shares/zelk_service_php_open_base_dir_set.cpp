/*
 * Adds a folder to PHP's open_basedir setting or takes it out. The current value is read, edited
 * as text by Added or Removed, and written back under the same key. Adding drops a ";" comment
 * from the value, while removing keeps it.
 */
#include <string>
#include <string_view>
#include <vector>

#include "core/internal/log.h"
#include "ylib_file.h"
#include "zelk_service.h"

namespace {

constexpr std::string_view kBaseDirBlanks = " \t\r\n";

std::string_view BaseDirTrim(std::string_view s)
{
    const std::size_t b = s.find_first_not_of(kBaseDirBlanks);
    if (b == std::string_view::npos)
        return {};
    return s.substr(b, s.find_last_not_of(kBaseDirBlanks) - b + 1);
}

// The new folder goes to the front: "/a:/b ; note" with "/c" gives "/c:/a:/b". A value that is
// blank or only a comment gives the folder alone, without a stray ":".
std::string Added(std::string_view value, std::string_view folder)
{
    value = BaseDirTrim(value.substr(0, value.find(';')));
    if (value.empty())
        return std::string(folder);
    // The text test is deliberately loose: a folder whose name holds the
    // new one's text already opens it.
    if (value.find(folder) != std::string_view::npos)
        return std::string(value);
    return std::string(folder) + ":" + std::string(value);
}

// Removes the first item equal to the folder. Items are what lies between
// the ":"; the last one is compared up to a ";" comment, which stays.
std::string Removed(std::string_view value, std::string_view folder)
{
    std::string_view comment;
    std::string_view items = value;
    if (const std::size_t semi = value.find(';'); semi != std::string_view::npos) {
        items = value.substr(0, semi);
        comment = value.substr(semi);
    }
    std::vector<std::string_view> parts;
    // An empty value still gives one empty part, so parts is never empty and a last item always
    // exists. The views point into value, which must stay unchanged until the result is joined.
    for (std::size_t start = 0;;) {
        const std::size_t colon = items.find(':', start);
        parts.push_back(items.substr(start, colon - start));
        if (colon == std::string_view::npos)
            break;
        start = colon + 1;
    }
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const bool last = i + 1 == parts.size();
        // Only the last item can have blanks before the comment or the line's end, and only it is
        // trimmed; the others must match exactly, blanks included.
        const std::string_view item = last ? BaseDirTrim(parts[i]) : parts[i];
        if (item != folder)
            continue;
        // Blanks between the last item and its comment stay with the comment.
        std::string_view tail;
        // Taking "/b" from "/a:/b ;x" saves the blank after "/b" as the tail, which gives "/a ;x".
        // It must be read before the erase, which removes this part.
        if (last)
            tail = parts[i].substr(parts[i].find_last_not_of(kBaseDirBlanks) + 1);
        parts.erase(parts.begin() + static_cast<std::ptrdiff_t>(i));
        std::string out;
        for (std::size_t j = 0; j < parts.size(); ++j) {
            if (j > 0)
                out += ':';
            out += parts[j];
        }
        // When neither items nor a comment remain, the tail is dropped too, so "/b " without "/b"
        // becomes an empty value rather than a blank.
        if (!out.empty() || !comment.empty())
            out += tail;
        out += comment;
        // Only the first match goes; a folder listed twice stays once.
        return out;
    }
    return std::string(value);
}

}  // namespace

int ZELKServicePHPOpenBaseDirSet(const char *szFolder, int blAdd)
{
    if (szFolder == nullptr || *szFolder == '\0') {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    char value[4096] = "";
    std::string next;
    // A result of zero or less counts as having no old value: adding then writes the folder alone,
    // and removing writes an empty value. Neither ends the call.
    if (YLIBCFileGetKeyValue(ZELK_PHP_USER_SETTING_INI, "open_basedir", value, sizeof value,
                             0) <= 0) {
        YLOG_ERR("YLIBCFileGetKeyValue() failed!! szFile=[%s], szKey=[%s], zelkerr=[0x%04X "
                 "%s:%d]",
                 ZELK_PHP_USER_SETTING_INI, "open_basedir", YLIBCErrorGetCode(),
                 YLIBCErrorGetFile(), YLIBCErrorGetLine());
        next = blAdd ? szFolder : "";
    } else {
        next = blAdd ? Added(value, szFolder) : Removed(value, szFolder);
    }
    if (YLIBCFileSetKeyValue(ZELK_PHP_USER_SETTING_INI, "open_basedir", next.c_str(),
                             "%s= %s\n") < 0) {
        YLOG_ERR("Failed to set php configuration: [%s], zelkerr=[0x%04X %s:%d]",
                 "open_basedir", YLIBCErrorGetCode(), YLIBCErrorGetFile(),
                 YLIBCErrorGetLine());
        return -1;
    }
    return 0;
}
