// One shared folder created among 2 000 by ZELKShareSet (database, Samba
// configuration written whole and synced, share map, plug-ins), beside the
// same section added to a copy of that smb.conf in this process: the file
// read, the section appended, the whole written through a temporary file
// that is synced and renamed over it, the folder synced. Prints the median
// wall time of each and the ratio (aim: within 3 times).
//
// It mounts a volume and writes the configuration at its real paths, so it
// runs only inside a throw-away root:
//   build/testing/sandbox_run build/bench/share_set_bench
#include <cstdio>
#include <string>

#include "bench/bench_timing.h"
#include "bench/many_shares.h"
#include "bench/plain_io.h"
#include "testing/support/fixtures/share_volumes.h"
#include "testing/support/fixtures/shares.h"
#include "testing/support/root/fixture.h"
#include "zelk_share.h"

namespace {

constexpr int kShares = 2000;
constexpr int kRuns = 11;

}  // namespace

int main()
{
    using namespace ylib_testing;
    const ShareVolumes volumes({{.number = 1, .raidLevel = 1, .bytes = 64u << 20}});
    writeShareAccounts({"alice"});
    const std::string conf = bench_shares::ManySharesConf(kShares);
    writeSmbConf(conf);
    // The database is built once from the configuration before timing.
    PZELKSHARE first = nullptr;
    if (ZELKShareGet("share0", &first) != 0) {
        std::fprintf(stderr, "the share database was not built\n");
        return 1;
    }
    ZELKShareFree(first);

    int next = 0;
    const double ours = bench_timing::MedianMs(kRuns, [&] {
        const std::string name = "bench" + std::to_string(next++);
        const ShareSpec spec{.name = name, .comment = "new", .path = "/volume1/" + name};
        ZELKSHARE t = spec.templ();
        return ZELKShareSet(nullptr, &t, nullptr) == 0;
    });
    writeFile("/tmp/smb.conf.copy", readFile(ZELK_SMB_CONF));
    int n = 0;
    const double plain = bench_timing::MedianMs(kRuns, [&] {
        const std::string name = "plain" + std::to_string(n++);
        std::string text;
        return bench_io::ReadWhole("/tmp/smb.conf.copy", text) &&
               bench_io::WriteThroughTemp("/tmp/smb.conf.copy",
                                          text + "[" + name + "]\n\tpath=/volume1/" + name +
                                              "\n\tcomment=new\n");
    });
    bench_timing::Report("share set, one new among 2 000", "the same section added in process",
                         ours, plain, 3);
    return 0;
}
