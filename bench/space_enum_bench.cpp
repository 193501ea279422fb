// Enumerating a space map of about a thousand spaces: four storage pools of
// 249 logical volumes each (volumes and LUNs), every pool over two of eight
// running arrays. ZELKSpaceInfoEnum with mask 7 beside the irreducible work
// done with real tools: "xmllint --noout" of the same map and one "cat" of
// every sysfs file of the arrays (two programs started per run, so mostly
// their start-up), and beside the same work done in this process: a libxml2
// parse of the same map, a read of each of those sysfs files and the same
// failed opens of the volumes' devices. Prints the median times and both
// ratios (aim against the second: within 5 times).
//
// It writes the real paths (/sys, /tmp/space, /dev/md*), so it runs only
// inside a throw-away root:   build/testing/sandbox_run build/bench/space_enum_bench
#include <fcntl.h>
#include <cstdio>
#include <libxml/parser.h>
#include <unistd.h>
#include <functional>
#include <glob.h>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <vector>

#include "bench/bench_timing.h"
#include "testing/support/root/fixture.h"
#include "testing/support/standins/md_arrays.h"
#include "testing/support/standins/standin_disks.h"
#include "testing/support/standins/sys_tree.h"
#include "zelk_external_disk.h"
#include "zelk_space.h"

extern char **environ;

