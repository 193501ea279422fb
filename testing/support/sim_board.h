// A simulated board for whole flash updates: its MTD partitions with the
// firmware they hold, its RedBoot FIS directory, the board-class setting, and
// a patch folder that carries new images for some partitions. Tests, the
// demo and the benchmark build the same boards from here (always inside a
// throw-away root: the devices are the stand-in library's /dev/mtdN files).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "testing/support/fis_bytes.h"

namespace ylib_testing {

struct SimPartition {
    std::string name;                 // name in the FIS directory and the board table
    std::string file;                 // its image file in a patch folder
    int mtd = 0;                      // /dev/mtdN
    uint32_t blocks = 0;              // length in erase blocks
    uint32_t dataLength = 0;          // bytes of the firmware it holds now
    std::optional<uint32_t> newImage; // bytes of the patch's new image, when it has one
};

struct SimBoard {
    bool tinlet = false;
    uint32_t eraseSize = 0x1000;
    uint32_t flashBase = 0x50000000; // partitions lie back to back from here
    std::vector<SimPartition> parts; // in board-table order; the last holds the directory
};

// The full board (8 partitions) and the tinlet board (6): 128 x `scale`
// erase blocks of eraseSize in all (so 0x10000 and 2 make 16 MiB), with old
// firmware in every partition and new images for the boot loader, the
// kernel, the ramdisk and (full board) the libraries. The ramdisk has the
// most room to spare.
SimBoard fullBoard(uint32_t eraseSize = 0x1000, uint32_t scale = 1);
SimBoard tinletBoard(uint32_t eraseSize = 0x1000, uint32_t scale = 1);

// Index of the partition of that name; throws FixtureError when absent.
size_t partIndex(const SimBoard &board, const std::string &name);

// Flash address of partition i in the old layout.
uint32_t partStart(const SimBoard &board, size_t i);

// The firmware partition i holds before the update (dataLength bytes), and
// the patch's new image for it (newImage bytes); different bytes for every
// partition, so a partition written from the wrong source shows.
std::string oldFirmware(const SimBoard &board, size_t i);
std::string newImage(const SimBoard &board, size_t i);

// The old FIS directory entries, in board order.
std::vector<FisEntryBytes> fisEntries(const SimBoard &board);

// The whole flash of partition i before the update: its firmware, then
// erased bytes (0xFF) to its length; the last partition holds the directory.
std::string oldFlash(const SimBoard &board, size_t i);

// The model id ("unique") of the board's class.
std::string modelId(const SimBoard &board);

// Writes the devices (unlocked), the board class into
// "/etc.defaults/zelkinfo.conf" and the new images into patchDir.
void installBoard(const SimBoard &board, const std::string &patchDir);

} // namespace ylib_testing
