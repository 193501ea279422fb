// Shared by the account benchmarks: the five account files of 100 000
// users (or another count) written at their real paths, timing by median of
// five runs, and plain file reads and writes to compare with.
#pragma once

#include "bench/bench_timing.h"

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

namespace account_bench {

// With this count the user ids run from 2000 to 101999.
inline constexpr int kUsers = 100000;
// An odd count, so the median is a real middle run: index 5 / 2 = 2 of the sorted times.
inline constexpr int kRuns = 5;

// The order is shared with the texts array in MakeAccountFiles, which pairs path and content by
// index; change both together.
inline const char *const kFiles[5] = {"/etc/passwd", "/etc/shadow", "/etc/zelkuser.conf",
                                      "/usr/zelk/etc/private/smbpasswd",
                                      "/etc/zelkappprivilege.conf"};

// A run that returns false ends the whole program.
inline double MedianMs(const std::function<bool()> &work)
{
    return bench_timing::MedianMs(kRuns, work);
}

// Writes a temporary file beside the target and renames it over, so the path never shows a
// half-written file. The new file has at most mode 0600, whatever the old one had. With sync the
// data is flushed before the rename.
inline bool WriteFile(const char *path, const std::string &text, bool sync)
{
    const std::string temp = std::string(path) + ".bench";
    const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0)
        return false;
    // A short write counts as a failure and is not continued.
    const bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) &&
                    (!sync || fsync(fd) == 0);
    close(fd);
    return ok && rename(temp.c_str(), path) == 0;
}

// A file that cannot be opened gives an empty string, the same as an empty file.
inline std::string ReadFile(const char *path)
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

// Replaces the real account files without asking, so InThrowAwayRoot must hold first. The same
// index gives a user's lines in all five texts: index 5 is "user5" with id 2005.
inline void MakeAccountFiles(int users = kUsers)
{
    std::string passwd = "root:x:0:0:root:/root:/bin/sh\n";
    std::string shadow = "root:!:20000:0:99999:7:::\n";
    std::string misc = "#$_@UID__INDEX@_$1029$\n# record user misc, format "
                       "\"user_name:user_privilege:user_mail\"\n";
    std::string smb;
    std::string priv;
    for (int i = 0; i < users; ++i) {
        const std::string name = "user" + std::to_string(i);
        const std::string uid = std::to_string(2000 + i);
        passwd += name + ":x:" + uid + ":100:User " + uid + ":/var/services/homes/" + name +
                  ":/bin/csh\n";
        shadow += name + ":$1$abcdefgh$l/LAqC8oJERu7Cmx6trtY/:20000:0:99999:7:::\n";
        misc += name + ":0:\n";
        smb += name + ":" + uid +
               ":E52CAC67419A9A224A3B108F3FA6CB6D:8846F7EAEE8FB117AD06BDD830B7586C:"
               "[U          ]:LCT-5F5E1000:\n";
        // This file has the name in upper case, unlike the other four.
        priv += "USER" + std::to_string(i) + ":ZELK.FTP:ZELK.WebDav\n";
    }
    // The results are not looked at, since the folders may exist already; a folder that is really
    // missing makes WriteFile fail below, which ends the program.
    mkdir("/usr/zelk", 0755);
    mkdir("/usr/zelk/etc", 0755);
    mkdir("/usr/zelk/etc/private", 0700);
    const std::string *texts[5] = {&passwd, &shadow, &misc, &smb, &priv};
    for (int i = 0; i < 5; ++i)
        if (!WriteFile(kFiles[i], *texts[i], false))
            std::exit(1);
}

// Only inside a throw-away root: the stand-in folder exists there alone.
inline bool InThrowAwayRoot()
{
    struct stat st {};
    return stat("/run/standin", &st) == 0;
}

}  // namespace account_bench
