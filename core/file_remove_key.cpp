/*
 * Removes the lines of a file that KeyMatches finds to hold the given key, by handing RemoveLines
 * a test to run on them.
 */
#include <string>

#include "core/internal/conf_line.h"
#include "core/internal/conf_result.h"
#include "core/internal/log.h"
#include "ylib_file.h"

extern "C" int YLIBCFileRemoveKey(const char *szFile, const char *szKey)
{
    if (szFile == nullptr || szKey == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    const std::string_view key(szKey);
    // Kept outside the test so that its storage can serve one line after another.
    std::string scratch;
    return ylib::conf::RemoveLines(
        szFile,
        [&](const ylib::conf::LineReader &line) {
            return ylib::conf::KeyMatches(line.Text(), key, scratch);
        });
}
