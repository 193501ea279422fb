// The folder copy between two tmpfs volumes: 10 000 files (256 MiB) in 100
// folders copied by ZELKFileCopyDirectory with indexing off, then the same
// tree with side data for one file in ten (a stream side file and a side
// folder holding a thumbnail), each beside `cp -a` of the same tree; both
// timed with the removal of the last run's target and, the fair comparison,
// with that removal outside the timing. Prints the median times and their
// ratios (aim: within 1.5 times).
//
// It writes under /volume1 and /volume2, so it runs only inside a throw-away
// root:
//   build/testing/sandbox_run build/bench/file_copy_bench [FOLDERS]
// (FOLDERS of 100 files each, fewer than 100 for a quicker run).
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>

#include "bench/bench_timing.h"
#include "testing/support/root/fixture.h"
#include "zelk_file_copy.h"

namespace {

// 100 folders unless the first argument asks for fewer (a quicker run, as
// bench/run.sh makes); each file keeps its size.
int gFolders = 100;
constexpr int kPerFolder = 100;
constexpr size_t kBytes = (256u << 20) / (100 * kPerFolder);

bool InThrowAwayRoot()
{
    struct stat st {};
    return stat("/run/standin", &st) == 0;
}

void PlantTree(const std::string &root, bool sideData)
{
    const std::string data(kBytes, 'b');
    for (int f = 0; f < gFolders; ++f) {
        const std::string folder = root + "/dir" + std::to_string(f);
        for (int i = 0; i < kPerFolder; ++i) {
            const std::string name = "file" + std::to_string(i) + ".jpg";
            ylib_testing::writeFile(folder + "/" + name, data);
            if (sideData && i % 10 == 0) {
                ylib_testing::writeFile(folder + "/@eaDir/" + name + "@ZelkEAStream", "stream",
                                        0777);
                ylib_testing::writeFile(folder + "/@eaDir/" + name + "/SYNOPHOTO_THUMB_S.jpg",
                                        std::string(2048, 't'), 0777);
            }
        }
    }
}

bool Clear(const char *path)
{
    ylib_testing::removeTree(path);
    return true;
}

void Compare(const char *what, bool sideData)
{
    ylib_testing::removeTree("/volume1/tree");
    PlantTree("/volume1/tree", sideData);
    const double ours = bench_timing::MedianMs(3, [] {
        Clear("/volume2/tree");
        return ZELKFileCopyDirectory("/volume1/tree", "/volume2/tree", nullptr) == 0;
    });
    const auto cpRun = [] {
        Clear("/volume2/tree");
        return std::system("cp -a /volume1/tree /volume2/tree") == 0;
    };
    const double cp = bench_timing::MedianMs(3, cpRun);
    // cp pays the stand-in library on every ioctl and fcntl it makes; the
    // copy of ours needs it (the kernel's attribute commands must never
    // reach this kernel), cp does not, so it is also timed without it.
    if (std::rename("/etc/ld.so.preload", "/etc/ld.so.preload.off") != 0)
        std::exit(1);
    const double bare = bench_timing::MedianMs(3, cpRun);
    if (std::rename("/etc/ld.so.preload.off", "/etc/ld.so.preload") != 0)
        std::exit(1);
    const auto clearTarget = [] { Clear("/volume2/tree"); };
    const double oursAlone = bench_timing::MedianMs(3, clearTarget, [] {
        return ZELKFileCopyDirectory("/volume1/tree", "/volume2/tree", nullptr) == 0;
    });
    const double cpAlone = bench_timing::MedianMs(
        3, clearTarget, [] { return std::system("cp -a /volume1/tree /volume2/tree") == 0; });
    std::printf("%s: ZELKFileCopyDirectory %.1f ms; cp -a %.1f ms (ratio %.2f), without the "
                "stand-in library %.1f ms (ratio %.2f; aim: at most 1.5)\n",
                what, ours, cp, ours / cp, bare, ours / bare);
    std::printf("%s, the target's removal outside the timing: ZELKFileCopyDirectory %.1f ms; "
                "cp -a %.1f ms (ratio %.2f)\n",
                what, oursAlone, cpAlone, oursAlone / cpAlone);
    const std::string name = std::string("folder copy, ") + what;
    bench_timing::Report(name.c_str(), "cp -a, the target's removal untimed", oursAlone, cpAlone,
                         1.5);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && std::atoi(argv[1]) > 0 && std::atoi(argv[1]) < gFolders)
        gFolders = std::atoi(argv[1]);
    if (!InThrowAwayRoot()) {
        std::fprintf(stderr, "file_copy_bench: run it through sandbox_run\n");
        return 2;
    }
    ylib_testing::Volume source("/volume1", 1ull << 30);
    ylib_testing::Volume target("/volume2", 1ull << 30);
    const std::string what = std::to_string(gFolders * kPerFolder) + " files, " +
                             std::to_string((gFolders * kPerFolder * kBytes) >> 20) + " MiB";
    Compare(what.c_str(), false);
    Compare("the same with side data for one file in ten", true);
    return 0;
}
