// The user database with 10 000 and with 100 000 users: its rebuild from
// the five account files beside makedb building one table per file from the
// same lines, and the dump of the five files beside two baselines: writing
// the same bytes through synced, renamed copies (no table read at all), and
// the fair one, "makedb -u" reading each of makedb's tables back into a
// synced, renamed file (five tables read and five files written, as the dump
// does), and the first dump of a freshly opened handle, open and close
// included. Prints the median times and their ratios for each size, so that
// the growth shows.
//
// It writes the real account paths, so it runs only inside a throw-away
// root:   build/testing/sandbox_run build/bench/user_db_bench
// With "--dump-once USERS" it builds the database of that many users and
// dumps it once, untimed, for a profiler (valgrind --tool=callgrind
// --toggle-collect=ZELKUserDBDump).
#include <cerrno>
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
#include "bench/account_bench_files.h"
#include "zelk_user.h"

extern char **environ;

namespace {

using namespace account_bench;

std::string MakedbIn(int i) { return "/tmp/makedb." + std::to_string(i) + ".in"; }
std::string MakedbDb(int i) { return "/tmp/makedb." + std::to_string(i) + ".db"; }

// makedb's input: "key value" lines, one table per account file.
void MakeMakedbInputs()
{
    for (int i = 0; i < 5; ++i) {
        std::string in;
        const std::string text = ReadFile(kFiles[i]);
        size_t start = 0;
        while (start < text.size()) {
            const size_t nl = text.find('\n', start);
            const std::string line = text.substr(start, nl - start);
            start = nl + 1;
            if (line.empty() || line[0] == '#')
                continue;
            in += "." + line.substr(0, line.find(':')) + " " + line + "\n";
        }
        WriteFile(MakedbIn(i).c_str(), in, false);
    }
}

// Runs a program with its standard output in a new file at path (made
// beside it and renamed over it once synced, as the dump replaces its
// files); true when it exited 0 and the file is on disk.
bool RunIntoSyncedFile(const std::vector<std::string> &args, const std::string &path)
{
    const std::string temp = path + ".bench";
    const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fd, STDOUT_FILENO);
    std::vector<char *> argv;
    for (const auto &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = -1;
    bool ok = spawned == 0;
    while (ok && waitpid(pid, &status, 0) < 0)
        ok = errno == EINTR;
    ok = ok && WIFEXITED(status) && WEXITSTATUS(status) == 0 && fsync(fd) == 0;
    close(fd);
    return ok && rename(temp.c_str(), path.c_str()) == 0;
}

void RunSize(int users)
{
    MakeAccountFiles(users);
    MakeMakedbInputs();

    const double rebuild = MedianMs([] { return ZELKUserDBRebuild() == 0; });
    const double makedb = MedianMs([] {
        for (int i = 0; i < 5; ++i) {
            const std::string cmd = "makedb -o " + MakedbDb(i) + " " + MakedbIn(i);
            if (std::system(cmd.c_str()) != 0)
                return false;
        }
        return true;
    });

    PZELKUSERDB db = ZELKUserDBOpen();
    if (db == nullptr)
        std::exit(1);
    // Dumps by one handle: each stores the files' times in the tables and
    // then writes them out, so the next one reads the tables' files too.
    const double dump = MedianMs([db] { return ZELKUserDBDump(db) == 0; });
    ZELKUserDBClose(db);
    // The first dump of a handle, with its open and close: the tables are
    // read from their files.
    const double fresh = MedianMs([] {
        PZELKUSERDB d = ZELKUserDBOpen();
        const bool dumped = d != nullptr && ZELKUserDBDump(d) == 0;
        if (d != nullptr)
            ZELKUserDBClose(d);
        return dumped;
    });
    std::vector<std::string> texts;
    for (const char *f : kFiles)
        texts.push_back(ReadFile(f));
    const double copy = MedianMs([&texts] {
        for (int i = 0; i < 5; ++i)
            if (!WriteFile((std::string(kFiles[i]) + ".copy").c_str(), texts[static_cast<size_t>(i)], true))
                return false;
        return true;
    });
    const double undo = MedianMs([] {
        for (int i = 0; i < 5; ++i)
            if (!RunIntoSyncedFile({"makedb", "-u", MakedbDb(i)}, std::string(kFiles[i]) + ".undo"))
                return false;
        return true;
    });

    std::printf("users %d\n", users);
    std::printf("  rebuild %.1f ms, makedb %.1f ms, ratio %.2f\n", rebuild, makedb,
                rebuild / makedb);
    std::printf("  dump %.1f ms, synced copy %.1f ms, ratio %.2f; makedb -u to synced files "
                "%.1f ms, ratio %.2f\n",
                dump, copy, dump / copy, undo, dump / undo);
    std::printf("  open, first dump and close %.1f ms, ratio to makedb -u %.2f\n", fresh,
                fresh / undo);
    if (users == kUsers)
        bench_timing::Report("user dump, open to close, 100 000 users", "makedb -u into synced files",
                             fresh, undo, 1);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char **argv)
{
    if (!InThrowAwayRoot()) {
        std::fprintf(stderr, "user_db_bench: run it through sandbox_run\n");
        return 2;
    }
    if (argc == 3 && std::string(argv[1]) == "--dump-once") {
        MakeAccountFiles(std::atoi(argv[2]));
        PZELKUSERDB db = ZELKUserDBRebuild() == 0 ? ZELKUserDBOpen() : nullptr;
        const bool dumped = db != nullptr && ZELKUserDBDump(db) == 0;
        if (db != nullptr)
            ZELKUserDBClose(db);
        return dumped ? 0 : 1;
    }
    for (const int users : {10000, kUsers})
        RunSize(users);
    return 0;
}
