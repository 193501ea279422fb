// 100 shared folders deleted in one batch among 2 000 by ZELKShareDelete
// (look-up, records, the Samba configuration written whole and synced,
// follow-ups, plug-ins; the folders stay), beside the shell's way of
// removing the same sections: "sed -i" on a copy of that smb.conf, then
// "sync", and beside one "sed -E -i" with a single expression for all the
// sections and a sync of that file alone (the same edit and the same one
// file made durable). Before each run the configuration is put back and the
// database rebuilt, outside the timing. Prints the median wall time of each
// and the ratios.
//
// It mounts a volume and writes the configuration at its real paths, so it
// runs only inside a throw-away root:
//   build/testing/sandbox_run build/bench/share_delete_bench
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "testing/support/fixture.h"
#include "testing/support/share_volumes.h"
#include "bench/many_shares.h"
#include "testing/support/shares.h"
#include "ylib_mresult.h"
#include "zelk_share.h"

namespace {

constexpr int kShares = 2000;
constexpr int kDeleted = 100;
constexpr int kRuns = 11;

using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main()
{
    using namespace ylib_testing;
    using namespace ylib_testing::shares;
    const ShareVolumes volumes({{.number = 1, .raidLevel = 1, .bytes = 64u << 20}});
    writeShareAccounts({"alice"});
    const std::string conf = bench_shares::ManySharesConf(kShares);
    // Every 20th share goes, spread over the whole file.
    std::vector<std::string> names;
    for (int i = 0; i < kDeleted; ++i) names.push_back("share" + std::to_string(i * (kShares / kDeleted)));
    std::vector<const char *> rgsz;
    for (const std::string &n : names) rgsz.push_back(n.c_str());

    std::vector<double> ours;
    for (int run = 0; run < kRuns; ++run) {
        writeSmbConf(conf);
        shiftMtime(ZELK_SMB_CONF, run + 1);
        PZELKSHARE first = nullptr;
        if (ZELKShareGet("share1", &first) != 0) {
            std::fprintf(stderr, "the share database was not built\n");
            return 1;
        }
        ZELKShareFree(first);
        PYLIBMRESULT r = YLIBCMResultAlloc();
        const auto start = Clock::now();
        const int rc = ZELKShareDelete(rgsz.data(), kDeleted, 0, &r);
        ours.push_back(Ms(start));
        const bool all = r != nullptr && YLIBCMResultCoreSuccess(r) == 1;
        YLIBCMResultFree(r);
        if (rc != 0 || !all) {
            std::fprintf(stderr, "a deletion batch failed\n");
            return 1;
        }
    }

    std::vector<std::string> sed = {"sed", "-i"};
    for (const std::string &n : names) {
        sed.push_back("-e");
        sed.push_back("/^\\[" + n + "\\]$/,+3d");
    }
    sed.push_back("/tmp/smb.conf.copy");
    std::vector<double> shell;
    for (int run = 0; run < kRuns; ++run) {
        writeFile("/tmp/smb.conf.copy", conf);
        const auto start = Clock::now();
        const RunResult s = ylib_testing::run(sed);
        const RunResult y = ylib_testing::run({"sync"});
        shell.push_back(Ms(start));
        if (s.status != 0 || y.status != 0 ||
            readFile("/tmp/smb.conf.copy").find("[share20]") != std::string::npos) {
            std::fprintf(stderr, "the sed baseline failed: %s\n", s.err.c_str());
            return 1;
        }
    }
    std::string alternatives;
    for (const std::string &n : names)
        alternatives += (alternatives.empty() ? "" : "|") + n;
    const std::vector<std::string> oneSed = {"sed", "-E", "-i",
                                             "/^\\[(" + alternatives + ")\\]$/,+3d",
                                             "/tmp/smb.conf.copy"};
    std::vector<double> fair;
    for (int run = 0; run < kRuns; ++run) {
        writeFile("/tmp/smb.conf.copy", conf);
        const auto start = Clock::now();
        const RunResult s = ylib_testing::run(oneSed);
        const RunResult y = ylib_testing::run({"sync", "/tmp/smb.conf.copy"});
        fair.push_back(Ms(start));
        if (s.status != 0 || y.status != 0 ||
            readFile("/tmp/smb.conf.copy").find("[share20]") != std::string::npos) {
            std::fprintf(stderr, "the sed -E baseline failed: %s\n", s.err.c_str());
            return 1;
        }
    }
    const double a = Median(ours), b = Median(shell), c = Median(fair);
    std::printf("ZELKShareDelete of %d among %d shares: %.2f ms\n", kDeleted, kShares, a);
    std::printf("sed -i and sync on a copy:            %.2f ms\n", b);
    std::printf("one sed -E -i and sync of the file:   %.2f ms\n", c);
    std::printf("ratio: %.2f (aim: within 3); to one sed -E -i and the file's sync: %.2f\n",
                a / b, a / c);
    return 0;
}
