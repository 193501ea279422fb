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

#include "zelk_user.h"

namespace {

constexpr int kUsers = 100000;
constexpr int kRuns = 5;

const char *const kFiles[5] = {"/etc/passwd", "/etc/shadow", "/etc/zelkuser.conf",
                               "/usr/zelk/etc/private/smbpasswd", "/etc/zelkappprivilege.conf"};

double MedianMs(const std::function<bool()> &work)
{
    std::vector<double> ms;
    for (int i = 0; i < kRuns; ++i) {
        const auto start = std::chrono::steady_clock::now();
        if (!work()) {
            std::fprintf(stderr, "user_db_bench: a run failed\n");
            std::exit(1);
        }
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() -
                                                               start)
                         .count());
    }
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}

bool WriteFile(const char *path, const std::string &text, bool sync)
{
    const std::string temp = std::string(path) + ".bench";
    const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0)
        return false;
    const bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) &&
                    (!sync || fsync(fd) == 0);
    close(fd);
    return ok && rename(temp.c_str(), path) == 0;
}

std::string ReadFile(const char *path)
{
    std::string out;
    if (FILE *fp = std::fopen(path, "re")) {
        char buf[65536];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, fp)) > 0)
            out.append(buf, n);
        std::fclose(fp);
    }
    return out;
}

void MakeAccountFiles()
{
    std::string passwd = "root:x:0:0:root:/root:/bin/sh\n";
    std::string shadow = "root:!:20000:0:99999:7:::\n";
    std::string misc = "#$_@UID__INDEX@_$1029$\n# record user misc, format "
                       "\"user_name:user_privilege:user_mail\"\n";
    std::string smb;
    std::string priv;
    for (int i = 0; i < kUsers; ++i) {
        const std::string name = "user" + std::to_string(i);
        const std::string uid = std::to_string(2000 + i);
        passwd += name + ":x:" + uid + ":100:User " + uid + ":/var/services/homes/" + name +
                  ":/bin/csh\n";
        shadow += name + ":$1$abcdefgh$l/LAqC8oJERu7Cmx6trtY/:20000:0:99999:7:::\n";
        misc += name + ":0:\n";
        smb += name + ":" + uid +
               ":E52CAC67419A9A224A3B108F3FA6CB6D:8846F7EAEE8FB117AD06BDD830B7586C:"
               "[U          ]:LCT-5F5E1000:\n";
        priv += "USER" + std::to_string(i) + ":ZELK.FTP:ZELK.WebDav\n";
    }
    mkdir("/usr/zelk", 0755);
    mkdir("/usr/zelk/etc", 0755);
    mkdir("/usr/zelk/etc/private", 0700);
    const std::string *texts[5] = {&passwd, &shadow, &misc, &smb, &priv};
    for (int i = 0; i < 5; ++i)
        if (!WriteFile(kFiles[i], *texts[i], false))
            std::exit(1);
}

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
    // Only inside a throw-away root: the stand-in folder exists there alone.
    struct stat st {};
    if (stat("/run/standin", &st) != 0) {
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
