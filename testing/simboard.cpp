// simboard: the simulated boards of the demo and the benchmark, inside a
// throw-away root (sandbox_run with the stand-in library).
//
//   simboard install full|tinlet PATCHDIR SCALE   the flash and the patch's images
//   simboard check   full|tinlet PATCHDIR SCALE   what the update made of the flash
//   simboard layout  full|tinlet PATCHDIR SCALE   "device bytes image" per partition
//   simboard floor   full|tinlet PATCHDIR SCALE   the flash I/O of an update, alone
//
// The boards are those of testing/support/fixtures/sim_board.h with 64 KiB erase
// blocks: SCALE 2 makes 16 MiB of flash.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <mtd/mtd-user.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "testing/support/fixtures/fis_bytes.h"
#include "testing/support/fixtures/sim_board.h"
#include "testing/support/root/fixture.h"
#include "testing/support/standins/standin_devices.h"

namespace {

using namespace ylib_testing;

constexpr uint32_t kEraseSize = 0x10000;

std::string device(const SimPartition &p)
{
    return "/dev/mtd" + std::to_string(p.mtd);
}

// Compares every partition with what a successful update leaves: the new
// image followed by erased flash where the patch had one, the old flash
// elsewhere, and a directory whose entries give the new data lengths.
int check(const SimBoard &board)
{
    std::vector<FisEntryBytes> entries = fisEntries(board);
    int wrong = 0;
    for (size_t i = 0; i + 1 < board.parts.size(); ++i) {
        const SimPartition &p = board.parts[i];
        std::string want = oldFlash(board, i);
        if (p.newImage) {
            want = newImage(board, i);
            want.resize(static_cast<size_t>(p.blocks) * board.eraseSize, '\xFF');
            entries[i].dataLength = *p.newImage;
        }
        const bool same = ylib_testing::mtdFlash(p.mtd) == want;
        wrong += same ? 0 : 1;
        if (p.newImage)
            std::printf("  %-15s %-10s rewritten: %s (%u bytes of %s, then erased flash)\n",
                        p.name.c_str(), device(p).c_str(),
                        same ? "holds the new image" : "DOES NOT hold the new image", *p.newImage,
                        p.file.c_str());
        else
            std::printf("  %-15s %-10s kept: %s\n", p.name.c_str(), device(p).c_str(),
                        same ? "unchanged" : "CHANGED");
    }
    const SimPartition &fis = board.parts.back();
    std::string directory = fisDirectory(entries);
    directory.resize(static_cast<size_t>(fis.blocks) * board.eraseSize, '\xFF');
    const bool same = ylib_testing::mtdFlash(fis.mtd) == directory;
    wrong += same ? 0 : 1;
    std::printf("  %-15s %-10s %s\n", fis.name.c_str(), device(fis).c_str(),
                same ? "entries hold the new data lengths" : "entries are NOT as expected");
    return wrong == 0 ? 0 : 1;
}

// Writes all the bytes; false on a failed write.
bool writeAll(int fd, const char *data, size_t size)
{
    while (size > 0) {
        const ssize_t put = ::write(fd, data, size);
        if (put <= 0)
            return false;
        data += put;
        size -= static_cast<size_t>(put);
    }
    return true;
}

// What no update can do with less, in one process, on the same emulated
// flash: every partition read once and written into a backup file beside
// the patch (each file synced, the folder synced, renamed into place, as
// the update keeps its backup, and removed again at the end, as a
// successful update removes it), every partition with a new image unlocked
// and its blocks erased, the image written in 16384-byte chunks and read
// back in 8192-byte chunks for comparison. The devices are regular files of
// the throw-away root: a read returns all it is asked for before their end.
int floorRun(const SimBoard &board, const std::string &patchDir)
{
    std::vector<char> chunk(16384), image(8192), flash(8192);
    const std::string building = patchDir + "/floor.backup.tmp";
    const std::string backup = patchDir + "/floor.backup";
    if (::mkdir(building.c_str(), 0700) != 0)
        return 1;
    std::vector<std::string> files;
    for (const SimPartition &p : board.parts) {
        const int fd = ::open(device(p).c_str(), O_RDONLY | O_CLOEXEC);
        files.push_back("mtd" + std::to_string(p.mtd));
        const int out = ::open((building + "/" + files.back()).c_str(),
                               O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0 || out < 0)
            return 1;
        ssize_t got;
        while ((got = ::read(fd, chunk.data(), chunk.size())) > 0)
            if (!writeAll(out, chunk.data(), static_cast<size_t>(got)))
                return 1;
        ::close(fd);
        if (got < 0 || ::fsync(out) != 0 || ::close(out) != 0)
            return 1;
    }
    for (const std::string &folder : {building, patchDir}) {
        const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir < 0 || ::fsync(dir) != 0)
            return 1;
        ::close(dir);
        if (folder == building && ::rename(building.c_str(), backup.c_str()) != 0)
            return 1;
    }
    for (const SimPartition &p : board.parts) {
        if (!p.newImage)
            continue;
        const int fd = ::open(device(p).c_str(), O_RDWR | O_CLOEXEC);
        const int in = ::open((patchDir + "/" + p.file).c_str(), O_RDONLY | O_CLOEXEC);
        mtd_info_user info{};
        if (fd < 0 || in < 0 || ::ioctl(fd, MEMGETINFO, &info) != 0)
            return 1;
        erase_info_user all{0, info.size};
        if (::ioctl(fd, MEMUNLOCK, &all) != 0 || ::ioctl(fd, MEMERASE, &all) != 0)
            return 1;
        ssize_t got;
        while ((got = ::read(in, chunk.data(), chunk.size())) > 0)
            if (::write(fd, chunk.data(), static_cast<size_t>(got)) != got)
                return 1;
        if (got < 0 || ::lseek(fd, 0, SEEK_SET) != 0 || ::lseek(in, 0, SEEK_SET) != 0)
            return 1;
        while ((got = ::read(in, image.data(), image.size())) > 0)
            if (::read(fd, flash.data(), static_cast<size_t>(got)) != got ||
                std::memcmp(image.data(), flash.data(), static_cast<size_t>(got)) != 0)
                return 1;
        ::close(in);
        ::close(fd);
    }
    for (const std::string &f : files)
        if (::unlink((backup + "/" + f).c_str()) != 0)
            return 1;
    return ::rmdir(backup.c_str()) == 0 ? 0 : 1;
}

int usage()
{
    std::fprintf(stderr, "usage: simboard install|check|layout|floor full|tinlet PATCHDIR SCALE\n");
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 5)
        return usage();
    const std::string command = argv[1], kind = argv[2], patchDir = argv[3];
    const uint32_t scale = static_cast<uint32_t>(std::strtoul(argv[4], nullptr, 10));
    if ((kind != "full" && kind != "tinlet") || scale == 0)
        return usage();
    try {
        const SimBoard board =
            kind == "tinlet" ? tinletBoard(kEraseSize, scale) : fullBoard(kEraseSize, scale);
        if (command == "install") {
            installBoard(board, patchDir);
            return 0;
        }
        if (command == "check")
            return check(board);
        if (command == "floor")
            return floorRun(board, patchDir);
        if (command == "layout") {
            for (const SimPartition &p : board.parts)
                std::printf("%s %u %s\n", device(p).c_str(), p.blocks * board.eraseSize,
                            p.newImage ? (patchDir + "/" + p.file).c_str() : "-");
            return 0;
        }
    } catch (const std::exception &e) {
        std::fprintf(stderr, "simboard: %s\n", e.what());
        return 1;
    }
    return usage();
}
