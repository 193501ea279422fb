// One address added to a deny file of 100 000 blocked addresses (4.4 MB):
// the refresh of a listed address (the file keeps its size) and the add of
// a new one, beside "cp" of the same file and "sync", the least a rewrite
// that survives a power cut costs. Prints the median wall time of each and
// the ratios.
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
#include "testing/support/fixture.h"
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
    const double copy = bench_timing::MedianMs(runs, [] {
        return ylib_testing::run({"cp", ZELK_AUTOBLOCK_FILE, "/etc/zelkIPs.copy"}).status == 0 &&
               ylib_testing::run({"sync"}).status == 0;
    });
    stat(ZELK_AUTOBLOCK_FILE, &st);
    std::printf("deny file: %lld bytes, %lld records\n", static_cast<long long>(st.st_size),
                static_cast<long long>(st.st_size / 44));
    std::printf("refresh of a listed address: %8.2f ms\n", refresh);
    std::printf("add of a new address:        %8.2f ms\n", added);
    std::printf("cp of the file and sync:     %8.2f ms\n", copy);
    std::printf("ratio refresh / (cp + sync): %.2f\n", refresh / copy);
    std::printf("ratio add / (cp + sync):     %.2f\n", added / copy);
    return 0;
}
