/*
 * Builds FIS directory bytes for tests and reads numbers back out of them. fisDirectory strings
 * fisEntry results together, passing each entry's position, which seeds the filler between the
 * data length and the descriptor checksum.
 */
#include "testing/support/fis_bytes.h"

#include "testing/support/fixture.h"

namespace ylib_testing {

namespace {

void putBe32(std::string &bytes, size_t at, uint32_t v)
{
    bytes[at] = static_cast<char>(v >> 24);
    bytes[at + 1] = static_cast<char>(v >> 16);
    bytes[at + 2] = static_cast<char>(v >> 8);
    bytes[at + 3] = static_cast<char>(v);
}

} // namespace

uint8_t fisFillByte(size_t entry, size_t offset) { return static_cast<uint8_t>((entry + offset) & 0xFF); }

std::string fisEntry(const FisEntryBytes &e, size_t index)
{
    if (e.name.size() > 16)
        throw FixtureError("FIS name longer than its field: " + e.name);
    std::string bytes(kFisEntrySize, '\0');
    // With index 1, offset 36 holds 37 and offset 219 wraps to 220 & 0xFF = 220, while offset 255
    // - 1 would be past this range.
    for (size_t at = kFisUnusedAt; at < kFisDescCksumAt; ++at)
        bytes[at] = static_cast<char>(fisFillByte(index, at));
    // Replaces as many bytes as it inserts, so the entry stays 256 long and a shorter name keeps
    // its zero padding.
    bytes.replace(0, e.name.size(), e.name);
    putBe32(bytes, kFisFlashBaseAt, e.flashBase);
    putBe32(bytes, kFisMemBaseAt, e.memBase);
    putBe32(bytes, kFisSizeAt, e.size);
    putBe32(bytes, kFisEntryPointAt, e.entryPoint);
    putBe32(bytes, kFisDataLengthAt, e.dataLength);
    putBe32(bytes, kFisDescCksumAt, e.descCksum);
    putBe32(bytes, kFisFileCksumAt, e.fileCksum);
    return bytes;
}

std::string fisDirectory(const std::vector<FisEntryBytes> &entries, bool terminated)
{
    std::string bytes;
    for (size_t i = 0; i < entries.size(); ++i)
        bytes += fisEntry(entries[i], i);
    if (terminated)
        bytes += std::string(kFisEntrySize, '\xFF');
    return bytes;
}

uint32_t be32At(const std::string &bytes, size_t at)
{
    // Going through uint8_t stops a char such as 0xFF from sign-extending into the higher bytes;
    // at() throws when the offset runs past the end.
    auto b = [&](size_t i) { return static_cast<uint32_t>(static_cast<uint8_t>(bytes.at(at + i))); };
    return (b(0) << 24) | (b(1) << 16) | (b(2) << 8) | b(3);
}

} // namespace ylib_testing
