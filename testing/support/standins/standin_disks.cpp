/*
 * Makes emulated disks out of a file under /dev and control files named <name>.<what>, and keeps
 * the list of refused opens. The setters for sizes, drive blocks and power mode go through
 * setDiskFile, which writes or removes one control file and then raises the generation, because
 * processes hold copies until it changes. writeDiskBytes works on the bytes of the file itself and
 * raises no generation; bootSector only builds a sector for a caller to write.
 */
#include "testing/support/standins/standin_disks.h"

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

#include "testing/preload/disk_control.h"
#include "testing/support/root/fixture.h"
#include "testing/support/standins/standin.h"

namespace ylib_testing {
namespace {

std::string diskFile(const std::string &name, const char *what)
{
    return std::string(ZELK_STANDIN_DISK_DIR) + "/" + name + "." + what;
}

// Writes a control file of the disk (nullopt: removes it), for every
// process to see at its next request.
void setDiskFile(const std::string &name, const char *what, std::optional<std::string_view> text)
{
    if (text)
        writeFile(diskFile(name, what), *text);
    else
        ::unlink(diskFile(name, what).c_str());
    controlChanged();
}

// The size is checked before anything is written, so a wrong block leaves the previous one in
// place. nullopt skips the check and removes the file.
void setBlock(const std::string &name, const char *what, std::optional<std::string_view> block)
{
    if (block && block->size() != 512)
        throw FixtureError(std::string("a drive's ") + what + " block is 512 bytes");
    setDiskFile(name, what, block);
}

} // namespace

void addDisk(const std::string &name, std::uint64_t fileBytes)
{
    const std::string path = "/dev/" + name;
    writeFile(path, "", 0660);
    // Growing the empty file allocates no data, and its bytes read as zeros. The "disk" control
    // file follows only once the size is right.
    if (::truncate(path.c_str(), static_cast<off_t>(fileBytes)) != 0)
        throw FixtureError("size of " + path);
    setDiskFile(name, "disk", "");
}

void writeDiskBytes(const std::string &path, std::uint64_t offset, std::string_view bytes)
{
    // Opened without O_CREAT, so the file must exist already. A write past its end makes it
    // longer, and a short write counts as a failure.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        throw FixtureError("open " + path);
    const ssize_t n = ::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset));
    ::close(fd);
    if (n != static_cast<ssize_t>(bytes.size()))
        throw FixtureError("write " + path);
}

std::string bootSector(unsigned char type, std::uint32_t start, bool signature)
{
    std::string s(512, '\0');
    // The first partition entry starts at byte 446, with its type at 446 + 4 and its start sector
    // at 446 + 8, lowest byte first. Start 2048 (0x800) is stored as 00 08 00 00.
    s[450] = static_cast<char>(type);
    for (int i = 0; i < 4; ++i)
        s[static_cast<std::size_t>(454 + i)] = static_cast<char>(start >> (8 * i) & 0xFF);
    if (signature) {
        s[510] = static_cast<char>(0x55);
        s[511] = static_cast<char>(0xAA);
    }
    return s;
}

void setDiskSize(const std::string &name, std::optional<std::uint64_t> bytes)
{
    if (bytes)
        setDiskFile(name, "size", std::to_string(*bytes) + "\n");
    else
        setDiskFile(name, "size", std::nullopt);
}

// Kept in a file of its own, so setDiskSize with nullopt does not undo it.
void setDiskSize64(const std::string &name, std::uint64_t bytes)
{
    setDiskFile(name, "size64", std::to_string(bytes) + "\n");
}

void setSmartValues(const std::string &name, std::optional<std::string_view> block)
{
    setBlock(name, "smart", block);
}

void setSmartThresholds(const std::string &name, std::optional<std::string_view> block)
{
    setBlock(name, "thresholds", block);
}

void setIdentify(const std::string &name, std::optional<std::string_view> block)
{
    setBlock(name, "identify", block);
}

void setPowerMode(const std::string &name, int mode)
{
    setDiskFile(name, "power", std::to_string(mode) + "\n");
}

void refuseOpen(const std::string &path, int error)
{
    // Rules are stored one a line as "<errno> <path>", such as "13 /dev/sda", so a newline in the
    // path would split the rule.
    if (path.rfind("/dev/", 0) != 0 || path.find('\n') != std::string::npos)
        throw FixtureError("only paths under /dev/ can be refused: " + path);
    std::string rules;
    // A list that cannot be read is taken as empty, which is the normal case for the first rule.
    try {
        rules = readFile(ZELK_STANDIN_OPEN_REFUSALS);
    } catch (const FixtureError &) {
    }
    // Replaced whole, so no process reads half a rule.
    const std::string next = std::string(ZELK_STANDIN_OPEN_REFUSALS) + ".new";
    writeFile(next, rules + std::to_string(error) + " " + path + "\n");
    if (::rename(next.c_str(), ZELK_STANDIN_OPEN_REFUSALS) != 0)
        throw FixtureError("refuse an open: rename " + next);
    // Raised only after the rename; earlier, a process could load the old list again and keep it.
    controlChanged();
}

} // namespace ylib_testing
