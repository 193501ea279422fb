// The board tables of the flash stage and the live copies the board class
// fills from them.
#include "updt_patchinfo.h"

namespace {

// Sets the partition name and the patch file name and starts the six numeric fields at 0.
constexpr PATCHINFO Row(const char *part, const char *file) { return PATCHINFO{part, file, 0, 0, 0, 0, 0, 0}; }

} // namespace

PATCHINFO gPatchInfo[UPDT_PARTITION_ROWS] = {};
UPDTPARTDEVICE gPartDevice[UPDT_PARTITION_ROWS] = {};
uint32_t gEraseBlockSize = 0;

// Row order carries meaning: row i here and row i of gPartDeviceFull name the same partition, and
// i is also its /dev/mtd number. A row that is added or moved must change in both tables.
const PATCHINFO gPatchInfoFull[UPDT_PARTITION_ROWS] = {
    Row("RedBoot", "RedBoot.msys"),
    Row("zImage", "zImage"),
    Row("rd.gz", "rd.bin"),
    Row("AllLib.tgz", "AllLib.tgz"),
    Row("vendor", "vendor"),
    Row("zelkcfg", "zelkcfg"),
    Row("RedBoot Config", "RedBoot Config"),
    Row("FIS Directory", "FIS Directory"),
};

const UPDTPARTDEVICE gPartDeviceFull[UPDT_PARTITION_ROWS] = {
    {"RedBoot", "/dev/mtd0"},
    {"zImage", "/dev/mtd1"},
    {"rd.gz", "/dev/mtd2"},
    {"AllLib.tgz", "/dev/mtd3"},
    {"vendor", "/dev/mtd4"},
    {"zelkcfg", "/dev/mtd5"},
    {"RedBoot Config", "/dev/mtd6"},
    {"FIS Directory", "/dev/mtd7"},
};

// The tinlet board has no libraries and no configuration partition.
const PATCHINFO gPatchInfoTinlet[UPDT_PARTITION_ROWS] = {
    Row("RedBoot", "RedBoot.msys"),
    Row("zImage", "zImage"),
    Row("rd.gz", "rd.bin"),
    Row("vendor", "vendor"),
    Row("RedBoot Config", "RedBoot Config"),
    Row("FIS Directory", "FIS Directory"),
};

// Without the two partitions the numbers after rd.gz shift: vendor is mtd3 here but mtd4 in the
// full table, so the two boards' tables must not be mixed. Only six rows are filled; the rest have
// null names.
const UPDTPARTDEVICE gPartDeviceTinlet[UPDT_PARTITION_ROWS] = {
    {"RedBoot", "/dev/mtd0"},
    {"zImage", "/dev/mtd1"},
    {"rd.gz", "/dev/mtd2"},
    {"vendor", "/dev/mtd3"},
    {"RedBoot Config", "/dev/mtd4"},
    {"FIS Directory", "/dev/mtd5"},
};
