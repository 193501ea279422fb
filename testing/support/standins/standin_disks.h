// The test side of the emulated disks and refused opens of the stand-in
// library (testing/preload/disk.c, open_refusal.c).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ylib_testing {

// /dev/<name> as a regular (sparse) file of this many bytes, answered as a
// disk (other files under /dev stay plain files).
void addDisk(const std::string &name, std::uint64_t fileBytes = 1 << 20);
// The size in bytes the size requests report for /dev/<name> (0 included);
// nullopt: the file's own size.
void setDiskSize(const std::string &name, std::optional<std::uint64_t> bytes);
// What BLKGETSIZE64 alone reports (the other size requests keep theirs).
void setDiskSize64(const std::string &name, std::uint64_t bytes);
// The drive's 512-byte blocks, as it sends them; nullopt: reads of it fail.
void setSmartValues(const std::string &name, std::optional<std::string_view> block);
void setSmartThresholds(const std::string &name, std::optional<std::string_view> block);
void setIdentify(const std::string &name, std::optional<std::string_view> block);
// The power mode check power mode reports (255 active, 0 standby).
void setPowerMode(const std::string &name, int mode);

// Writes bytes into a file (a stand-in disk or partition) at an offset.
void writeDiskBytes(const std::string &path, std::uint64_t offset, std::string_view bytes);
// A DOS sector 0 whose first partition has this type and start sector,
// with or without the 0x55 0xAA signature.
std::string bootSector(unsigned char type, std::uint32_t start, bool signature = true);

// From now on an open of the absolute path (under /dev/) fails with errno.
void refuseOpen(const std::string &path, int error);

} // namespace ylib_testing
