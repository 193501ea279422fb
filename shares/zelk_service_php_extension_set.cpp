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

// The temporary list: removed unless it was renamed into place. It is
// named after its writer beside the list, so one a killed writer left is
// removed by the next; it is 0600 until it takes the owner and mode of
// the old list (the web server reads it as its own user) at the rename.
class TempList {
public:
    bool Make(const struct stat &old)
    {
        old_ = old;
        if (file_.Create(ZELK_PHP_EXTENSION_INI) != 0) {
            YLOG_ERR("mkstemp %s failed (%s)", ZELK_PHP_EXTENSION_INI, strerror(errno));
            return false;
        }
        return true;
    }
    FILE *Stream() const { return file_.Stream(); }
    bool Finish() { return fflush(file_.Stream()) == 0 && fsync(fileno(file_.Stream())) == 0; }
    bool Rename() { return file_.Commit(old_.st_uid, old_.st_gid, old_.st_mode & 07777) == 0; }

private:
    struct stat old_ {};
    ylib::AtomicFile file_;
};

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
    TempList temp;
    if (!temp.Make(st)) {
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
        if (!out.empty() && fwrite(out.data(), 1, out.size(), temp.Stream()) != out.size()) {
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
    if (!temp.Finish()) {
        YLOG_ERR("write file fail! (%s)", strerror(errno));
        YLIB_SET_ERR(YLIB_ERR_WRITE);
        return -1;
    }
    if (!temp.Rename()) {
        YLOG_ERR("rename error! (%s)", strerror(errno));
        YLIB_SET_ERR(YLIB_ERR_RENAME);
        return -1;
    }
    return 0;
}
