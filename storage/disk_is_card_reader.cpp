#include "zelk_external_disk.h"

#include <climits>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

extern "C" int DiskIsCardReader(const char *szName)
{
    if (!szName || !*szName)
        return 0;
    const std::string link = std::string("/sys/block/") + szName + "/device";
    char real[PATH_MAX];
    if (!realpath(link.c_str(), real))
        return 0;
    std::ifstream file(ZELK_CARD_READER_FILE);
    std::string reader;
    if (!file || !std::getline(file, reader))
        return 0;
    // getline has taken only a real newline off; an empty line names no
    // device, and would otherwise match every disk.
    if (reader.empty())
        return 0;
    const std::string_view device(real);
    if (device.size() < 4)
        return 0;
    const std::string_view below = device.substr(4); // without "/sys"
    if (below.substr(0, reader.size()) != reader)
        return 0;
    // The reader's own folder or one below it, not a sibling whose name
    // only begins the same (1-1 is not 1-10).
    return below.size() == reader.size() || reader.back() == '/' || below[reader.size()] == '/'
               ? 1
               : 0;
}
