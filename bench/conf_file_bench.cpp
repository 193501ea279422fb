// Reads one key from, and sets one key in, a configuration file of 20 000
// lines, beside baselines of the same work done the plain way in this
// process (the code starts no program either): for the read the file read
// whole and searched with memmem; for the write a copy through a temporary
// file (with the same durability: the copy synced, renamed over, the folder
// synced). Prints the median times and their ratios (aim: within 2 times).
//
//   conf_file_bench [folder]   (default: a new folder under $TMPDIR or /tmp)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench/bench_timing.h"
#include "bench/plain_io.h"
#include "ylib_file.h"


namespace {

constexpr int kLines = 20000;
constexpr int kRuns = 41;

double MedianMs(const std::function<bool()> &work)
{
    return bench_timing::MedianMs(kRuns, work);
}

// The line "key=" at the start of a line, found in the file read whole.
bool ReadAndSearch(const std::string &line, const std::string &file)
{
    const int in = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    std::string text;
    char buf[65536];
    for (ssize_t n; (n = read(in, buf, sizeof buf)) > 0;)
        text.append(buf, static_cast<size_t>(n));
    close(in);
    const std::string needle = "\n" + line;
    if (text.compare(0, line.size(), line) == 0)
        return true;
    return memmem(text.data(), text.size(), needle.data(), needle.size()) != nullptr;
}

}  // namespace

int main(int argc, char **argv)
{
    std::string dir;
    if (argc > 1) {
        dir = argv[1];
    } else {
        const char *tmp = std::getenv("TMPDIR");
        dir = std::string(tmp != nullptr ? tmp : "/tmp") + "/conf_bench.XXXXXX";
        if (mkdtemp(dir.data()) == nullptr) {
            std::perror("mkdtemp");
            return 1;
        }
    }
    const std::string file = dir + "/bench.conf";
    {
        FILE *fp = std::fopen(file.c_str(), "w");
        if (fp == nullptr) {
            std::perror(file.c_str());
            return 1;
        }
        for (int i = 0; i < kLines; ++i)
            std::fprintf(fp, "setting_%05d=\"value of setting %d\"\n", i, i);
        std::fclose(fp);
    }
    // The last key: both sides read the whole file.
    const std::string key = "setting_" + std::to_string(kLines - 1);

    char value[128];
    const double readOurs = MedianMs([&] {
        return YLIBCFileGetKeyValue(file.c_str(), key.c_str(), value, sizeof value, 0) > 0;
    });
    const double readMemmem = MedianMs([&] { return ReadAndSearch(key + "=", file); });

    int turn = 0;
    const double writeOurs = MedianMs([&] {
        return YLIBCFileSetKeyValue(file.c_str(), key.c_str(), (turn++ & 1) ? "a" : "b", "%s=\"%s\"\n") == 1;
    });
    const double writeCopy = MedianMs([&] { return bench_io::CopyThroughTemp(file); });

    std::printf("configuration file of %d lines, median of %d runs\n", kLines, kRuns);
    bench_timing::Report("key read, 20 000 lines", "read whole and memmem", readOurs, readMemmem, 2);
    bench_timing::Report("key write, 20 000 lines", "copy through a synced temporary", writeOurs,
                         writeCopy, 2);

    unlink(file.c_str());
    if (argc <= 1)
        rmdir(dir.c_str());
    return 0;
}
