// What the patch tests build in the throw-away root: version files of a
// patch, of the running system and of the system on the disk, the partition
// tool's answers, and a disk's system partition that "/bin/mount" really
// mounts at the mount point it is given.
#pragma once

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <syslog.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "testing/support/root/fixture.h"

namespace patch_fixture {

// What every patch test takes from the fixture builder.
using namespace ylib_testing;

using Keys = std::vector<std::pair<std::string, std::string>>;
// A key's new value, or nullopt to leave the key out.
using Edits = std::vector<std::pair<std::string, std::optional<std::string>>>;

inline const std::string kPatchDir = "/tmp/patch";
inline const std::string kModel = "zelk_ppc_x";

// The key="value" text of the keys after the edits.
inline std::string VersionText(Keys keys, const Edits &edits = {})
{
    for (const auto &[key, value] : edits) {
        bool found = false;
        for (auto it = keys.begin(); it != keys.end(); ++it) {
            if (it->first != key) continue;
            found = true;
            if (value)
                it->second = *value;
            else
                keys.erase(it);
            break;
        }
        if (!found && value) keys.emplace_back(key, *value);
    }
    std::string text;
    for (const auto &[key, value] : keys) text += key + "=\"" + value + "\"\n";
    return text;
}

// Patch 4.2, build 2100: needs 100000 KB on the system partition and 2048
// KB (twice over) on a volume.
inline std::string PatchVersion(const Edits &edits = {})
{
    return VersionText({{"unique", kModel},
                        {"majorversion", "4"},
                        {"minorversion", "2"},
                        {"buildphase", "0"},
                        {"buildnumber", "2100"},
                        {"extractsize", "100000"},
                        {"packageextractsize", "2048"}},
                       edits);
}

// An installed 4.1, build 2000.
inline std::string SystemVersion(const Edits &edits = {})
{
    return VersionText(
        {{"majorversion", "4"}, {"minorversion", "1"}, {"buildphase", "0"}, {"buildnumber", "2000"}},
        edits);
}

// A system's two files under a root ("" for the running system); nullopt
// leaves the file out.
inline void WriteSystem(const std::string &root, const std::optional<std::string> &info,
                        const std::optional<std::string> &version)
{
    ylib_testing::removeTree(root + "/etc.defaults/zelkinfo.conf");
    ylib_testing::removeTree(root + "/etc.defaults/VERSION");
    if (info) ylib_testing::writeFile(root + "/etc.defaults/zelkinfo.conf", *info);
    if (version) ylib_testing::writeFile(root + "/etc.defaults/VERSION", *version);
}

inline std::string Unique(const std::string &model) { return "unique=\"" + model + "\"\n"; }

// A build without RAID whose system partition is partition 1 of the disk:
// the partition tool answers for partitions 1 and 3 with these lines (an
// empty line: it prints nothing, the partition cannot be read). Plain
// scripts: their calls need no record.
class PartitionTool {
public:
    PartitionTool()
    {
        ylib_testing::writeFile("/bin/get_key_value", "#!/bin/sh\necho no\n", 0755);
        ylib_testing::writeFile(
            "/sbin/sfdisk",
            "#!/bin/sh\ncase \"$3\" in -N1) cat /tmp/sfdisk-1;; -N3) cat /tmp/sfdisk-3;; esac\n", 0755);
        Set(530082, 1333332);
    }
    void Set(long long hda1Sectors, long long hda3Start)
    {
        SetLines(hda1Sectors < 0 ? "" : "/dev/hda1 63 530144 " + std::to_string(hda1Sectors) + " 83 Linux\n",
                 hda3Start < 0 ? ""
                               : "/dev/hda3 " + std::to_string(hda3Start) +
                                     " 9999999 8000000 fd Linux raid autodetect\n");
    }
    void SetLines(const std::string &hda1, const std::string &hda3)
    {
        ylib_testing::writeFile("/tmp/sfdisk-1", hda1);
        ylib_testing::writeFile("/tmp/sfdisk-3", hda3);
    }
};

// The disk's system partition: a tmpfs of a size at "/tmp/disk" whose
// source is "/dev/sda1", and a "/bin/mount" that binds it at the mount point
// it is given, so what a stage writes there stays on the disk after the
// real umount has taken the mount away. While "/tmp/disk-fails" exists the
// mount fails with 32, as a mount of a missing device does.
class DiskMount {
public:
    explicit DiskMount(std::uint64_t bytes = 8 << 20)
        : disk_("/tmp/disk", bytes, "/dev/sda1"), tool_(Install())
    {
    }
    std::vector<ylib_testing::ProgramCall> calls() const { return tool_.calls(); }
    // Empties the disk.
    static void Clear() { ylib_testing::emptyFolder("/tmp/disk"); }
    static void SetFails(bool fails)
    {
        if (fails)
            ylib_testing::writeFile("/tmp/disk-fails", "");
        else
            std::remove("/tmp/disk-fails");
    }

private:
    static ylib_testing::StandinProgram Install()
    {
        // Once: later on "/bin/mount" is the stand-in itself.
        if (access("/usr/local/sbin/real-mount", X_OK) != 0)
            ylib_testing::run({"/bin/cp", "/bin/mount", "/usr/local/sbin/real-mount"});
        return ylib_testing::StandinProgram(
            "/bin/mount",
            "dev=; dir=\n"
            "for a in \"$@\"; do case \"$a\" in -*) ;; *) if [ -z \"$dev\" ]; then dev=$a; else dir=$a; fi;; esac; done\n"
            "[ -e /tmp/disk-fails ] && exit 32\n"
            "[ \"$dev\" = /dev/sda1 ] || exit 32\n"
            "exec /usr/local/sbin/real-mount --bind /tmp/disk \"$dir\"\n");
    }
    ylib_testing::Volume disk_;
    ylib_testing::StandinProgram tool_;
};

// Whether something is mounted at the path.
inline bool IsMounted(const std::string &path)
{
    std::ifstream mounts("/proc/mounts");
    for (std::string dev, dir, rest; mounts >> dev >> dir && std::getline(mounts, rest);)
        if (dir == path) return true;
    return false;
}

// Every line logged before this call has reached the capture.
inline void SyncLog(const ylib_testing::SyslogCapture &log)
{
    static int n = 0;
    const std::string marker = "test-sync-" + std::to_string(++n);
    syslog(LOG_ERR, "%s", marker.c_str());
    log.waitFor(marker);
}

inline bool LogHas(const ylib_testing::SyslogCapture &log, const std::string &text)
{
    for (const std::string &line : log.lines())
        if (line.find(text) != std::string::npos) return true;
    return false;
}

// The texts of the update log, without their time stamps.
inline std::vector<std::string> UpdateLogTexts(const std::string &path)
{
    std::vector<std::string> texts;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        const auto tab = line.find('\t');
        texts.push_back(tab == std::string::npos ? line : line.substr(tab + 1));
    }
    return texts;
}

} // namespace patch_fixture
