// The user database with 100 000 users: its rebuild from the five account
// files beside makedb building one table per file from the same lines, and
// the dump of the five files beside writing the same bytes through synced,
// renamed copies. Prints the median times and their ratios.
//
// It writes the real account paths, so it runs only inside a throw-away
// root:   build/testing/sandbox_run build/bench/user_db_bench
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "bench/account_bench_files.h"
#include "zelk_user.h"

namespace {

using namespace account_bench;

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
        WriteFile(("/tmp/makedb." + std::to_string(i) + ".in").c_str(), in, false);
    }
}

}  // namespace

int main()
{
    if (!InThrowAwayRoot()) {
        std::fprintf(stderr, "user_db_bench: run it through sandbox_run\n");
        return 2;
    }
    MakeAccountFiles();
    MakeMakedbInputs();

    const double rebuild = MedianMs([] { return ZELKUserDBRebuild() == 0; });
    const double makedb = MedianMs([] {
        for (int i = 0; i < 5; ++i) {
            const std::string cmd = "makedb -o /tmp/makedb." + std::to_string(i) + ".db /tmp/makedb." +
                                    std::to_string(i) + ".in";
            if (std::system(cmd.c_str()) != 0)
                return false;
        }
        return true;
    });

    PZELKUSERDB db = ZELKUserDBOpen();
    if (db == nullptr)
        return 1;
    const double dump = MedianMs([db] { return ZELKUserDBDump(db) == 0; });
    ZELKUserDBClose(db);
    std::vector<std::string> texts;
    for (const char *f : kFiles)
        texts.push_back(ReadFile(f));
    const double copy = MedianMs([&texts] {
        for (int i = 0; i < 5; ++i)
            if (!WriteFile((std::string(kFiles[i]) + ".copy").c_str(), texts[static_cast<size_t>(i)], true))
                return false;
        return true;
    });

    std::printf("users %d\n", kUsers);
    std::printf("rebuild %.1f ms, makedb %.1f ms, ratio %.2f\n", rebuild, makedb, rebuild / makedb);
    std::printf("dump %.1f ms, synced copy %.1f ms, ratio %.2f\n", dump, copy, dump / copy);
    return 0;
}
