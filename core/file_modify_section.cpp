#include <set>
#include <string>
#include <string_view>

#include "core/internal/conf_line.h"
#include "core/internal/conf_result.h"
#include "core/internal/conf_section.h"
#include "core/internal/log.h"
#include "ylib_file.h"

extern "C" int YLIBCFileModifySection(const char *szFile, const char *szSection,
                                      const char *szNewName, YLIBSZHASH *pshHash, int flags,
                                      const char *szFormat)
{
    if (szFile == nullptr || szSection == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    const bool writing = flags & YLIB_FILE_SECTION_WRITE;
    const char *name = szNewName != nullptr ? szNewName : szSection;
    if (writing) {
        const int rc = ylib::conf::CheckSectionText(name, pshHash, szFormat);
        if (rc != 0)
            return ylib::conf::Fail(rc);
    }
    ylib::conf::Source src;
    int rc = ylib::conf::OpenSource(szFile, "r", src);
    if (rc != 0)
        return ylib::conf::Fail(rc);
    const std::string_view section(szSection);
    std::set<std::string> commentKeys;
    if (writing) {
        rc = ylib::conf::SectionCommentKeys(src, section, commentKeys);
        if (rc != 0)
            return ylib::conf::Fail(rc);
    }
    bool found = false;
    // Renaming onto the name of another section would leave two headers of
    // one name, and a later write of it would drop the other's pairs.
    const bool renaming = writing && szNewName != nullptr && section != szNewName;
    bool clash = false;
    rc = ylib::conf::Rewrite(szFile, src.st, [&](FILE *out) {
        ylib::conf::LineReader lines(src.fp.Get());
        bool inside = false;
        while (lines.Next()) {
            const std::string_view line = lines.Text();
            if (renaming && ylib::conf::IsSectionHeader(line) &&
                ylib::conf::NamesSection(line, szNewName))
                clash = true;
            if (ylib::conf::IsSectionHeader(line) && ylib::conf::NamesSection(line, section)) {
                // The new content stands where the first header stood; a
                // repeated header of the same section is dropped with its
                // pairs, so the section is written once.
                if (writing && !found) {
                    const int wrc =
                        ylib::conf::WriteSection(out, name, pshHash, szFormat, &commentKeys);
                    if (wrc != 0)
                        return wrc;
                }
                found = true;
                inside = true;
                continue;
            }
            if (!line.empty() && line[0] == '[')
                inside = false;
            // Inside the section only its comment lines stay.
            if (inside && !ylib::conf::IsComment(line))
                continue;
            if (!ylib::WriteAll(out, lines.Bytes()))
                return YLIB_ERR_WRITE;
        }
        if (lines.Failed())
            return YLIB_ERR_READ;
        return found && clash ? YLIB_ERR_EXISTS : 0;
    });
    // Not found: the file is rewritten all the same, and 0 tells it.
    return ylib::conf::Outcome(rc == 0 && !found ? ylib::conf::kNothingChanged : rc, 1);
}
