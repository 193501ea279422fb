#include "testing/support/storage.h"

#include <string_view>

#include "testing/support/standin_disks.h"
#include "zelk_external_disk.h"

namespace ylib_testing::storage {

std::string poolMetaImage(const std::vector<std::pair<std::string, std::string>> &slots,
                          std::uint32_t count, const std::string &magic, std::uint32_t version)
{
    auto be32 = [](std::uint32_t v) {
        return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16),
                           static_cast<char>(v >> 8), static_cast<char>(v)};
    };
    // Padding with zero bytes also cuts a longer text at 1024, so each slot takes 2048 bytes; two
    // slots after the 72-byte head make 4168.
    auto field = [](const std::string &text) {
        std::string f = text;
        f.resize(1024, '\0');
        return f;
    };
    std::string image = magic;
    image.resize(64, '\0');
    image += be32(version) + be32(count);
    for (const auto &[key, value] : slots)
        image += field(key) + field(value);
    return image;
}

void makeBackupDisk(const std::string &name, unsigned char type)
{
    standin::writeDiskBytes("/dev/" + name, 0, standin::bootSector(type, 16065));
    // The explicit length writes 16 bytes of the marker even where one is zero.
    standin::writeDiskBytes("/dev/" + name, 16064 * 512,
                            std::string_view(ZELK_BKP_DISK_MARKER, 16));
}

} // namespace ylib_testing::storage
