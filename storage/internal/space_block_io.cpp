/*
 * Reads and writes the fields of the space super block, and finds the disks such blocks concern.
 * Reading goes field by field through BlockReader, which tracks its disk offset so that the room
 * left for UUIDs can be worked out. Writing goes through Encode, which builds two byte sections in
 * memory and touches no disk. Words are big-endian on both paths, and text fields have a fixed
 * size with a NUL inside.
 */
#include "storage/internal/space_block_io.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <unistd.h>

#include "core/internal/fd_io.h"
#include "core/internal/log.h"
#include "storage/internal/raid_md.h"

namespace ylib::space_block {
namespace {

constexpr std::uint32_t kHighByte = 0xFF000000u;

// Reverses the four bytes: 0x01020304 becomes 0x04030201.
std::uint32_t ByteSwap32(std::uint32_t v)
{
    return (v >> 24) | ((v >> 8) & 0x0000FF00u) | ((v << 8) & 0x00FF0000u) | (v << 24);
}

void PutBlockWord(std::vector<unsigned char> &out, std::uint32_t value)
{
    unsigned char word[kWordSize];
    StoreBe32(word, value);
    out.insert(out.end(), word, word + kWordSize);
}

// The text up to its NUL, then zeros to the end of the field; false when
// the text does not end inside the field.
bool PutBlockText(std::vector<unsigned char> &out, const char *text, std::size_t size,
                  const char *what)
{
    // strnlen stops at the field's size, so a text without a NUL is not read past its end. A text
    // of exactly size characters is refused too, as no room is left for the NUL.
    const std::size_t length = ::strnlen(text, size);
    if (length >= size) {
        YLOG_ERR("zelkblock field %s holds no NUL within its %zu bytes", what, size);
        return false;
    }
    out.insert(out.end(), text, text + length);
    out.insert(out.end(), size - length, 0);
    return true;
}

} // namespace

bool BlockReader::Text(char *field, std::size_t size)
{
    const ssize_t got = ReadFull(fd_, field, size);
    if (got != static_cast<ssize_t>(size)) {
        YLOG_ERR("Failed to zelk-block string: ret = %d(total should be %d), errno=%m",
                 static_cast<int>(got), static_cast<int>(size));
        return false;
    }
    // The position moves only after a full read. After a failure the descriptor may stand further
    // on than position_ says, so the reader should not be used further.
    position_ += size;
    // Bytes from a disk are outside input: the text ends inside its field.
    field[size - 1] = '\0';
    return true;
}

bool BlockReader::Word(std::uint32_t &value, bool swapRule)
{
    unsigned char raw[kWordSize];
    const ssize_t got = ReadFull(fd_, raw, sizeof raw);
    if (got != static_cast<ssize_t>(sizeof raw)) {
        // The value is cleared before returning so that a caller does not work on an old one.
        value = 0;
        YLOG_ERR("Failed to zelk-block int: ret = %d(total should be %d), errno=%m",
                 static_cast<int>(got), static_cast<int>(sizeof raw));
        return false;
    }
    position_ += sizeof raw;
    value = LoadBe32(raw);
    // The first layout was written in the host's order: a little-endian
    // board's small values read big-endian land in the high byte.
    if (swapRule && (value & kHighByte) != 0)
        value = ByteSwap32(value);
    return true;
}

bool BlockReader::Word(int &value, bool swapRule)
{
    std::uint32_t word = 0;
    const bool ok = Word(word, swapRule);
    value = static_cast<int>(word);
    return ok;
}

std::uint32_t BlockReader::UuidRoom() const
{
    // Tested before the subtraction, which is unsigned and would wrap to a huge room past the end.
    if (position_ >= ZELK_BLOCK_END)
        return 0;
    // The division rounds down, so a field that would fit only in part is not counted.
    return static_cast<std::uint32_t>((ZELK_BLOCK_END - position_) / ZELK_BLOCK_UUID_SIZE);
}

bool Encode(const ZELK_BLOCK &block, EncodedBlock &out)
{
    out.space.clear();
    out.lvm.clear();
    // A record without a UUID list is encoded with a count of 0.
    const int count = block.pRaidUUIDList != nullptr ? block.pRaidUUIDList->nItem : 0;
    // Where the UUIDs begin: the space fields and the five LVM words and
    // texts in front of them.
    constexpr std::size_t kUuidStart = kMagicSize + 3 * kWordSize + sizeof block.szReference +
                                       sizeof block.szReuseSpaceId + sizeof block.szDescription +
                                       3 * kWordSize + sizeof block.szVGPath +
                                       sizeof block.szVGUUID + kWordSize;
    constexpr std::size_t kUuidRoom =
        (ZELK_BLOCK_END - ZELK_BLOCK_OFFSET - kUuidStart) / ZELK_BLOCK_UUID_SIZE;
    // The count is checked before a byte is appended, so a refused list leaves both sections
    // empty.
    if (count < 0 || static_cast<std::size_t>(count) > kUuidRoom) {
        YLOG_ERR("%d RAID UUIDs do not fit a zelkblock (at most %zu)", count, kUuidRoom);
        return false;
    }
    // After the first text that fails, ok skips the later texts while the plain words are still
    // appended. The sections are then incomplete, and a false return means they must not be
    // written.
    bool ok = PutBlockText(out.space, block.szMagic, sizeof block.szMagic, "magic");
    // The version written is the constant, whatever version the record was read with.
    PutBlockWord(out.space, ZELK_BLOCK_VERSION);
    PutBlockWord(out.space, static_cast<std::uint32_t>(block.type));
    ok = ok && PutBlockText(out.space, block.szReference, sizeof block.szReference, "reference");
    ok = ok && PutBlockText(out.space, block.szReuseSpaceId, sizeof block.szReuseSpaceId,
                            "reuse space id");
    ok = ok && PutBlockText(out.space, block.szDescription, sizeof block.szDescription,
                            "description");
    PutBlockWord(out.space, static_cast<std::uint32_t>(block.spare));
    PutBlockWord(out.lvm, static_cast<std::uint32_t>(block.hasVG));
    ok = ok && PutBlockText(out.lvm, block.szVGPath, sizeof block.szVGPath, "group path");
    ok = ok && PutBlockText(out.lvm, block.szVGUUID, sizeof block.szVGUUID, "group UUID");
    PutBlockWord(out.lvm, static_cast<std::uint32_t>(block.designedPVCount));
    PutBlockWord(out.lvm, static_cast<std::uint32_t>(count));
    // Each UUID takes a full field, zero-filled, so the UUID at index i starts i times
    // ZELK_BLOCK_UUID_SIZE after the count word. A NULL entry fails the encoding.
    for (int i = 0; ok && i < count; ++i) {
        const char *uuid = YLIBCSzListGet(block.pRaidUUIDList, i);
        ok = uuid != nullptr && PutBlockText(out.lvm, uuid, ZELK_BLOCK_UUID_SIZE, "RAID UUID");
    }
    return ok;
}

bool DiskWritable(const char *disk)
{
    std::vector<std::string> arrays;
    // When the arrays cannot be listed, the disk counts as writable.
    if (ylib::raid::SysPathsMatching("/sys/block/md*", arrays) != 0)
        return true;
    const char *name = std::strncmp(disk, "/dev/", 5) == 0 ? disk + 5 : disk;
    constexpr std::string_view kPrefix = "/sys/block/md";
    for (const std::string &array : arrays) {
        // The sysfs name is rebuilt as a device path for the strict parse: "/sys/block/md101"
        // gives "/dev/md101" and 101. Names with anything but digits after "md" give no number and
        // are passed over.
        const std::optional<int> number =
            ylib::raid::MdNumberOf("/dev/md" + array.substr(kPrefix.size()));
        if (!number || *number <= 100)
            continue;
        // The kernel lists a member as dev-NAME below the array, for instance
        // /sys/block/md101/md/dev-sda. A member partition appears as dev-sda1, which the name
        // "sda" does not match.
        const std::string member = array + "/md/dev-" + name;
        if (::access(member.c_str(), F_OK) == 0)
            return false;
    }
    return true;
}

SzListPtr SpaceDisksCollect(const SPACE_INFO &space)
{
    SzListPtr disks(YLIBCSzListAlloc(128));
    if (!disks) {
        YLOG_ERR("Failed to alloc space disks, errno=0x%X", static_cast<unsigned>(errno));
        return nullptr;
    }
    const int count = WithBlockAddress(
        disks, [&](YLIBSZLIST **list) { return ZELKSpaceDiskEnum(&space, list); });
    // An enumeration that succeeds with 0 disks is a failure here as well, so a returned list
    // holds at least one.
    if (count < 1) {
        YLOG_ERR("Failed to enum disks of space '%s'", space.szPath);
        return nullptr;
    }
    return disks;
}

} // namespace ylib::space_block
