// Enumerating 100 000 local users: ZELKUserEnum with mask 1 and
// ZELKLocalUserInfoEnum beside "getent passwd" reading the same
// "/etc/passwd" through the name service (a program started per run, so
// much of it start-up), and beside a getpwent loop doing the same in this
// process. Prints the median times and their ratios.
//
// It writes the real account paths, so it runs only inside a throw-away
// root:   build/testing/sandbox_run build/bench/user_enum_bench
#include <cstdio>
#include <cstdlib>
#include <pwd.h>

#include "bench/bench_timing.h"
#include "bench/account_bench_files.h"
#include "zelk_user.h"

using namespace account_bench;

int main()
{
    if (!InThrowAwayRoot()) {
        std::fprintf(stderr, "user_enum_bench: run it through sandbox_run\n");
        return 2;
    }
    MakeAccountFiles();
    std::FILE *ns = std::fopen("/etc/nsswitch.conf", "we");
    if (ns == nullptr || std::fputs("passwd: files\ngroup: files\nshadow: files\n", ns) < 0 ||
        std::fclose(ns) != 0)
        return 1;
    // The first open builds the database: not part of what is measured.
    PZELKUSERDB db = ZELKUserDBOpen();
    if (db == nullptr)
        return 1;
    ZELKUserDBClose(db);

    int listed = 0;
    const double enumerate = MedianMs([&listed] {
        PYLIBSZLIST list = YLIBCSzListAlloc(512);
        listed = ZELKUserEnum(&list, ZELK_USER_TYPE_LOCAL);
        YLIBCSzListFree(list);
        return listed == kUsers;
    });
    const double infoEnum = MedianMs([] {
        PZELKLOCALUSERINFO head = nullptr;
        const int n = ZELKLocalUserInfoEnum(&head);
        ZELKLocalUserInfoFree(&head);
        return n == kUsers;
    });
    const double getent =
        MedianMs([] { return std::system("getent passwd > /tmp/getent.out") == 0; });

    int entries = 0;
    const double getpwent = MedianMs([&entries] {
        entries = 0;
        setpwent();
        while (::getpwent() != nullptr)
            ++entries;
        endpwent();
        return entries > kUsers;
    });

    std::printf("users %d, listed %d, getpwent entries %d\n", kUsers, listed, entries);
    std::printf("ZELKUserEnum %.1f ms, getent passwd %.1f ms, ratio %.2f\n", enumerate, getent,
                enumerate / getent);
    std::printf("ZELKLocalUserInfoEnum %.1f ms, getent passwd %.1f ms, ratio %.2f\n", infoEnum,
                getent, infoEnum / getent);
    std::printf("ZELKUserEnum %.1f ms, getpwent loop %.1f ms, ratio %.2f\n", enumerate, getpwent,
                enumerate / getpwent);
    std::printf("ZELKLocalUserInfoEnum %.1f ms, getpwent loop %.1f ms, ratio %.2f\n", infoEnum,
                getpwent, infoEnum / getpwent);
    bench_timing::Report("user list, 100 000 users", "a getpwent loop in process", enumerate,
                         getpwent, 0);
    return 0;
}
