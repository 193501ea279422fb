/*
 * Builds simulated boards from tables of partitions and derives their flash and patch contents
 * from each partition's index and length. makeBoard turns per-mille figures into lengths,
 * oldFirmware and newImage turn index and length into bytes, and installBoard writes the result
 * out as MTD devices, a model setting and image files. The board stores no content, so a test can
 * call the same functions again later and compare.
 */
#include "testing/support/sim_board.h"

#include "testing/support/fixture.h"
#include "testing/support/standin_devices.h"

namespace ylib_testing {
namespace {

// Bytes of an xorshift generator: every seed gives its own run.
std::string pattern(uint32_t seed, uint32_t length)
{
    std::string bytes(length, '\0');
    // Multiplying by an odd constant modulo 2^32 keeps distinct seeds distinct, so no two of them
    // start from the same state.
    uint32_t x = 0x9E3779B9u ^ (seed * 0x85EBCA6Bu);
    for (uint32_t i = 0; i < length; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        bytes[i] = static_cast<char>(x >> 24);
    }
    return bytes;
}

struct Row {
    const char *name;
    const char *file;
    uint32_t blocks;
    uint32_t dataPerMille;  // of the partition held by the old firmware
    uint32_t imagePerMille; // of the partition the new image needs; 0: no image
};

SimBoard makeBoard(bool tinlet, const std::vector<Row> &rows, uint32_t eraseSize, uint32_t scale)
{
    SimBoard board;
    board.tinlet = tinlet;
    board.eraseSize = eraseSize;
    int mtd = 0;
    for (const Row &r : rows) {
        SimPartition p;
        p.name = r.name;
        p.file = r.file;
        p.mtd = mtd++;
        p.blocks = r.blocks * scale;
        // 64 bits, because the product with the per-mille figure can outgrow 32: 154 blocks of
        // 0x10000 times 800 is about 8.07e9. For 8 blocks of 0x1000, 600 per mille gives 19660 - 3
        // = 19657 bytes.
        const uint64_t bytes = static_cast<uint64_t>(p.blocks) * eraseSize;
        // Odd lengths, so the erased tail after an image never starts on a
        // block or chunk boundary.
        p.dataLength = static_cast<uint32_t>(bytes * r.dataPerMille / 1000) - 3;
        if (r.imagePerMille != 0)
            p.newImage = static_cast<uint32_t>(bytes * r.imagePerMille / 1000) - 5;
        board.parts.push_back(p);
    }
    return board;
}

} // namespace

// The new ramdisk is shorter than the old one (rd.gz goes from 800 to 750 per mille); the other
// new images are longer than the firmware they replace.
SimBoard fullBoard(uint32_t eraseSize, uint32_t scale)
{
    return makeBoard(false,
                     {{"RedBoot", "RedBoot.msys", 8, 600, 700},
                      {"zImage", "zImage", 32, 700, 900},
                      {"rd.gz", "rd.bin", 48, 800, 750},
                      {"AllLib.tgz", "AllLib.tgz", 32, 700, 950},
                      {"vendor", "vendor", 1, 250, 0},
                      {"zelkcfg", "zelkcfg", 5, 1000, 0},
                      {"RedBoot Config", "RedBoot Config", 1, 1000, 0},
                      {"FIS Directory", "FIS Directory", 1, 1000, 0}},
                     eraseSize, scale);
}

SimBoard tinletBoard(uint32_t eraseSize, uint32_t scale)
{
    return makeBoard(true,
                     {{"RedBoot", "RedBoot.msys", 8, 600, 700},
                      {"zImage", "zImage", 40, 700, 900},
                      {"rd.gz", "rd.bin", 77, 800, 750},
                      {"vendor", "vendor", 1, 250, 0},
                      {"RedBoot Config", "RedBoot Config", 1, 1000, 0},
                      {"FIS Directory", "FIS Directory", 1, 1000, 0}},
                     eraseSize, scale);
}

size_t partIndex(const SimBoard &board, const std::string &name)
{
    for (size_t i = 0; i < board.parts.size(); ++i)
        if (board.parts[i].name == name)
            return i;
    throw FixtureError("no partition " + name + " on this board");
}

// With 0x1000 blocks, partition 2 of the full board starts at 0x50000000 + (8 + 32) * 0x1000 =
// 0x50028000.
uint32_t partStart(const SimBoard &board, size_t i)
{
    uint32_t start = board.flashBase;
    for (size_t j = 0; j < i; ++j)
        start += board.parts[j].blocks * board.eraseSize;
    return start;
}

std::string oldFirmware(const SimBoard &board, size_t i)
{
    // Old firmware takes odd seeds and newImage even ones, so partition 1 uses 3 and 4 and no two
    // contents share a seed.
    return pattern(static_cast<uint32_t>(2 * i + 1), board.parts.at(i).dataLength);
}

std::string newImage(const SimBoard &board, size_t i)
{
    const SimPartition &p = board.parts.at(i);
    if (!p.newImage)
        throw FixtureError("the patch has no image for " + p.name);
    return pattern(static_cast<uint32_t>(2 * i + 2), *p.newImage);
}

std::vector<FisEntryBytes> fisEntries(const SimBoard &board)
{
    std::vector<FisEntryBytes> entries;
    for (size_t i = 0; i < board.parts.size(); ++i) {
        const SimPartition &p = board.parts[i];
        FisEntryBytes e;
        e.name = p.name;
        e.flashBase = partStart(board, i);
        e.memBase = 0x00400000;
        e.size = p.blocks * board.eraseSize;
        e.entryPoint = 0x00400040;
        e.dataLength = p.dataLength;
        e.descCksum = 0xD0000000u + static_cast<uint32_t>(i);
        e.fileCksum = 0xF0000000u + static_cast<uint32_t>(i);
        entries.push_back(e);
    }
    return entries;
}

std::string oldFlash(const SimBoard &board, size_t i)
{
    const SimPartition &p = board.parts.at(i);
    const size_t bytes = static_cast<size_t>(p.blocks) * board.eraseSize;
    std::string flash =
        i + 1 == board.parts.size() ? fisDirectory(fisEntries(board)) : oldFirmware(board, i);
    // Checked before the resize, which would otherwise cut oversized content short silently.
    if (flash.size() > bytes)
        throw FixtureError("partition " + p.name + " cannot hold its firmware");
    flash.resize(bytes, '\xFF');
    return flash;
}

std::string modelId(const SimBoard &board)
{
    return board.tinlet ? "zelk_ppc_tinlet" : "zelk_ppc";
}

void installBoard(const SimBoard &board, const std::string &patchDir)
{
    for (size_t i = 0; i < board.parts.size(); ++i)
        standin::addMtdDevice(board.parts[i].mtd, oldFlash(board, i), board.eraseSize);
    writeFile("/etc.defaults/zelkinfo.conf", "unique=\"" + modelId(board) + "\"\n");
    makeDir(patchDir);
    // Images are stored under the file name, not the partition name, so the one for rd.gz lands in
    // rd.bin.
    for (size_t i = 0; i < board.parts.size(); ++i)
        if (board.parts[i].newImage)
            writeFile(patchDir + "/" + board.parts[i].file, newImage(board, i));
}

} // namespace ylib_testing
