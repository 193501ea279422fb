// RedBoot FIS directories as the bytes that stand in flash, built field by
// field (big-endian numbers, a 16-byte name field that a name of 16
// characters fills without a terminator), so tests never lean on the
// product's own decoder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ylib_testing {

struct FisEntryBytes {
    std::string name;  // up to 16 bytes, put into the field as they are
    uint32_t flashBase = 0;
    uint32_t memBase = 0;
    uint32_t size = 0;
    uint32_t entryPoint = 0;
    uint32_t dataLength = 0;
    uint32_t descCksum = 0;
    uint32_t fileCksum = 0;
};

// Byte offsets of the fields in one 256-byte entry.
constexpr size_t kFisEntrySize = 256;
constexpr size_t kFisFlashBaseAt = 16;
constexpr size_t kFisMemBaseAt = 20;
constexpr size_t kFisSizeAt = 24;
constexpr size_t kFisEntryPointAt = 28;
constexpr size_t kFisDataLengthAt = 32;
constexpr size_t kFisUnusedAt = 36;
constexpr size_t kFisDescCksumAt = 248;
constexpr size_t kFisFileCksumAt = 252;

// The byte each unused byte of entry i holds: (i + offset) & 0xFF, so a
// decoder that shifts a field or mixes two entries shows.
uint8_t fisFillByte(size_t entry, size_t offset);

// One entry of 256 bytes.
std::string fisEntry(const FisEntryBytes &e, size_t index);

// The entries one after the other, then (when terminated) an entry of 0xFF.
std::string fisDirectory(const std::vector<FisEntryBytes> &entries, bool terminated = true);

// The big-endian number at an offset of a byte string.
uint32_t be32At(const std::string &bytes, size_t at);

} // namespace ylib_testing
