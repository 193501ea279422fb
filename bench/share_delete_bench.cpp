// 100 shared folders deleted in one batch among 2 000 by ZELKShareDelete
// (look-up, records, the Samba configuration written whole and synced,
// follow-ups, plug-ins; the folders stay), beside the same edit of that
// smb.conf (as the system writes it) made in this process: the file read,
// the sections removed, the rest written through a temporary file that is
// synced and renamed over it, the folder synced. Before each run the configuration is put back and
// the database rebuilt, outside the timing. Prints the median wall time of
// each and the ratio (aim: within 3 times).
//
// It mounts a volume and writes the configuration at its real paths, so it
// runs only inside a throw-away root:
//   build/testing/sandbox_run build/bench/share_delete_bench
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "bench/bench_timing.h"
#include "bench/many_shares.h"
#include "bench/plain_io.h"
#include "testing/support/fixtures/share_volumes.h"
#include "testing/support/fixtures/shares.h"
#include "testing/support/root/fixture.h"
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
    const ShareVolumes volumes({{.number = 1, .raidLevel = 1, .bytes = 64u << 20}});
    writeShareAccounts({"alice"});
    // The configuration as the system itself writes it (each section in
    // its full form), so that both sides write the same bytes.
    writeSmbConf(bench_shares::ManySharesConf(kShares));
    {
        PZELKSHAREDB db = ZELKShareDBOpen();
        if (db == nullptr || ZELKShareDBDump(db) != 0 || ZELKShareDBClose(db) != 0) {
            std::fprintf(stderr, "the share configuration could not be written\n");
            return 1;
        }
    }
    const std::string conf = readFile(ZELK_SMB_CONF);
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

    std::set<std::string> gone(names.begin(), names.end());
    std::vector<double> plain;
    for (int run = 0; run < kRuns; ++run) {
        writeFile("/tmp/smb.conf.copy", conf);
        const auto start = Clock::now();
        std::string text, kept;
        if (!bench_io::ReadWhole("/tmp/smb.conf.copy", text)) return 1;
        // A section runs from its "[name]" line to the next section.
        bool skipping = false;
        for (std::size_t at = 0; at < text.size();) {
            std::size_t end = text.find('\n', at);
            end = end == std::string::npos ? text.size() : end + 1;
            const std::string_view line(text.data() + at, end - at);
            if (line.starts_with('['))
                skipping = gone.count(std::string(line.substr(1, line.find(']') - 1))) != 0;
            if (!skipping) kept.append(line);
            at = end;
        }
        const bool ok = bench_io::WriteThroughTemp("/tmp/smb.conf.copy", kept);
        plain.push_back(Ms(start));
        if (!ok || readFile("/tmp/smb.conf.copy").find("[share20]") != std::string::npos) {
            std::fprintf(stderr, "the in-process baseline failed\n");
            return 1;
        }
    }
    std::printf("%d among %d shares, median of %d runs\n", kDeleted, kShares, kRuns);
    bench_timing::Report("share delete, 100 of 2 000", "the same sections removed in process",
                         Median(ours), Median(plain), 3);
    return 0;
}
