// The mounted-volume list of a well-filled appliance: 8 internal volumes and
// 64 USB partitions (8 disks of 8 partitions), listed by
// ZELKMountVolAllEnum with flags 0xF beside
// "df -B1 --output=source,target,avail,size" of the same mount points, and
// beside the same work done in this process by the C library (the mount
// table read with getmntent, statfs of each of those mount points), which
// pays no program start. Prints the median wall time of each, the mean CPU
// time (ours and the in-process baseline's in this process, df's in its
// own: a loaded machine stretches wall times, mostly df's start), what each
// found, and the ratios.
//
// It mounts volumes and writes the hot-plug tables at their real paths, so
// it runs only inside a throw-away root:
//   build/testing/sandbox_run build/bench/mount_vol_bench
// With "--list-once" it builds the same root and lists twice, untimed, for a
// tracer or profiler: the second listing follows a line "listing" on the
// standard error (valgrind --tool=callgrind
// --toggle-collect=ZELKMountVolAllEnum counts both).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <mntent.h>
#include <set>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <vector>

#include "bench/bench_timing.h"
#include "testing/support/root/fixture.h"
#include "testing/support/standins/md_arrays.h"
#include "testing/support/standins/standin_disks.h"
#include "testing/support/standins/sys_tree.h"
#include "testing/support/standins/usb_devices.h"
#include "ylib_fs.h"
#include "zelk_external_disk.h"
#include "zelk_mount_vol.h"
#include "zelk_space.h"
#include "zelk_usb.h"

