/*
 * Reads the PHP open_basedir setting and tests whether a folder is among its items, ignoring
 * blanks around each one.
 */
#include "updater/steps/internal/php_files.h"

#include <string_view>

#include "updater/steps/internal/step_log.h"
#include "ylib_error.h"
#include "ylib_file.h"

namespace updt::steps {

std::string TrimmedText(const std::string &text)
{
    constexpr std::string_view kEdge = " \t\r\n";
    const std::size_t b = text.find_first_not_of(kEdge);
    if (b == std::string::npos)
        return {};
    // A first kept character exists here, so the backward search finds one too: " a b " gives b =
    // 1, last = 3 and a length of 3.
    return text.substr(b, text.find_last_not_of(kEdge) - b + 1);
}

bool HasPathItem(const std::string &value, const std::string &folder)
{
    for (std::size_t start = 0;;) {
        const std::size_t colon = value.find(':', start);
        // Whole items are compared, so "/volume1/x" does not match "/volume1". For the last item
        // colon is npos, and the huge count makes substr stop at the end of the value.
        if (TrimmedText(value.substr(start, colon - start)) == folder)
            return true;
        if (colon == std::string::npos)
            return false;
        start = colon + 1;
    }
}

std::optional<std::string> ReadOpenBaseDir()
{
    char value[4096] = "";
    // A return of 0 counts as unread too, so callers get no value rather than an empty one.
    if (YLIBCFileGetKeyValue(kPhpUserSettings, "open_basedir", value, sizeof value, 0) <= 0) {
        STEP_LOG("YLIBCFileGetKeyValue() failed!! szFile=[%s], szKey=[%s], zelkerr=[0x%04X "
                 "%s:%d]",
                 kPhpUserSettings, "open_basedir", YLIBCErrorGetCode(), YLIBCErrorGetFile(),
                 YLIBCErrorGetLine());
        return std::nullopt;
    }
    return std::string(value);
}

}  // namespace updt::steps
