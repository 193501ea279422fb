#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "core/internal/atomic_file.h"
#include "core/internal/conf_line.h"
#include "core/internal/conf_result.h"
#include "core/internal/conf_section.h"
#include "core/internal/log.h"
#include "ylib_file.h"

extern "C" int YLIBCFileAddSection(const char *szFile, const char *szSection, YLIBSZHASH *pshHash,
                                   const char *szFormat)
{
    if (szFile == nullptr || szSection == nullptr || pshHash == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    int rc = ylib::conf::CheckSectionText(szSection, pshHash, szFormat);
    if (rc != 0)
        return ylib::conf::Fail(rc);
    // Appended in place: the file is opened for reading and appending, and
    // made when missing (never through a planted link).
    const int flags = O_RDWR | O_APPEND | O_NOFOLLOW | O_CLOEXEC;
    bool created = false;
    ylib::UniqueFd fd(open(szFile, flags));
    if (!fd.Valid() && errno == ENOENT) {
        fd.Reset(open(szFile, flags | O_CREAT | O_EXCL, 0644));
        created = fd.Valid();
    }
    ylib::UniqueFile fp(fd.Valid() ? fdopen(fd.Get(), "a+") : nullptr);
    if (!fp) {
        YLIB_SET_ERR(YLIB_ERR_OPEN);
        return -1;
    }
    fd.Release();
    const std::string_view section(szSection);
    bool lastLacksNewline = false;
    bool empty = true;
    {
        ylib::conf::LineReader lines(fp.Get());
        while (lines.Next()) {
            const std::string_view line = lines.Text();
            if (ylib::conf::IsSectionHeader(line) && ylib::conf::NamesSection(line, section))
                return 0;
            empty = false;
            lastLacksNewline = lines.LastLacksNewline();
        }
        if (lines.Failed())
            return -1;
    }
    // An empty line before the header, and the last line ended first. (A
    // stream switches from reading to writing only through a seek.)
    if (std::fseek(fp.Get(), 0, SEEK_END) != 0 ||
        ((empty || lastLacksNewline) && !ylib::WriteAll(fp.Get(), "\n"))) {
        YLIB_SET_ERR(YLIB_ERR_WRITE);
        return -1;
    }
    rc = ylib::conf::WriteSection(fp.Get(), szSection, pshHash, szFormat, nullptr);
    if (rc == 0 && (std::fflush(fp.Get()) != 0 || fsync(fileno(fp.Get())) != 0 || !fp.Close()))
        rc = YLIB_ERR_WRITE;
    if (rc != 0)
        return ylib::conf::Fail(rc);
    if (created)
        ylib::SyncFolderOf(szFile);
    return 1;
}
