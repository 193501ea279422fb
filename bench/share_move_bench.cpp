// A shared folder's data moved between two volumes: ShareMove step 3 on
// 10 000 files (256 MiB) from /volume1 to /volume2, beside "rsync -aX" of
// the same tree followed by "rm -rf" of the source, beside "mv" of the
// share and beside "cp -a" followed by "rm -rf". Prints the median times
// and their ratios (aim: within 1.5 times). rsync is Debian's, for this
// benchmark only ("apt-get install rsync").
//
// It writes under /volume1 and /volume2, so it runs only inside a throw-away
// root:
//   build/testing/sandbox_run build/bench/share_move_bench [FILES]
// (fewer than 10 000 FILES for a quicker run).
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>
#include <cstdlib>
#include <string>
#include <sys/stat.h>

#include "bench/bench_timing.h"
#include "testing/support/root/fixture.h"
#include "testing/support/standins/sys_tree.h"
#include "zelk_share.h"
#include "zelk_space.h"

namespace {

// 10 000 files unless the first argument asks for fewer (a quicker run, as
// bench/run.sh makes); each file keeps its size.
int gFiles = 10000;
constexpr int kPerFolder = 100;
constexpr std::size_t kFileBytes = (256u << 20) / 10000;

bool InThrowAwayRoot()
{
    struct stat st {};
    return stat("/run/standin", &st) == 0;
}

std::string GroupVolume(int n)
{
    const std::string group = "/dev/vg" + std::to_string(n);
    const std::string ref = "/volume" + std::to_string(n);
    return "<space path=\"" + group + "\" reference=\"" + ref + "\"><device><lvm path=\"" + group +
           "\" uuid=\"vg" + std::to_string(n) +
           "\" designed_pv_counts=\"1\" status=\"normal\" total_size=\"1073741824\" "
           "free_size=\"0\" pe_size=\"4194304\"><raids><raid path=\"/dev/md" +
           std::to_string(n) + "\" uuid=\"" + std::to_string(n) +
           "1111111:22222222:33333333:44444444\" level=\"raid1\" version=\"1.2\"></raid>"
           "</raids></lvm></device><reference><volume path=\"" + ref + "\" dev_path=\"" + group +
           "/lv\"></volume></reference></space>\n";
}

void MakeTree(const std::string &root)
{
    const std::string block(kFileBytes, 'd');
    for (int i = 0; i < gFiles; ++i) {
        const std::string folder = root + "/d" + std::to_string(i / kPerFolder);
        ylib_testing::writeFile(folder + "/f" + std::to_string(i), block);
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && std::atoi(argv[1]) > 0 && std::atoi(argv[1]) < gFiles)
        gFiles = std::atoi(argv[1]);
    if (!InThrowAwayRoot()) {
        std::fprintf(stderr, "share_move_bench: run it through sandbox_run\n");
        return 2;
    }
    struct stat st {};
    if (stat("/usr/bin/rsync", &st) != 0) {
        std::fprintf(stderr, "share_move_bench: needs rsync (apt-get install rsync)\n");
        return 2;
    }
    ylib_testing::writeFile(ZELK_SPACE_MAP_FILE, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                                 "<spaces>\n" +
                                                     GroupVolume(1) + GroupVolume(2) +
                                                     "</spaces>\n");
    ylib_testing::SysTree sys;
    ylib_testing::Volume v1("/volume1", 600ull << 20, "/dev/vg1/lv");
    ylib_testing::Volume v2("/volume2", 600ull << 20, "/dev/vg2/lv");
    ylib_testing::StandinProgram("/usr/zelk/bin/zelkacltool", "exit 0\n");

    // The tree is made afresh before each run, outside the timed part.
    auto timed = [](const std::function<bool()> &work) {
        std::vector<double> ms;
        for (int i = 0; i < 3; ++i) {
            ylib_testing::removeTree("/volume2/share");
            MakeTree("/volume1/share");
            ms.push_back(bench_timing::MedianMs(1, work));
        }
        std::sort(ms.begin(), ms.end());
        return ms[1];
    };
    const double move = timed([] {
        return ShareMove("/volume1/share", "/volume2/share", ZELK_SHARE_MOVE_ALL, nullptr) == 0;
    });
    const double rsync = timed([] {
        return ylib_testing::run({"/usr/bin/rsync", "-aX", "/volume1/share", "/volume2/"})
                       .status == 0 &&
               ylib_testing::run({"/bin/rm", "-rf", "/volume1/share"}).status == 0;
    });
    const double mv = timed([] {
        return ylib_testing::run({"/bin/mv", "/volume1/share", "/volume2/"}).status == 0;
    });
    const double cp = timed([] {
        return ylib_testing::run({"/bin/cp", "-a", "/volume1/share", "/volume2/"}).status == 0 &&
               ylib_testing::run({"/bin/rm", "-rf", "/volume1/share"}).status == 0;
    });
    std::printf("ShareMove step 3: %.1f ms\n", move);
    std::printf("rsync -aX + rm -rf: %.1f ms\n", rsync);
    std::printf("mv: %.1f ms\n", mv);
    std::printf("cp -a + rm -rf: %.1f ms\n", cp);
    std::printf("ratio: %.2f (aim: within 1.5); to mv %.2f; to cp -a + rm -rf %.2f\n",
                move / rsync, move / mv, move / cp);
    const std::string name = "share move, " + std::to_string(gFiles) + " files";
    bench_timing::Report(name.c_str(), "rsync -aX and rm -rf", move, rsync, 1.5);
    return 0;
}
