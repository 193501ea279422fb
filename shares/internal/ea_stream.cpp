#include "shares/internal/ea_stream.h"

#include <cstdlib>
#include <cstring>

#include "shares/internal/ea_side.h"

namespace zelk::ea {

void SettleStreamHeader(ZELKEASHEADER &h)
{
    h.totalSize = h.dataStart + h.dataLength;
    h.desc[0].length = h.totalSize - h.desc[0].offset;
    h.desc[1].offset = h.totalSize;
    h.desc[1].length = 0;
}

std::vector<unsigned char> PackStreamTable(const ZELKEASHEADER &h, const ZELKEASENTRY *entries)
{
    std::size_t bytes = 0;
    for (int i = 0; i < h.numAttrs; ++i)
        bytes += StreamEntrySize(entries[i].nameLength);
    std::vector<unsigned char> table(bytes, 0);
    unsigned char *p = table.data();
    for (int i = 0; i < h.numAttrs; ++i) {
        const ZELKEASENTRY &e = entries[i];
        PutBe32(p, e.offset);
        PutBe32(p + 4, e.length);
        PutBe16(p + 8, e.flags);
        p[10] = e.nameLength;
        if (e.name)
            std::memcpy(p + 11, e.name, e.nameLength); // the NUL included
        p += StreamEntrySize(e.nameLength);
    }
    return table;
}

void PackStreamHeader(const ZELKEASHEADER &h, unsigned char out[ZELK_EAS_HEADER_SIZE])
{
    std::memset(out, 0, ZELK_EAS_HEADER_SIZE);
    PutBe32(out + 0, h.magic);
    PutBe32(out + 4, h.version);
    std::memcpy(out + 8, h.filler, 16);
    PutBe16(out + 24, h.numEntries);
    for (int i = 0; i < 2; ++i) {
        PutBe32(out + 26 + 12 * i, h.desc[i].id);
        PutBe32(out + 30 + 12 * i, h.desc[i].offset);
        PutBe32(out + 34 + 12 * i, h.desc[i].length);
    }
    std::memcpy(out + 50, h.finderInfo, 32);
    PutBe16(out + 82, h.padding);
    PutBe32(out + 84, h.attrTag);
    PutBe32(out + 88, h.debugTag);
    PutBe32(out + 92, h.totalSize);
    PutBe32(out + 96, h.dataStart);
    PutBe32(out + 100, h.dataLength);
    std::memcpy(out + 104, h.reserved, 12);
    PutBe16(out + 116, h.flags);
    PutBe16(out + 118, h.numAttrs);
}

void UnpackStreamHeader(const unsigned char in[ZELK_EAS_HEADER_SIZE], ZELKEASHEADER &h)
{
    h = ZELKEASHEADER{};
    h.magic = GetBe32(in + 0);
    h.version = GetBe32(in + 4);
    std::memcpy(h.filler, in + 8, 16);
    h.numEntries = GetBe16(in + 24);
    for (int i = 0; i < 2; ++i) {
        h.desc[i].id = GetBe32(in + 26 + 12 * i);
        h.desc[i].offset = GetBe32(in + 30 + 12 * i);
        h.desc[i].length = GetBe32(in + 34 + 12 * i);
    }
    std::memcpy(h.finderInfo, in + 50, 32);
    h.padding = GetBe16(in + 82);
    h.attrTag = GetBe32(in + 84);
    h.debugTag = GetBe32(in + 88);
    h.totalSize = GetBe32(in + 92);
    h.dataStart = GetBe32(in + 96);
    h.dataLength = GetBe32(in + 100);
    std::memcpy(h.reserved, in + 104, 12);
    h.flags = GetBe16(in + 116);
    h.numAttrs = GetBe16(in + 118);
}

bool StreamLayoutSound(const ZELKEASHEADER &h, const ZELKEASENTRY *entries, uint64_t fileSize)
{
    // The table ends where the values begin, and the values follow each
    // other in table order with neither a gap nor an overlap: the writer
    // finds a value by its distance from the data start and moves the rest
    // by the lengths, so any other table would steer it to the wrong bytes.
    uint64_t tableEnd = ZELK_EAS_HEADER_SIZE;
    for (int i = 0; i < h.numAttrs; ++i)
        tableEnd += StreamEntrySize(entries[i].nameLength);
    const uint64_t dataStart = h.dataStart, dataEnd = dataStart + h.dataLength;
    if (tableEnd != dataStart || dataEnd > fileSize)
        return false;
    uint64_t next = dataStart;
    for (int i = 0; i < h.numAttrs; ++i) {
        if (entries[i].offset != next)
            return false;
        next += entries[i].length;
    }
    if (next != dataEnd)
        return false;
    // The writer puts the Finder information's length as the distance from
    // its offset to the end; an offset past the data would wrap it.
    return h.desc[0].offset <= dataStart;
}

void StreamReleaseTable(ZELKEASENTRY *entries, int allocated)
{
    if (!entries)
        return;
    for (int i = 0; i < allocated; ++i)
        std::free(entries[i].name);
    std::free(entries);
}

} // namespace zelk::ea
