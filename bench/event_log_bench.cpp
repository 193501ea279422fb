// A 16 MiB system log with 200 event texts: its export to text lines beside
// sqlite3 printing the same lines from a table of the same rows joined to
// the texts; then one ZELKLogSet1 whose size check brings the log to 8 MiB,
// beside "tail -c 8M" into a new file and "sync" of it. Prints the median
// times and their ratios.
//
// It writes the real log paths, so it runs only inside a throw-away root:
//   build/testing/sandbox_run build/bench/event_log_bench
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "bench/bench_timing.h"
#include "testing/support/event_log.h"
#include "testing/support/fixture.h"
#include "zelk_log.h"

extern char **environ;

namespace {

namespace elog = ylib_testing::eventlog;
using ylib_testing::writeFile;

constexpr int kTexts = 200;
constexpr size_t kLogBytes = 16u << 20;
const char kOriginal[] = "/var/log/original.log";
const char kOut[] = "/var/log/export.txt";
const char kDb[] = "/var/log/events.db";

// Runs a program with its standard output in a file (or /dev/null): true
// when it ended with 0.
bool Run(const std::vector<std::string> &args, const char *out = "/dev/null",
         const char *in = nullptr)
{
    std::vector<char *> argv;
    for (const std::string &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in != nullptr)
        posix_spawn_file_actions_addopen(&actions, 0, in, O_RDONLY, 0);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    return rc == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

bool SameFile(const char *from, const char *to)
{
    return Run({"cp", from, to});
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

    // The texts, the log and the same rows as tab-separated tables.
    std::string texts = "[11000000]\n11000001=Information\n11000002=Warning\n11000003=Error\n"
                        "[11800000]\n";
    std::string textRows;
    for (int k = 0; k < kTexts; ++k) {
        char key[16];
        std::snprintf(key, sizeof key, "%X", 0x11800000 + k);
        const std::string text = "Event " + std::to_string(k) + ": share @1 changed by @2";
        texts += std::string(key) + "=" + text + "\n";
        textRows += std::string(key) + "\t" + text + "\n";
    }
    writeFile(std::string(ZELK_LOG_TEXTS_DIR) + "enu/events", texts);
    writeFile("/var/log/texts.tsv", textRows);
    writeFile("/var/log/levels.tsv", "1\tInformation\n2\tWarning\n3\tError\n");

    elog::RingImage ring(16, 16);
    std::string ring16;
    std::string rows;
    uint32_t at = 16;
    int records = 0;
    for (; at < kLogBytes - 200; ++records) {
        elog::Record r;
        r.level = static_cast<uint16_t>(1 + records % 3);
        r.time = 1700000000u + static_cast<uint32_t>(records);
        r.source = "zelkd";
        r.user = "SYSTEM";
        r.eventId = 0x11800000u + static_cast<uint32_t>(records % kTexts);
        r.args[0] = "share" + std::to_string(records % 997);
        r.args[1] = "user" + std::to_string(records % 4099);
        const std::string bytes = elog::encode(r);
        ring.put(at, bytes);
        at += static_cast<uint32_t>(bytes.size());
        char key[16];
        std::snprintf(key, sizeof key, "%X", r.eventId);
        rows += std::to_string(records) + "\t" + std::to_string(r.level) + "\t" +
                std::to_string(r.time) + "\t" + r.source + "\t" + r.user + "\t" + key + "\t" +
                r.args[0] + "\t" + r.args[1] + "\n";
    }
    ring.header(16, at);
    writeFile(kOriginal, ring.bytes(), 0600);
    writeFile("/var/log/events.tsv", rows);
    writeFile("/var/log/load.sql",
              "CREATE TABLE ev(seq INTEGER PRIMARY KEY, level INTEGER, t INTEGER, source TEXT, "
              "user TEXT, id TEXT, a1 TEXT, a2 TEXT);\n"
              "CREATE TABLE tx(id TEXT PRIMARY KEY, text TEXT);\n"
              "CREATE TABLE lv(level INTEGER PRIMARY KEY, text TEXT);\n"
              ".mode tabs\n"
              ".import /var/log/events.tsv ev\n"
              ".import /var/log/texts.tsv tx\n"
              ".import /var/log/levels.tsv lv\n");
    unlink(kDb);
    if (!Run({"sqlite3", "-batch", kDb}, "/dev/null", "/var/log/load.sql")) {
        std::fprintf(stderr, "event_log_bench: sqlite3 could not load the rows\n");
        return 1;
    }
    const std::string query =
        "SELECT ev.level, lv.text, strftime('%Y/%m/%d %H:%M:%S', ev.t, 'unixepoch'), "
        "ev.source, ev.user, replace(replace(tx.text, '@1', ev.a1), '@2', ev.a2) "
        "FROM ev JOIN tx ON tx.id = ev.id JOIN lv ON lv.level = ev.level ORDER BY ev.seq;";

    SameFile(kOriginal, ZELK_LOG_SYS_FILE);
    const double exportMs = bench_timing::MedianMs(5, [] {
        const int rc = ZELKLogFileExport(ZELK_LOG_SYS_FILE, kOut, "enu");
        ZELKLogEventTextCacheFree();
        return rc == 0;
    });
    const std::string ours = ylib_testing::readFile(kOut);
    const double sqliteMs = bench_timing::MedianMs(5, [&query] {
        return Run({"sqlite3", "-batch", "-separator", "\t", kDb, query}, "/var/log/sqlite.txt");
    });
    const std::string theirs = ylib_testing::readFile("/var/log/sqlite.txt");
    if (ours != theirs) {
        std::fprintf(stderr, "event_log_bench: the exports differ (%zu and %zu bytes)\n",
                     ours.size(), theirs.size());
        return 1;
    }

    writeFile(ZELK_LOG_CONF, "syslogfilesize_MAX=\"8388608\"\n");
    // The first look-up of the user opens the user database: not part of
    // what is measured.
    ZELKLogUserNameGet();
    const double trimMs = [&] {
        std::vector<double> ms;
        for (int i = 0; i < 5; ++i) {
            if (!SameFile(kOriginal, ZELK_LOG_SYS_FILE))
                return -1.0;
            ms.push_back(bench_timing::MedianMs(1, [] {
                return ZELKLogSet1(ZELK_LOG_CLASS_SYS, 1, 0x11800001, "a", "b", nullptr,
                                   nullptr) == 0;
            }));
            struct stat after {};
            if (stat(ZELK_LOG_SYS_FILE, &after) != 0 || after.st_size > (8 << 20))
                return -1.0;
        }
        std::sort(ms.begin(), ms.end());
        return ms[ms.size() / 2];
    }();
    if (trimMs < 0) {
        std::fprintf(stderr, "event_log_bench: the size check did not bring the log to 8 MiB\n");
        return 1;
    }
    const double tailMs = bench_timing::MedianMs(5, [] {
        return Run({"tail", "-c", "8M", kOriginal}, "/var/log/tail.out") &&
               Run({"sync", "/var/log/tail.out"});
    });

    std::printf("log of %zu bytes, %d records, %d event texts\n", ring.bytes().size(), records,
                kTexts);
    std::printf("export             %8.1f ms   sqlite3 join   %8.1f ms   ratio %.2f\n", exportMs,
                sqliteMs, exportMs / sqliteMs);
    std::printf("set with trim 8MiB %8.1f ms   tail -c + sync %8.1f ms   ratio %.2f\n", trimMs,
                tailMs, trimMs / tailMs);
    return 0;
}
