// The updater's report files and its temporary image copy in /tmp: a link,
// a FIFO, another user's file or folder planted there is never followed,
// never waited on and never written; the writers put a file of their own in
// its place.
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "testing/support/root/child.h"
#include "testing/support/root/fixture.h"
#include "testing/support/root/planting.h"
#include "testing/support/standins/standin_devices.h"
#include "testing/support/sweeps/shared_path_cases.h"
#include "testing/support/sweeps/shared_path_table.h"
#include "updater/internal/user_message.h"
#include "updt_patchinfo.h"
#include "updt_report.h"
#include "updt_steps.h"

namespace {

using namespace ylib_testing;

std::string FileOfRootWith(const std::string &path, const std::string &content)
{
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != 0 ||
        (st.st_mode & 07777) != 0644)
        return path + " is not a file of root's with mode 0644";
    if (const std::string now = readFile(path); now != content)
        return path + " holds \"" + now + "\", not \"" + content + "\"";
    return {};
}

// The boot loader's image and the flash holding the same, padded with
// erased bytes: the test answers "unchanged" (0).
long BootLoaderUnchanged()
{
    std::string image(0x2F000, '\0');
    for (std::size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<char>(i * 7 + i / 251);
    makeDir("/tmp/patch");
    writeFile("/tmp/patch/RedBoot.msys", image);
    ylib_testing::addMtdDevice(0, image + std::string(0x40000 - 0x2F000, '\xFF'), 0x10000);
    if (chdir("/tmp/patch") != 0)
        return -2;
    PATCHINFO row{"RedBoot", "RedBoot.msys", 0, 0x2F000, 0x40000, 0, 0, 0};
    return UPDTIsBootLoaderChanged(&row, 0);
}

struct Row {
    const char *name;
    const char *listed;   // the kSharedPaths row it covers
    std::string planted;  // where the plant goes
    std::function<long()> operation;
    long result;          // what the operation must answer
    std::function<std::string()> after;
};

const std::vector<Row> &Rows()
{
    static const std::vector<Row> rows = {
        {"Progress", UPDT_PROGRESS_FILE, UPDT_PROGRESS_FILE,
         [] { return long{UPDTSetProgress('P', 42)}; }, 0,
         [] { return FileOfRootWith(UPDT_PROGRESS_FILE, "P:42:      "); }},
        {"MessageLocked", UPDT_MESSAGE_FILE, UPDT_MESSAGE_FILE,
         [] { return long{UPDTSetMessage("extramsg", "refused")}; }, 0,
         [] { return FileOfRootWith(UPDT_MESSAGE_FILE, "extramsg=\"refused\""); }},
        {"MessageKey", UPDT_MESSAGE_FILE, UPDT_MESSAGE_FILE,
         [] { return long{updt::SetUserMessage("Update refused.")}; }, 1,
         [] { return FileOfRootWith(UPDT_MESSAGE_FILE, "extramsg=\"Update refused.\"\n"); }},
        // mkstemp makes a new name each time: a plant at any other name of
        // the family is left alone, and the copy goes on every way out.
        {"ImageCopy", "/tmp/imgbuff.", "/tmp/imgbuff.planted", BootLoaderUnchanged, 0, [] {
             return run({"/bin/sh", "-c", "ls /tmp | grep imgbuff | grep -v planted"}).out;
         }},
        // The blocked-address file of failed logins: another user's file
        // or anything else there counts as missing and stays as it is.
        {"LoginFailList", "/tmp/login_fail.list", "/tmp/login_fail.list",
         [] { return long{UPDTConvertIPListFile("/tmp/login_fail.list")}; }, 0,
         [] { return std::string(access("/tmp/login_fail.list.updater", F_OK) == 0
                                     ? "a converted copy was left" : ""); }},
        // Whatever waits at the converted copy's name is removed or moved
        // aside; the copy is made anew and replaces the file.
        {"LoginFailCopy", "/tmp/login_fail.list.updater", "/tmp/login_fail.list.updater",
         [] {
             writeFile("/tmp/login_fail.list", std::string("\x01\0\0\0\x0a\0\0\x07", 8));
             return long{UPDTConvertIPListFile("/tmp/login_fail.list")};
         },
         0,
         [] {
             std::string want(44, '\0');
             want[0] = 1;
             want.replace(4, 8, "10.0.0.7");
             return FileOfRootWith("/tmp/login_fail.list", want);
         }},
        // The service description is staged in a folder of its own name.
        {"ExtraPortsStaging", "/tmp/zelk_apachesys.", "/tmp/zelk_apachesys.planted",
         [] {
             writeFile("/etc/firewall/eth0.conf", "[RULE1]\nports=21\n");
             writeFile("/etc/zelkinfo.conf", "hostname=\"box\"\n");
             return long{UpdateFirewallExtraPorts()};
         },
         0,
         [] {
             return run({"/bin/sh", "-c", "ls /tmp | grep apachesys | grep -v planted"}).out +
                    (access("/usr/zelk/etc/services.d/zelk_apachesys.sc", F_OK) == 0
                         ? ""
                         : "no description installed");
         }},
    };
    return rows;
}

class UpdaterSharedPath : public ::testing::TestWithParam<RowAndPlant> {};

TEST_P(UpdaterSharedPath, FollowsAndTrustsNothingPlanted)
{
    const Row &row = Rows()[std::get<0>(GetParam())];
    const Planted planted = plantAsOtherUser(row.planted, std::get<1>(GetParam()));
    const ChildEnd end = endsWithin(row.operation);
    ASSERT_TRUE(end.finished) << "held up or died";
    EXPECT_EQ(end.result, row.result);
    EXPECT_EQ(row.after(), "");
    EXPECT_EQ(followedOrTrusted(planted), "");
}

INSTANTIATE_TEST_SUITE_P(Plants, UpdaterSharedPath, everyRowAndPlant(Rows()),
                         rowAndPlantName(Rows()));

TEST(UpdaterSharedPaths, EveryListedPathOfTheUpdaterHasARow)
{
    const std::vector<std::string> tested = listedIn(Rows());
    EXPECT_EQ(untestedSharedPaths("updater", tested), std::vector<std::string>{});
    EXPECT_EQ(notListedOnce("updater", tested), std::vector<std::string>{});
}

// A process of the other user holding an exclusive flock on path (his own
// file) until it is killed.
std::unique_ptr<Holder> LockedByOtherUser(const char *path)
{
    return std::make_unique<Holder>([path] {
        const int fd = open(path, O_RDONLY);
        return fd >= 0 && setuid(otherUid()) == 0 && flock(fd, LOCK_EX) == 0;
    });
}

// Another user who holds the lock on a progress file of his own no longer
// drops the records: the writer puts its own file in place.
TEST(UpdaterSharedPaths, AnotherUsersLockDropsNoProgressRecord)
{
    plantAsOtherUser(UPDT_PROGRESS_FILE, Plant::OthersFile);
    const auto squatter = LockedByOtherUser(UPDT_PROGRESS_FILE);
    ASSERT_TRUE(squatter->held());
    EXPECT_EQ(UPDTSetProgress('P', 7), 0);
    EXPECT_EQ(FileOfRootWith(UPDT_PROGRESS_FILE, "P:7:      "), "");
    squatter->kill();
}

// Another user who holds a flock on a login-failure list of his own costs
// the step nothing: the list is judged before it is locked, counts as
// missing, and is left as it was.
TEST(UpdaterSharedPaths, AnotherUsersLockOnTheLoginFailListHoldsNothingUp)
{
    const Planted planted = plantAsOtherUser("/tmp/login_fail.list", Plant::OthersFile);
    const auto squatter = LockedByOtherUser("/tmp/login_fail.list");
    ASSERT_TRUE(squatter->held());
    const ChildEnd end =
        endsWithin([] { return long{UpdateIPsdenyforIPv6()}; }, std::chrono::seconds(5));
    squatter->kill();
    ASSERT_TRUE(end.finished) << "held up by the other user's lock";
    EXPECT_EQ(end.result, 0) << "code 0x" << std::hex << end.code;
    EXPECT_EQ(followedOrTrusted(planted), "");
    EXPECT_NE(access("/tmp/login_fail.list.updater", F_OK), 0);
}

}  // namespace
