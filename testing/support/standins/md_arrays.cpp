#include "testing/support/standins/md_arrays.h"

#include <cerrno>
#include <cstring>
#include <linux/major.h>
#include <linux/raid/md_u.h>
#include <sys/mount.h>
#include <unistd.h>

#include "testing/preload/md_control.h"
#include "testing/support/standins/standin.h"
#include "testing/support/standins/standin_disks.h"

namespace ylib_testing {
namespace {

std::string mdFile(int md, const char *what)
{
    return std::string(ZELK_STANDIN_MD_DIR) + "/md" + std::to_string(md) + "." + what;
}

std::string listingFile(const std::string &name)
{
    return std::string(ZELK_STANDIN_MDADM_DIR) + "/" + name + ".examine";
}

} // namespace

void addMdArray(const MdArray &a)
{
    const std::string name = "md" + std::to_string(a.md);
    if (a.device) {
        addDisk(name, 4096);
        setDiskSize(name, a.bytes);
    }
    // Starts zeroed, so the fields not set below read as 0. The struct goes to the file as raw
    // bytes, which ties the reader to this same layout.
    mdu_array_info_t info {};
    info.major_version = a.majorVersion;
    info.minor_version = a.minorVersion;
    info.level = a.level;
    // The field is a signed int: a size above 2147483647 keeps its bits but turns negative, so
    // 4294967295 is stored as -1.
    info.size = static_cast<int>(a.sizeKiB);
    info.nr_disks = static_cast<int>(a.members.size());
    info.raid_disks = a.raidDisks;
    info.md_minor = a.md;
    info.active_disks = a.activeDisks;
    info.working_disks = a.activeDisks;
    info.spare_disks = a.spareDisks;
    writeFile(mdFile(a.md, "info"),
              std::string_view(reinterpret_cast<const char *>(&info), sizeof info));
    writeFile(mdFile(a.md, "status"), std::to_string(a.statusWord) + "\n");
    writeFile(mdFile(a.md, "sync"), std::to_string(a.sync[0]) + " " + std::to_string(a.sync[1]) +
                                        " " + std::to_string(a.sync[2]) + "\n");
    // Raised after the three control files are written, so whoever notices the change finds them
    // complete.
    controlChanged();
    const std::string folder = "/sys/block/" + name + "/md";
    makeDir(folder);
    for (const MdMember &m : a.members) {
        writeFile(folder + "/dev-" + m.name + "/state", m.state + "\n");
        writeFile(folder + "/dev-" + m.name + "/slot", m.slot + "\n");
    }
}

void stopMdArray(int md)
{
    ::unlink(mdFile(md, "info").c_str());
    // The status and sync files stay behind; only the info file decides whether the array runs.
    controlChanged();
}

bool mdArrayRunning(int md) { return ::access(mdFile(md, "info").c_str(), F_OK) == 0; }

void setMdadmListing(const std::string &name, std::string_view listing)
{
    writeFile(listingFile(name), listing);
}

bool hasMdadmListing(const std::string &name)
{
    return ::access(listingFile(name).c_str(), F_OK) == 0;
}

void failMdadmStop() { writeFile(std::string(ZELK_STANDIN_MDADM_DIR) + "/stop.fail", ""); }

StandinProgram mdadmStandin()
{
    makeDir(ZELK_STANDIN_MDADM_DIR);
    const std::string dir = ZELK_STANDIN_MDADM_DIR;
    return StandinProgram("/sbin/mdadm",
                          "case \"$1\" in\n"
                          "-E) f='" + dir + "/'\"${2##*/}\".examine\n"
                          "    [ -f \"$f\" ] || exit 1\n"
                          "    exec cat \"$f\" ;;\n"
                          "-S) [ -e '" + dir + "/stop.fail' ] && exit 1\n"
                          "    rm -f '" ZELK_STANDIN_MD_DIR "/'\"${2##*/}\".info\n"
                          "    exit 0 ;;\n"
                          "--zero-superblock) rm -f '" + dir + "/'\"${2##*/}\".examine\n"
                          "    exit 0 ;;\n"
                          "esac\n"
                          "exit 2\n");
}

} // namespace ylib_testing

namespace ylib_testing {

ProcFileLines::ProcFileLines(std::string procPath, std::string_view text)
    : path_(std::move(procPath))
{
    // Slashes become underscores, so "/proc/devices" is kept as "proc_proc_devices" and different
    // /proc paths get files of their own.
    std::string fixture = std::string(ZELK_STANDIN_DIR) + "/proc";
    for (char c : path_)
        fixture += c == '/' ? '_' : c;
    writeFile(fixture, text);
    if (::mount(fixture.c_str(), path_.c_str(), nullptr, MS_BIND, nullptr) != 0)
        throw FixtureError("bind " + fixture + " over " + path_ + ": " + std::strerror(errno));
}

// A lazy unmount: it takes the text away from the path even while some process still has the file
// open.
ProcFileLines::~ProcFileLines() { ::umount2(path_.c_str(), MNT_DETACH); }

} // namespace ylib_testing
