/*
 * Switches a PHP extension on or off by rewriting its line in the extension list. RewriteLines
 * feeds each line to a callback that picks the text to keep, and the stage at which it stopped is
 * then turned into a log line and an error code.
 */
#include <cstring>
#include <string>
#include <string_view>

#include "core/internal/line_rewrite.h"
#include "core/internal/log.h"
#include "zelk_service.h"

namespace {

// Text made only of blanks gives an empty view, which also keeps the length sum below from working
// on npos.
std::string_view ExtTrim(std::string_view s)
{
    constexpr std::string_view kBlanks = " \t\r\n";
    const std::size_t b = s.find_first_not_of(kBlanks);
    if (b == std::string_view::npos)
        return {};
    return s.substr(b, s.find_last_not_of(kBlanks) - b + 1);
}

// "extension = NAME", also commented out with a leading ";".
bool IsExtensionLine(std::string_view line, std::string_view name)
{
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos)
        return false;
    // One leading ";" is dropped and the rest trimmed again, so "; extension = foo.so" gives the
    // key "extension" and the value "foo.so". Both must match in full, so "foo.so" does not match
    // a line for "myfoo.so".
    std::string_view key = ExtTrim(line.substr(0, eq));
    if (!key.empty() && key.front() == ';')
        key = ExtTrim(key.substr(1));
    return key == "extension" && ExtTrim(line.substr(eq + 1)) == name;
}

}  // namespace

int ZELKServicePHPExtensionSet(const char *szExtension, int blEnable)
{
    if (szExtension == nullptr || *szExtension == '\0') {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    const std::string_view name(szExtension);
    // For "foo.so", switching off gives ";extension = foo.so" and switching on the same without
    // the ";". The callback returns a view of this string, so it must outlive the RewriteLines
    // call.
    const std::string switched = std::string(blEnable ? "" : ";") + "extension = " +
                                 szExtension + "\n";
    // The web server reads the list as its own user: the new list keeps
    // the owner and mode of the old one.
    const ylib::LineRewrite r =
        ylib::RewriteLines(ZELK_PHP_EXTENSION_INI, [&](std::string_view text) {
            if (text.find(name) == std::string_view::npos)
                return text;
            return IsExtensionLine(text, name) ? std::string_view(switched) : std::string_view();
        });
    using Stop = ylib::LineRewrite::Stop;
    switch (r.stop) {
    case Stop::kDone:
        break;
    case Stop::kOpen:
        YLOG_ERR("open %s failed (%s)", ZELK_PHP_EXTENSION_INI, strerror(r.error));
        YLIB_SET_ERR(YLIB_ERR_OPEN);
        return -1;
    case Stop::kTemp:
        YLOG_ERR("mkstemp %s failed (%s)", ZELK_PHP_EXTENSION_INI, strerror(r.error));
        YLIB_SET_ERR(YLIB_ERR_OPEN);
        return -1;
    case Stop::kWrite:
        YLOG_ERR("write file fail! (%s)", strerror(r.error));
        YLIB_SET_ERR(YLIB_ERR_WRITE);
        return -1;
    case Stop::kRead:
        YLOG_ERR("parse error! (%s)", strerror(r.error));
        YLIB_SET_ERR(YLIB_ERR_READ);
        return -1;
    // This stage can fail in the rename or in the write before it; r.code tells which and is
    // passed on as the error.
    case Stop::kCommit:
        YLOG_ERR("%s error! (%s)", r.code == YLIB_ERR_RENAME ? "rename" : "write file",
                 strerror(r.error));
        YLIB_SET_ERR(r.code);
        return -1;
    }
    return 0;
}