namespace {


constexpr int kPools = 4;
constexpr int kVolumesPerPool = 249;
constexpr int kRuns = 5;

std::string ArrayUuid(int md)
{
    char text[40];
    std::snprintf(text, sizeof text, "%08d:5e6f7a8b:9c0d1e2f:30415263", md);
    return text;
}

// Arrays md2 to md9, each a RAID 1 of partition 5 of two disks.
void MakeArrays()
{
    for (int i = 0; i < 2 * kPools; ++i) {
        const int md = 2 + i;
        const std::string a = std::string("sd") + static_cast<char>('a' + 2 * i) + "5";
        const std::string b = std::string("sd") + static_cast<char>('b' + 2 * i) + "5";
        ylib_testing::addMdArray({.md = md, .members = {{a, "in_sync", "0"}, {b, "in_sync", "1"}}});
    }
}

// The device-mapper node of every logical volume of the map: the list asks
// each for its size (twice: for the pool and for the group its volumes
// share), and in the throw-away root none is there.
std::vector<std::string> gMapperDevices;

std::string MakeMap()
{
    std::string map = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<spaces>\n";
    int lun = 0;
    for (int p = 1; p <= kPools; ++p) {
        const std::string vg = "/dev/vg" + std::to_string(p);
        map += "\t<space path=\"" + vg + "\" reference=\"@storage_pool\" >\n\t\t<device>\n"
               "\t\t\t<lvm path=\"" + vg + "\" uuid=\"pool-uuid-" + std::to_string(p) +
               "\" designed_pv_counts=\"2\" status=\"normal\" total_size=\"5998838415360\""
               " free_size=\"998579896320\" pe_size=\"4194304\">\n\t\t\t\t<raids>\n";
        for (int md = 2 * p; md <= 2 * p + 1; ++md)
            map += "\t\t\t\t\t<raid path=\"/dev/md" + std::to_string(md) + "\" uuid=\"" +
                   ArrayUuid(md) + "\" level=\"raid1\" version=\"1.2\">\n\t\t\t\t\t</raid>\n";
        map += "\t\t\t\t</raids>\n\t\t\t</lvm>\n\t\t</device>\n\t\t<reference>\n"
               "\t\t\t<volumes>\n";
        std::string luns;
        for (int v = 0; v < kVolumesPerPool; ++v) {
            if (v % 3 == 2) {
                const std::string n = std::to_string(lun++);
                luns += "\t\t\t\t<iscsitrg path=\"LUN_" + n + "\" dev_path=\"" + vg + "/iscsi_" +
                        n + "\">\n\t\t\t\t</iscsitrg>\n";
                gMapperDevices.push_back("/dev/mapper/vg" + std::to_string(p) + "-iscsi_" + n);
            } else {
                const std::string n = std::to_string(p * 1000 + v);
                map += "\t\t\t\t<volume path=\"/volume" + n + "\" dev_path=\"" + vg +
                       "/volume_" + n + "\">\n\t\t\t\t</volume>\n";
                gMapperDevices.push_back("/dev/mapper/vg" + std::to_string(p) + "-volume_" + n);
            }
        }
        map += "\t\t\t</volumes>\n\t\t\t<iscsitrgs>\n" + luns +
               "\t\t\t</iscsitrgs>\n\t\t</reference>\n\t</space>\n";
    }
    return map + "</spaces>\n";
}

bool Spawn(const std::vector<std::string> &args)
{
    std::vector<char *> argv;
    for (const std::string &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = -1;
    return rc == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

std::vector<std::string> ArraySysFiles()
{
    std::vector<std::string> files;
    glob_t g{};
    if (glob("/sys/block/md*/md/dev-*/*", 0, nullptr, &g) == 0)
        files.assign(g.gl_pathv, g.gl_pathv + g.gl_pathc);
    globfree(&g);
    return files;
}

// What xmllint and cat did, in this process: the map parsed into a tree and
// freed, every sysfs file read whole; and the same opens of the volumes'
// devices, which fail as the list's do.
bool ParseAndRead(const std::vector<std::string> &sysFiles)
{
    for (int pass = 0; pass < 2; ++pass)
        for (const std::string &dev : gMapperDevices) {
            const int fd = open(dev.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd >= 0) close(fd);
        }
    xmlDocPtr doc = xmlReadFile(ZELK_SPACE_MAP_FILE, nullptr, XML_PARSE_NONET);
    if (doc == nullptr)
        return false;
    xmlFreeDoc(doc);
    char buf[4096];
    for (const std::string &f : sysFiles) {
        const int fd = open(f.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return false;
        ssize_t n;
        while ((n = read(fd, buf, sizeof buf)) > 0) {
        }
        close(fd);
        if (n < 0)
            return false;
    }
    return true;
}

double MedianMs(const std::function<bool()> &work)
{
    return bench_timing::MedianMs(kRuns, work);
}

} // namespace

int main()
{
    struct stat st {};
    if (stat("/run/standin", &st) != 0) {
        std::fprintf(stderr, "space_enum_bench: run it through sandbox_run\n");
        return 2;
    }
    ylib_testing::SysTree sys;
    ylib_testing::writeFile(ZELK_PORT_CONF,
                            "usbportcfg=\"0x300000\"\ninternalportcfg=\"0xffff\"\n");
    MakeArrays();
    ylib_testing::writeFile(ZELK_SPACE_MAP_FILE, MakeMap());

    int listed = 0;
    const double enumerate = MedianMs([&listed] {
        SPACE_INFO *head = nullptr;
        listed = ZELKSpaceInfoEnum(7, &head);
        ZELKSpaceInfoListFree(head);
        return listed == kPools * (kVolumesPerPool + 1);
    });
    std::vector<std::string> cat = {"cat"};
    const std::vector<std::string> sysFiles = ArraySysFiles();
    cat.insert(cat.end(), sysFiles.begin(), sysFiles.end());
    const double baseline = MedianMs([&cat] {
        return Spawn({"xmllint", "--noout", ZELK_SPACE_MAP_FILE}) && Spawn(cat);
    });

    const double inProcess = MedianMs([&sysFiles] { return ParseAndRead(sysFiles); });

    std::printf("spaces listed %d (%d pools, %d arrays, %zu sysfs files)\n", listed, kPools,
                2 * kPools, sysFiles.size());
    std::printf("ZELKSpaceInfoEnum(7) %.1f ms, xmllint --noout + cat %.1f ms, ratio %.2f\n",
                enumerate, baseline, enumerate / baseline);
    std::printf("ZELKSpaceInfoEnum(7) %.1f ms, libxml2 parse + sysfs reads %.1f ms, ratio %.2f\n",
                enumerate, inProcess, enumerate / inProcess);
    bench_timing::Report("space list, about 1000 spaces",
                         "libxml2 parse, sysfs reads and the same failed opens in process",
                         enumerate, inProcess, 5);
    return 0;
}
