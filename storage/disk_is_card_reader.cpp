#include "zelk_external_disk.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>
#include <string>
#include <string_view>

#include "storage/internal/disk_io.h"

extern "C" int DiskIsCardReader(const char *szName)
{
    if (!szName || !*szName)
        return 0;
    // The file lies in /tmp: a link, a FIFO or another user's file there
    // names no reader. Most boards have none, so it is asked first: the
    // disk's device path is a walk of links through /sys.
    const ylib::UniqueFd fd = ylib::disk::OpenOwnFile(ZELK_CARD_READER_FILE, O_RDONLY);
    if (!fd.Valid())
        return 0;
    std::string reader;
    char chunk[512];
    ssize_t got;
    while (reader.find('\n') == std::string::npos &&
           (got = ::read(fd.Get(), chunk, sizeof chunk)) != 0) {
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return 0;
        }
        reader.append(chunk, static_cast<std::size_t>(got));
    }
    // Only a real newline is taken off; an empty line names no device, and
    // would otherwise match every disk.
    reader.resize(std::min(reader.find('\n'), reader.size()));
    if (reader.empty())
        return 0;
    const std::string link = std::string("/sys/block/") + szName + "/device";
    char real[PATH_MAX];
    if (!realpath(link.c_str(), real))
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
