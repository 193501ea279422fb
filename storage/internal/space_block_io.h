// What the space super-block operations share: the field sizes of the
// on-disk layouts, the reader of one block's words and text fields (with
// the byte-order rule of the oldest layout and the limit of sector 63), the
// encoder of a version-4 block, and the test that leaves out disks of md
// arrays numbered above 100.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/internal/byte_order.h"
#include "core/internal/owned_containers.h"
#include "zelk_space.h"

namespace ylib::space_block {

inline constexpr std::size_t kMagicSize = sizeof(ZELK_BLOCK::szMagic);
inline constexpr std::size_t kWordSize = 4;

// Big-endian byte by byte, whatever the machine: the disk moves between
// boards and hosts of either order.
inline std::uint32_t LoadBe32(const unsigned char *p) { return byte_order::GetBe32(p); }
inline void StoreBe32(unsigned char *p, std::uint32_t value) { byte_order::PutBe32(p, value); }

// Sequential reads of one block from an open disk positioned at the block.
// Every failure is logged.
class BlockReader {
public:
    explicit BlockReader(int fd) : fd_(fd) {}

    // A text field of `size` bytes straight into a buffer of that size; the
    // last byte is made a NUL, so the text always ends inside the field.
    bool Text(char *field, std::size_t size);
    // One word, big-endian. With swapRule (the version word, and every word
    // of version 1) a value whose high byte is set was written in the other
    // order and has its bytes reversed. A short read leaves 0.
    bool Word(std::uint32_t &value, bool swapRule);
    bool Word(int &value, bool swapRule);
    // How many UUID fields fit between here and sector 63.
    std::uint32_t UuidRoom() const;

private:
    int fd_;
    std::uint64_t position_ = ZELK_BLOCK_OFFSET; // disk offset of the next byte
};

// The two sections of a version-4 block as written: the space fields (magic
// to spare word) and the LVM fields (has-group to the last UUID). Text
// fields are zero-filled after their NUL.
struct EncodedBlock {
    std::vector<unsigned char> space;
    std::vector<unsigned char> lvm;
};

// The record as a version-4 block; false (logged) when a text field holds
// no NUL, a UUID does not fit its 64-byte field or the UUIDs would run past
// sector 63.
bool Encode(const ZELK_BLOCK &block, EncodedBlock &out);

// SpaceDiskBlockWritable: false when the disk (a "/dev/" path or a name) is
// a member of an md array numbered above 100, whose own layout owns the
// disk's start.
bool DiskWritable(const char *disk);

// The whole-disk devices of a space (ZELKSpaceDiskEnum into a new list);
// nothing (logged) when the list cannot be made or holds no disk.
SzListPtr SpaceDisksCollect(const SPACE_INFO &space);

} // namespace ylib::space_block
