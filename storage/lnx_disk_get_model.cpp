/*
 * Reads a disk's model text from sysfs into the caller's buffer, once the device node has proved
 * to open.
 */
#include "zelk_disk.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>

#include "core/internal/fd.h"
#include "core/internal/log.h"
#include "storage/internal/disk_io.h"

extern "C" int ZELKLnxDiskGetModel(const char *szDevPath, char *szModel, int cbModel)
{
    if (!szDevPath || !szModel || cbModel <= 0) {
        YLOG_ERR("Bad parameters.");
        return -1;
    }
    {
        // The descriptor only tests that the device opens; the block closes it before sysfs is
        // read.
        ylib::UniqueFd fd(::open(szDevPath, O_RDONLY | O_CLOEXEC));
        if (!fd.Valid()) {
            // Saved first, since logging may change errno.
            const int error = errno;
            YLOG_ERR("Failed to open %s. %d (%s)", szDevPath, error, std::strerror(error));
            return -1;
        }
    }
    const std::string path =
        "/sys/block/" + std::string(ylib::disk::BaseName(szDevPath)) + "/device/model";
    // Cleared so that a failed fopen leaves an empty string.
    std::memset(szModel, 0, static_cast<std::size_t>(cbModel));
    ylib::UniqueFile fp(std::fopen(path.c_str(), "re"));
    if (!fp) {
        YLOG_ERR("Failed to open %s", path.c_str());
        return -1;
    }
    if (std::fgets(szModel, cbModel, fp.Get()) == nullptr) {
        YLOG_ERR("Failed get disk model");
        return -1;
    }
    // Without a newline strcspn gives the string length, and the write just lands on the
    // terminator.
    szModel[std::strcspn(szModel, "\n")] = '\0';
    return 0;
}
