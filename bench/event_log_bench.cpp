// A system log of 16 MiB and one of 32 MiB, each with 200 event texts:
// the export to text lines, beside a baseline in this process that reads
// the log in blocks and writes the same lines; then one ZELKLogSet1 whose
// size check brings the log to 8 MiB, beside a baseline that reads the log
// in blocks and writes its last 8 MiB to a new file, synced, renamed over
// and its folder synced, as the trim does. The runs of each figure and of
// its baseline alternate (as do the two sizes). Prints the median times, the
// ratios (aim for the export: within 4 times) and how much longer twice the
// log takes (aim: within 2.2 times).
//
// It writes the real log paths, so it runs only inside a throw-away root:
//   build/testing/sandbox_run build/bench/event_log_bench
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "bench/bench_timing.h"
#include "testing/support/compare/event_log.h"
#include "testing/support/root/fixture.h"
#include "zelk_log.h"

namespace {

using namespace ylib_testing;

constexpr int kTexts = 200;
constexpr int kRuns = 5;
constexpr off_t kKept = 8 << 20;
const char kOut[] = "/var/log/export.txt";
const char kFloorOut[] = "/var/log/floor.txt";

struct Figures {
    double exportMs, exportFloorMs, trimMs, trimFloorMs;
};

// Reads the file to its end in blocks of 1 MiB; its bytes.
off_t ReadInBlocks(int fd)
{
    static std::vector<char> block(1 << 20);
    off_t total = 0;
    for (ssize_t got; (got = read(fd, block.data(), block.size())) > 0;)
        total += got;
    return total;
}

// The export's floor: the log read, the same lines written.
bool ExportFloor(const std::string &lines)
{
    const int in = open(ZELK_LOG_SYS_FILE, O_RDONLY | O_CLOEXEC);
    const int out = open(kFloorOut, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    bool ok = in >= 0 && out >= 0 && ReadInBlocks(in) > 0;
    for (std::size_t at = 0; ok && at < lines.size(); at += 1 << 16) {
        const std::size_t n = std::min<std::size_t>(1 << 16, lines.size() - at);
        ok = write(out, lines.data() + at, n) == static_cast<ssize_t>(n);
    }
    if (in >= 0) close(in);
    if (out >= 0) ok = close(out) == 0 && ok;
    return ok;
}

// The trim's floor: the log read, its last 8 MiB written to a new file that
// is synced and renamed over it, and the folder synced.
bool TrimFloor()
{
    const int in = open(ZELK_LOG_SYS_FILE, O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    const off_t size = ReadInBlocks(in);
    std::string tail(static_cast<std::size_t>(kKept), '\0');
    const bool read = pread(in, tail.data(), tail.size(), size - kKept) == kKept;
    close(in);
    const std::string tmp = std::string(ZELK_LOG_SYS_FILE) + ".floor";
    const int out = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (out < 0) return false;
    bool ok = read && write(out, tail.data(), tail.size()) == kKept && fsync(out) == 0;
    ok = close(out) == 0 && ok && rename(tmp.c_str(), ZELK_LOG_SYS_FILE) == 0;
    const int folder = open("/var/log", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ok = folder >= 0 && fsync(folder) == 0 && ok;
    if (folder >= 0) close(folder);
    return ok;
}

// Puts the log of a size back where the operations read it.
bool Restore(const std::string &original)
{
    return ylib_testing::run({"cp", original, ZELK_LOG_SYS_FILE}).status == 0;
}

// A log of about logBytes bytes at original, and the lines its export
// writes (the floor writes the same).
struct Log {
    std::string original;
    std::string lines;
};

Log MakeLog(std::size_t logBytes, const std::string &original)
{
    ylib_testing::RingImage ring(16, 16);
    uint32_t at = 16;
    int records = 0;
    for (; at < logBytes - 200; ++records) {
        ylib_testing::Record r;
        r.level = static_cast<uint16_t>(1 + records % 3);
        r.time = 1700000000u + static_cast<uint32_t>(records);
        r.source = "zelkd";
        r.user = "SYSTEM";
        r.eventId = 0x11800000u + static_cast<uint32_t>(records % kTexts);
        r.args[0] = "share" + std::to_string(records % 997);
        r.args[1] = "user" + std::to_string(records % 4099);
        const std::string bytes = ylib_testing::encode(r);
        ring.put(at, bytes);
        at += static_cast<uint32_t>(bytes.size());
    }
    ring.header(16, at);
    writeFile(original, ring.bytes(), 0600);
    std::printf("log of %zu bytes, %d records, %d event texts\n", ring.bytes().size(), records,
                kTexts);
    if (!Restore(original) || ZELKLogFileExport(ZELK_LOG_SYS_FILE, kOut, "enu") != 0)
        std::exit(1);
    ZELKLogEventTextCacheFree();
    return {original, ylib_testing::readFile(kOut)};
}

double Median(std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}

// The runs of both sizes and of each operation and its floor alternate, so
// that a load that comes and goes on a shared machine falls on all of them
// alike rather than on whichever ran while it lasted.
void Measure(const Log (&logs)[2], Figures (&f)[2])
{
    std::vector<double> ms[2][4];
    writeFile(ZELK_LOG_CONF, "syslogfilesize_MAX=\"1073741824\"\n");
    for (int run = 0; run < kRuns; ++run)
        for (int size = 0; size < 2; ++size) {
            const Log &log = logs[size];
            if (!Restore(log.original))
                std::exit(1);
            ms[size][0].push_back(bench_timing::MedianMs(1, [] {
                const int rc = ZELKLogFileExport(ZELK_LOG_SYS_FILE, kOut, "enu");
                ZELKLogEventTextCacheFree();
                return rc == 0;
            }));
            ms[size][1].push_back(
                bench_timing::MedianMs(1, [&log] { return ExportFloor(log.lines); }));
        }
    writeFile(ZELK_LOG_CONF, "syslogfilesize_MAX=\"8388608\"\n");
    for (int run = 0; run < kRuns; ++run)
        for (int size = 0; size < 2; ++size) {
            const std::string &original = logs[size].original;
            ms[size][2].push_back(bench_timing::MedianMs(
                1, [&original] { Restore(original); },
                [] {
                    struct stat after {};
                    return ZELKLogSet1(ZELK_LOG_CLASS_SYS, 1, 0x11800001, "a", "b", nullptr,
                                       nullptr) == 0 &&
                           stat(ZELK_LOG_SYS_FILE, &after) == 0 && after.st_size <= kKept;
                }));
            ms[size][3].push_back(bench_timing::MedianMs(
                1, [&original] { Restore(original); }, [] { return TrimFloor(); }));
        }
    for (int size = 0; size < 2; ++size)
        f[size] = {Median(ms[size][0]), Median(ms[size][1]), Median(ms[size][2]),
                   Median(ms[size][3])};
}

} // namespace

int main()
{
    struct stat st {};
    if (stat("/run/standin", &st) != 0) {
        std::fprintf(stderr, "event_log_bench: run it through sandbox_run\n");
        return 2;
    }
    setenv("TZ", "UTC", 1);
    std::string texts = "[11000000]\n11000001=Information\n11000002=Warning\n11000003=Error\n"
                        "[11800000]\n";
    for (int k = 0; k < kTexts; ++k) {
        char key[16];
        std::snprintf(key, sizeof key, "%X", 0x11800000 + k);
        texts += std::string(key) + "=Event " + std::to_string(k) + ": share @1 changed by @2\n";
    }
    writeFile(std::string(ZELK_LOG_TEXTS_DIR) + "enu/events", texts);
    // The first look-up of the user opens the user database: not part of
    // what is measured.
    ZELKLogUserNameGet();

    const Log logs[2] = {MakeLog(16u << 20, "/var/log/original16.log"),
                         MakeLog(32u << 20, "/var/log/original32.log")};
    Figures f[2];
    Measure(logs, f);
    const Figures &once = f[0];
    const Figures &twice = f[1];
    using bench_timing::Report;
    Report("event log export, 16 MiB", "the log read and the same lines written", once.exportMs,
           once.exportFloorMs, 4);
    Report("event log trim to 8 MiB, from 16 MiB", "the log read, 8 MiB written and synced",
           once.trimMs, once.trimFloorMs, 0);
    Report("event log export, twice the log", "the export of 16 MiB", twice.exportMs,
           once.exportMs, 2.2);
    Report("event log trim to 8 MiB, twice the log", "the trim from 16 MiB", twice.trimMs,
           once.trimMs, 2.2);
    return 0;
}
