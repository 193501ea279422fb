// One address added to a deny file of 100 000 blocked addresses (4.4 MB):
// the refresh of a listed address (the file keeps its size) and the add of
// a new one, beside the same file read and written whole in this process
// through a temporary file that is synced and renamed over it, the folder
// synced: the least a rewrite that survives a power cut costs. Prints the
// median wall time of each and the ratios.
//
// It writes "/etc/zelkIPs.deny" and "/etc/zelkinfo.conf" at their real
// paths, so it runs only inside a throw-away root:
//   build/testing/sandbox_run build/bench/autoblock_bench
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <sys/stat.h>

#include "bench/bench_timing.h"
#include "bench/plain_io.h"
#include "testing/support/root/fixture.h"
#include "zelk_autoblock.h"

namespace {

constexpr int kRecords = 100000;

std::string DenyFile()
{
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(kRecords) * sizeof(ZELKAUTOBLOCKREC));
    const auto now = static_cast<uint32_t>(time(nullptr));
    for (int i = 0; i < kRecords; ++i) {
        ZELKAUTOBLOCKREC rec{};
        rec.blockTime = now;
        std::snprintf(rec.szIP, sizeof rec.szIP, "10.%d.%d.%d", i >> 16, (i >> 8) & 0xFF, i & 0xFF);
        bytes.append(reinterpret_cast<const char *>(&rec), sizeof rec);
    }
    return bytes;
}

} // namespace

int main()
{
    struct stat st {};
    if (stat("/run/standin", &st) != 0) {
        std::fprintf(stderr, "autoblock_bench: run it through sandbox_run\n");
        return 2;
    }
    // No expiry, and no SMS settings: the announcement of a new address
    // stops at the dispatcher's settings, so the figures are the file's.
    ylib_testing::writeFile("/etc/zelkinfo.conf", "autoblock_expriedday=\"0\"\n");
    ylib_testing::writeFile(ZELK_AUTOBLOCK_FILE, DenyFile(), 0644);

    const int runs = 9;
    const double refresh = bench_timing::MedianMs(runs, [] { return ZELKAutoBlockIPAdd("10.0.195.80") == 0; });
    int n = 0;
    const double added = bench_timing::MedianMs(runs, [&] {
        const std::string ip = "192.0.2." + std::to_string(++n);
        return ZELKAutoBlockIPAdd(ip.c_str()) == 0;
    });
    const double copy =
        bench_timing::MedianMs(runs, [] { return bench_io::CopyThroughTemp(ZELK_AUTOBLOCK_FILE); });
    stat(ZELK_AUTOBLOCK_FILE, &st);
    std::printf("deny file: %lld bytes, %lld records\n", static_cast<long long>(st.st_size),
                static_cast<long long>(st.st_size / 44));
    bench_timing::Report("deny list, refresh of a listed address", "the file copied through a synced temporary",
                         refresh, copy, 0);
    bench_timing::Report("deny list, add of a new address", "the file copied through a synced temporary",
                         added, copy, 0);
    return 0;
}
