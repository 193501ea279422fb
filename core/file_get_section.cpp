/*
 * Finds a section by its header and loads the pairs below it into the caller's hash. One
 * LineReader serves both steps: the search leaves it just past the header, and ReadPairs goes on
 * from there. A section that is not found is no error and leaves the hash as it was.
 */
#include <string_view>

#include "core/internal/conf_line.h"
#include "core/internal/conf_pair.h"
#include "core/internal/conf_result.h"
#include "core/internal/log.h"
#include "ylib_file.h"

extern "C" int YLIBCFileGetSection(const char *szFile, const char *szSection, YLIBSZHASH **ppshHash)
{
    if (szFile == nullptr || szSection == nullptr || ppshHash == nullptr || *ppshHash == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    ylib::UniqueFile fp;
    if (!ylib::conf::OpenForReading(szFile, fp))
        return -1;
    const std::string_view name(szSection);
    bool found = false;
    ylib::conf::LineReader lines(fp.Get());
    // Testing found before Next() keeps the first line after the header unread for ReadPairs.
    while (!found && lines.Next()) {
        const std::string_view line = lines.Text();
        found = ylib::conf::IsSectionHeader(line) && ylib::conf::NamesSection(line, name);
    }
    if (lines.Failed()) {
        YLIB_SET_ERR(YLIB_ERR_READ);
        return -1;
    }
    if (found) {
        // Comment lines are read too: one that holds "=" is a pair whose key
        // begins with "#" or ";" (the section writers know them).
        const int rc = ylib::conf::ReadPairs(lines, ppshHash, false, true);
        if (rc != 0) {
            if (rc > 0)
                YLIB_SET_ERR(rc);
            return -1;
        }
    }
    return (*ppshHash)->nItem;
}
