#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

#include "core/internal/atomic_file.h"
#include "core/internal/fd.h"
#include "core/internal/log.h"
#include "zelk_service.h"

namespace {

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
    ylib::UniqueFile in(fopen(ZELK_PHP_EXTENSION_INI, "r"));
    struct stat st {};
    if (!in || fstat(fileno(in.Get()), &st) != 0) {
        YLOG_ERR("open %s failed (%s)", ZELK_PHP_EXTENSION_INI, strerror(errno));
        YLIB_SET_ERR(YLIB_ERR_OPEN);
        return -1;
    }
    // The web server reads the list as its own user: the new list keeps
    // the owner and mode of the old one.
    ylib::AtomicFile temp;
    if (temp.Create(ZELK_PHP_EXTENSION_INI) != 0) {
        YLOG_ERR("mkstemp %s failed (%s)", ZELK_PHP_EXTENSION_INI, strerror(errno));
        YLIB_SET_ERR(YLIB_ERR_OPEN);
        return -1;
    }
    const std::string_view name(szExtension);
    const std::string switched = std::string(blEnable ? "" : ";") + "extension = " +
                                 szExtension + "\n";
    char *line = nullptr;
    size_t cap = 0;
    ssize_t len;
    bool ok = true;
    errno = 0;
    while (ok && (len = getline(&line, &cap, in.Get())) >= 0) {
        const std::string_view text(line, static_cast<std::size_t>(len));
        std::string_view out = text;
        if (text.find(name) != std::string_view::npos)
            out = IsExtensionLine(text, name) ? std::string_view(switched) : std::string_view();
        if (!ylib::WriteAll(temp.Stream(), out)) {
            YLOG_ERR("write file fail! (%s)", strerror(errno));
            YLIB_SET_ERR(YLIB_ERR_WRITE);
            ok = false;
        }
    }
    free(line);
    if (!ok)
        return -1;
    if (ferror(in.Get())) {
        YLOG_ERR("parse error! (%s)", strerror(errno));
        YLIB_SET_ERR(YLIB_ERR_READ);
        return -1;
    }
    const int rc = temp.Commit(st.st_uid, st.st_gid, st.st_mode);
    if (rc != 0) {
        YLOG_ERR("%s error! (%s)", rc == YLIB_ERR_RENAME ? "rename" : "write file", strerror(errno));
        YLIB_SET_ERR(rc);
        return -1;
    }
    return 0;
}
