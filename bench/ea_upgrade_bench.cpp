// The check made before every copy and rename of side data: EAUpgrade with
// both suffixes over the 50 000 files of one folder, one in ten with side
// files in their current place, beside the same look-ups made in this
// process: per file the current resource side file, and without it the old
// one; the current stream side file, and without it the file's own side
// folder (opened as the check opens it) and its companion beside the file.
// "find" printing the access time of each entry is shown too, for scale.
// Prints the median times and the ratio (aim: within 1.5 times).
//
// It writes under /volume1, so it runs only inside a throw-away root:
//   build/testing/sandbox_run build/bench/ea_upgrade_bench
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "bench/bench_timing.h"
#include "testing/support/root/fixture.h"
#include "zelk_ea.h"

namespace {

constexpr int kFiles = 50000;
const std::string kFolder = "/volume1/bench";

bool InThrowAwayRoot()
{
    struct stat st {};
    return stat("/run/standin", &st) == 0;
}

bool Present(const std::string &path)
{
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

// What the check asks of one file, by plain calls; whether both current side
// files are there.
bool LookUps(const std::string &name)
{
    const std::string side = kFolder + "/@eaDir/" + name;
    bool current = Present(side + "@" ZELK_EA_SUFFIX_RESOURCE);
    if (!current) Present(side + "/" ZELK_EA_LEGACY_RESOURCE);
    if (Present(side + "@" ZELK_EA_SUFFIX_STREAM)) return current;
    const int folder = open(side.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder >= 0) close(folder);
    Present(kFolder + "/._" + name);
    return false;
}

} // namespace

int main()
{
    if (!InThrowAwayRoot()) {
        std::fprintf(stderr, "ea_upgrade_bench: run it through sandbox_run\n");
        return 2;
    }
    ylib_testing::Volume volume("/volume1", 512ull << 20);
    ylib_testing::makeDir(kFolder + "/@eaDir", 0777);
    std::vector<std::string> paths, names;
    paths.reserve(kFiles);
    names.reserve(kFiles);
    for (int i = 0; i < kFiles; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "file%05d.jpg", i);
        paths.push_back(kFolder + "/" + name);
        names.emplace_back(name);
        ylib_testing::writeFile(paths.back(), "");
        if (i % 10 == 0) {
            ylib_testing::writeFile(kFolder + "/@eaDir/" + name + "@ZelkEAStream", "s");
            ylib_testing::writeFile(kFolder + "/@eaDir/" + name + "@ZelkResource", "r");
        }
    }

    const double upgrade = bench_timing::MedianMs(5, [&paths] {
        int current = 0;
        for (const std::string &path : paths) {
            for (const char *suffix : {ZELK_EA_SUFFIX_RESOURCE, ZELK_EA_SUFFIX_STREAM}) {
                const int result = EAUpgrade(path.c_str(), suffix);
                if (result < 1)
                    return false;
                current += result == 1;
            }
        }
        return current == 2 * (kFiles / 10);
    });
    const double inProcess = bench_timing::MedianMs(5, [&names] {
        int current = 0;
        for (const std::string &name : names) current += LookUps(name);
        return current == kFiles / 10;
    });
    const std::string find =
        "find " + kFolder + " -maxdepth 1 -printf '%A@ %p\\n' > /tmp/find.out";
    const double listing =
        bench_timing::MedianMs(5, [&find] { return std::system(find.c_str()) == 0; });

    std::printf("EAUpgrade, both suffixes, %d files: %.1f ms\n", kFiles, upgrade);
    std::printf("the same look-ups in process:     %.1f ms\n", inProcess);
    std::printf("find printing access times:       %.1f ms (ratio %.2f)\n", listing,
                upgrade / listing);
    bench_timing::Report("side-data check, 50 000 files", "the same look-ups in process", upgrade,
                         inProcess, 1.5);
    return 0;
}
