/*
 * Collects the section names of a configuration file into the caller's list, in file order, and
 * returns the list's total count, earlier items included.
 */
#include <string>

#include "core/internal/conf_line.h"
#include "core/internal/conf_result.h"
#include "core/internal/log.h"
#include "ylib_file.h"
#include "ylib_string.h"

extern "C" int YLIBCFileEnumSection(const char *szFile, YLIBSZLIST **ppslList)
{
    if (szFile == nullptr || ppslList == nullptr || *ppslList == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    ylib::UniqueFile fp;
    if (!ylib::conf::OpenForReading(szFile, fp))
        return -1;
    ylib::conf::LineReader lines(fp.Get());
    std::string header;
    while (lines.Next()) {
        const std::string_view line = lines.Text();
        if (!ylib::conf::IsSectionHeader(line))
            continue;
        // One header line of 1024 bytes or more fails the whole call, though names already pushed
        // remain.
        if (line.size() >= 1024)
            return -1;
        header.assign(line);
        // Trimming works on the copy, and its result becomes the new length.
        header.resize(static_cast<std::size_t>(YLIBCStrTrimSpace(header.data(), nullptr)));
        const std::size_t open = header.find('[');
        const std::size_t close = header.rfind(']');
        // For "[global]" the brackets are at 0 and 7, giving the 6 characters between.
        const std::string name = header.substr(open + 1, close - open - 1);
        if (YLIBCSzListPush(ppslList, name.c_str()) < 0)
            return -1;
    }
    if (lines.Failed()) {
        YLIB_SET_ERR(YLIB_ERR_READ);
        return -1;
    }
    return (*ppslList)->nItem;
}