namespace {

using namespace ylib_testing;

constexpr int kInternal = 8;
constexpr int kDisks = 8;
constexpr int kPartsPerDisk = 8;
constexpr int kRuns = 21;
constexpr unsigned long long kMiB = 1048576;

std::string BenchSpaceMap()
{
    std::string map = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<spaces>\n";
    for (int v = 1; v <= kInternal; ++v) {
        const std::string md = "/dev/md" + std::to_string(v + 1);
        const std::string ref = "/volume" + std::to_string(v);
        map += "\t<space path=\"" + md + "\" reference=\"" + ref + "\" >\n\t\t<device>\n"
               "\t\t\t<raid path=\"" + md + "\" uuid=\"" + std::to_string(v) +
               "1111111:22222222:33333333:44444444\" level=\"raid1\" version=\"1.2\">\n"
               "\t\t\t</raid>\n\t\t</device>\n\t\t<reference>\n"
               "\t\t\t<volume path=\"" + ref + "\" dev_path=\"" + md + "\">\n"
               "\t\t\t</volume>\n\t\t</reference>\n\t</space>\n";
    }
    return map + "</spaces>\n";
}

// One USB mass-storage device of the kernel's list.
std::string BenchUsbDevice(int dev)
{
    char text[512];
    std::snprintf(text, sizeof text,
                  "T:  Bus=01 Lev=01 Prnt=01 Port=%02d Cnt=01 Dev#=%3d Spd=480  MxCh= 0\n"
                  "D:  Ver= 2.00 Cls=00(>ifc ) Sub=00 Prot=00 MxPS=64 #Cfgs=  1\n"
                  "P:  Vendor=0781 ProdID=5567 Rev= 1.00\n"
                  "S:  Manufacturer=Maker\n"
                  "S:  Product=Disk\n"
                  "S:  SerialNumber=SER%04d\n"
                  "C:* #Ifs= 1 Cfg#= 1 Atr=80 MxPwr=500mA\n"
                  "I:* If#= 0 Alt= 0 #EPs= 2 Cls=08(stor.) Sub=06 Prot=50 Driver=usb-storage\n"
                  "\n",
                  dev, dev, dev);
    return text;
}

// What a board with these volumes and disks has: a running array behind
// each internal volume, on partitions of the internal disks, the disks'
// folders in /sys, and a partition table on each USB disk (a root without
// them makes the listing log, for each volume and disk, what a board never
// has to).
struct BenchRoot {
    ylib_testing::SysTree sys;
    std::vector<std::unique_ptr<Volume>> volumes;
    std::unique_ptr<ylib_testing::UsbDeviceList> usb;
    std::vector<std::string> mountPoints;
};

void BuildBenchRoot(BenchRoot &root)
{
    writeFile(ZELK_SPACE_MAP_FILE, BenchSpaceMap());
    // Internal disks on ports sda to sdh, USB disks on sdq to sdx.
    writeFile(ZELK_PORT_CONF, "usbportcfg=\"0xff0000\"\ninternalportcfg=\"0xff\"\n");
    for (const char *disk : {"sda", "sdb"}) {
        ylib_testing::addDisk(disk);
        root.sys.addDisk({.name = disk});
    }
    for (int v = 1; v <= kInternal; ++v) {
        const std::string part = std::to_string(v + 4);
        ylib_testing::addMdArray({.md = v + 1,
                             .sizeKiB = 64 * 1024,
                             .bytes = 64 * kMiB,
                             .members = {{"sda" + part, "in_sync", "0"},
                                         {"sdb" + part, "in_sync", "1"}}});
        const std::string point = "/volume" + std::to_string(v);
        root.volumes.push_back(
            std::make_unique<Volume>(point, 64 * kMiB, "/dev/md" + std::to_string(v + 1)));
        root.mountPoints.push_back(point);
    }
    std::string usbtab, guids, postfix, devices;
    for (int d = 0; d < kDisks; ++d) {
        const std::string disk = std::string("sd") + static_cast<char>('q' + d);
        ylib_testing::addDisk(disk);
        ylib_testing::setDiskSize(disk, 8ull << 30);
        // A Linux first partition at sector 2048: a data disk, no backup disk.
        ylib_testing::writeDiskBytes("/dev/" + disk, 0, ylib_testing::bootSector(0x83, 2048));
        root.sys.addDisk({.name = disk, .host = ylib_testing::SysTree::Host::NoHost});
        const int dev = d + 2;
        char path[64];
        std::snprintf(path, sizeof path, "/proc/bus/usb/001/%03d", dev);
        usbtab += disk + "=" + path + "\n";
        guids += disk + "=GUID-" + std::to_string(d) + "\n";
        postfix += std::to_string(d + 1) + "=GUID-" + std::to_string(d) + "\n";
        devices += BenchUsbDevice(dev);
        for (int p = 1; p <= kPartsPerDisk; ++p) {
            const std::string point = "/volumeUSB" + std::to_string(d * kPartsPerDisk + p) +
                                      "/usbshare";
            root.volumes.push_back(
                std::make_unique<Volume>(point, 16 * kMiB, "/dev/" + disk + std::to_string(p)));
            root.mountPoints.push_back(point);
        }
    }
    writeFile(ZELK_USB_TABLE, usbtab);
    writeFile(ZELK_USB_GUID_TABLE, guids);
    writeFile(ZELK_USB_POSTFIX_MAP, postfix);
    root.usb = std::make_unique<ylib_testing::UsbDeviceList>(devices);
}

double MedianMs(const std::function<bool()> &work)
{
    std::vector<double> ms;
    work(); // warm the caches
    for (int i = 0; i < kRuns; ++i) {
        const auto start = std::chrono::steady_clock::now();
        if (!work())
            return -1;
        const std::chrono::duration<double, std::milli> took =
            std::chrono::steady_clock::now() - start;
        ms.push_back(took.count());
    }
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}

// Mean CPU milliseconds of one run: this process's own, or its children's.
double CpuMs(bool children, const std::function<bool()> &work)
{
    auto now = [children] {
        struct rusage ru {};
        getrusage(children ? RUSAGE_CHILDREN : RUSAGE_SELF, &ru);
        return static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) * 1000.0 +
               static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1000.0;
    };
    const double start = now();
    for (int i = 0; i < kRuns; ++i) {
        if (!work())
            return -1;
    }
    return (now() - start) / kRuns;
}

int CountNodes(const ZELKVOLINFOLIST *head)
{
    int n = 0;
    for (; head != nullptr; head = head->pNext)
        ++n;
    return n;
}

} // namespace

