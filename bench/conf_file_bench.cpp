// Reads one key from, and sets one key in, a configuration file of 20 000
// lines, beside baselines of the same work done the plain way: for the read
// "grep -m1" (a program started per run, so mostly its start-up) and, in
// this process, the file read whole and searched with memmem; for the write
// a copy through a temporary file (with the same durability: the copy
// synced, renamed over, the folder synced). Prints the median times and
// their ratios.
//
//   conf_file_bench [folder]   (default: a new folder under $TMPDIR or /tmp)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "bench/bench_timing.h"
#include "ylib_file.h"

extern char **environ;

namespace {

constexpr int kLines = 20000;
constexpr int kRuns = 41;

double MedianMs(const std::function<bool()> &work)
{
    return bench_timing::MedianMs(kRuns, work);
}

bool Grep(const std::string &pattern, const std::string &file)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    std::string prog = "grep";
    std::string opt = "-m1";
    std::vector<char *> argv = {prog.data(), opt.data(), const_cast<char *>(pattern.c_str()),
                                const_cast<char *>(file.c_str()), nullptr};
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, "grep", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    return rc == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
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

// The plain copy: the file read into a temporary file beside it, synced,
// renamed over the original, and the folder synced.
bool CopyThroughTemp(const std::string &file)
{
    std::string tmp = file + ".XXXXXX";
    const int out = mkstemp(tmp.data());
    const int in = open(file.c_str(), O_RDONLY);
    if (out < 0 || in < 0)
        return false;
    char buf[65536];
    bool ok = true;
    for (ssize_t n; ok && (n = read(in, buf, sizeof buf)) > 0;)
        ok = write(out, buf, static_cast<size_t>(n)) == n;
    ok = ok && fsync(out) == 0;
    close(in);
    ok = close(out) == 0 && ok;
    if (!ok || rename(tmp.c_str(), file.c_str()) != 0)
        return false;
    const int folder = open(file.substr(0, file.rfind('/')).c_str(), O_RDONLY | O_DIRECTORY);
    ok = folder >= 0 && fsync(folder) == 0;
    if (folder >= 0)
        close(folder);
    return ok;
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
    const double readGrep = MedianMs([&] { return Grep("^" + key + "=", file); });
    const double readMemmem = MedianMs([&] { return ReadAndSearch(key + "=", file); });

    int turn = 0;
    const double writeOurs = MedianMs([&] {
        return YLIBCFileSetKeyValue(file.c_str(), key.c_str(), (turn++ & 1) ? "a" : "b", "%s=\"%s\"\n") == 1;
    });
    const double writeCopy = MedianMs([&] { return CopyThroughTemp(file); });

    std::printf("configuration file of %d lines, median of %d runs\n", kLines, kRuns);
    std::printf("read one key:  %8.3f ms   grep -m1:           %8.3f ms   ratio %.2f (aim: 2 or less)\n",
                readOurs, readGrep, readOurs / readGrep);
    std::printf("                           read and memmem:    %8.3f ms   ratio %.2f\n",
                readMemmem, readOurs / readMemmem);
    std::printf("set one key:   %8.3f ms   copy through temp:  %8.3f ms   ratio %.2f (aim: 2 or less)\n",
                writeOurs, writeCopy, writeOurs / writeCopy);

    unlink(file.c_str());
    if (argc <= 1)
        rmdir(dir.c_str());
    return 0;
}
