#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include "core/internal/atomic_file.h"
#include "core/internal/conf_line.h"
#include "core/internal/conf_result.h"
#include "core/internal/conf_section.h"
#include "core/internal/log.h"
#include "core/internal/shared_folder.h"
#include "ylib_file.h"

namespace {

// What a missing file receives: an empty line, then the section.
int SectionText(const char *szSection, const YLIBSZHASH *pshHash, const char *szFormat,
                std::string &content)
{
    char *buf = nullptr;
    std::size_t size = 0;
    FILE *mem = open_memstream(&buf, &size);
    if (mem == nullptr)
        return YLIB_ERR_NO_MEMORY;
    int rc = ylib::WriteAll(mem, "\n") ? ylib::conf::WriteSection(mem, szSection, pshHash, szFormat,
                                                                   nullptr)
                                       : YLIB_ERR_WRITE;
    if (std::fclose(mem) != 0 && rc == 0)
        rc = YLIB_ERR_NO_MEMORY;
    if (rc == 0)
        content.assign(buf, size);
    std::free(buf);
    return rc;
}

}  // namespace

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
    // Appended in place: the file is opened for reading and appending (in a
    // folder others can write, never through a planted link, and only when
    // it is root's own regular file). A missing file is made whole: the
    // empty line and the section, linked into place in one step.
    const bool shared = ylib::InSharedFolder(szFile);
    ylib::UniqueFd fd(ylib::OpenMaybeShared(szFile, O_RDWR | O_APPEND | O_NOFOLLOW | O_CLOEXEC,
                                            shared));
    if (!fd.Valid() && errno == ENOENT) {
        std::string content;
        rc = SectionText(szSection, pshHash, szFormat, content);
        if (rc == 0)
            rc = ylib::CreateNewFile(szFile, content);
        return rc == 0 ? 1 : ylib::conf::Fail(rc);
    }
    struct stat st {};
    if (fd.Valid() && shared &&
        (fstat(fd.Get(), &st) != 0 || !ylib::PrivateRegularFile(st))) {
        YLOG_ERR("%s in a shared folder is not a regular file of root's; refused.", szFile);
        fd.Reset();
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
    return 1;
}