int main(int argc, char **argv)
{
    struct stat st {};
    if (stat("/run/standin", &st) != 0) {
        std::fprintf(stderr, "mount_vol_bench: run it through sandbox_run\n");
        return 2;
    }
    BenchRoot root;
    BuildBenchRoot(root);
    if (argc == 2 && std::string(argv[1]) == "--list-once") {
        ZELKMountVolInfoFree(ZELKMountVolAllEnum(nullptr, 0xF));
        std::fputs("listing\n", stderr);
        ZELKVOLINFOLIST *list = ZELKMountVolAllEnum(nullptr, 0xF);
        const int found = CountNodes(list);
        ZELKMountVolInfoFree(list);
        return found == kInternal + kDisks * kPartsPerDisk ? 0 : 1;
    }

    int listed = 0, writable = 0;
    const auto listVolumes = [&] {
        ZELKVOLINFOLIST *list = ZELKMountVolAllEnum(nullptr, 0xF);
        listed = CountNodes(list);
        writable = 0;
        for (const ZELKVOLINFOLIST *n = list; n != nullptr; n = n->pNext)
            writable += n->isWritable;
        ZELKMountVolInfoFree(list);
        return listed > 0;
    };
    std::vector<std::string> df = {"df", "-B1", "--output=source,target,avail,size"};
    df.insert(df.end(), root.mountPoints.begin(), root.mountPoints.end());
    std::size_t dfLines = 0;
    const auto runDf = [&] {
        const ylib_testing::RunResult r = ylib_testing::run(df);
        dfLines = static_cast<std::size_t>(std::count(r.out.begin(), r.out.end(), '\n'));
        return r.status == 0;
    };
    const std::set<std::string> wanted(root.mountPoints.begin(), root.mountPoints.end());
    std::size_t statted = 0;
    const auto mountTable = [&] {
        FILE *table = setmntent("/proc/mounts", "re");
        if (table == nullptr)
            return false;
        statted = 0;
        struct mntent entry {};
        char buf[4096];
        while (getmntent_r(table, &entry, buf, sizeof buf) != nullptr) {
            struct statfs fs {};
            if (wanted.count(entry.mnt_dir) != 0 && statfs(entry.mnt_dir, &fs) == 0)
                ++statted;
        }
        endmntent(table);
        return statted == wanted.size();
    };
    const double ours = MedianMs(listVolumes);
    const double baseline = MedianMs(runDf);
    const double oursCpu = CpuMs(false, listVolumes);
    const double baselineCpu = CpuMs(true, runDf);
    const double inProcess = MedianMs(mountTable);
    const double inProcessCpu = CpuMs(false, mountTable);

    std::printf("mount points:                    %zu (%d internal, %d USB partitions)\n",
                root.mountPoints.size(), kInternal, kDisks * kPartsPerDisk);
    std::printf("ZELKMountVolAllEnum(NULL, 0xF):  %8.3f ms  cpu %8.3f ms  (%d volumes, %d writable)"
                "\n", ours, oursCpu, listed, writable);
    std::printf("df -B1 --output=...:             %8.3f ms  cpu %8.3f ms  (%zu lines with its header)"
                "\n", baseline, baselineCpu, dfLines);
    std::printf("getmntent and statfs:            %8.3f ms  cpu %8.3f ms  (%zu mount points)\n",
                inProcess, inProcessCpu, statted);
    const double ratio = baseline > 0 ? ours / baseline : 0.0;
    const double cpuRatio = baselineCpu > 0 ? oursCpu / baselineCpu : 0.0;
    std::printf("ratio to df:                     %8.2f      cpu %8.2f\n", ratio, cpuRatio);
    std::printf("ratio to getmntent and statfs:   %8.2f      cpu %8.2f\n",
                inProcess > 0 ? ours / inProcess : 0.0,
                inProcessCpu > 0 ? oursCpu / inProcessCpu : 0.0);
    bench_timing::Report("volume list, 8 internal and 64 USB", "getmntent and statfs in process",
                         ours, inProcess, 5);
    return ours < 0 || baseline < 0 || oursCpu < 0 || baselineCpu < 0 || inProcess < 0 ||
                   inProcessCpu < 0
               ? 1
               : 0;
}
