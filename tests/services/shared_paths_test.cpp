// The backup programs' folder in /tmp and what lies in it, the SMS interval
// stamps and the push client's header files: a link, a FIFO, another user's
// file or folder planted there is never followed, never waited on and never
// trusted; the marks go into a list of root's inside a folder of root's, and
// every operation works with files of root's own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "testing/support/fixtures/shares.h"
#include "testing/support/root/fixture.h"
#include "testing/support/root/planting.h"
#include "testing/support/standins/push.h"
#include "testing/support/sweeps/shared_path_cases.h"
#include "testing/support/sweeps/shared_path_table.h"
#include "ylib_file.h"
#include "ylib_list.h"
#include "zelk_backup.h"
#include "zelk_pushservice.h"
#include "zelk_sms.h"

namespace {

using namespace ylib_testing;

std::string RootsWith(const char *path, bool folder, mode_t mode)
{
    struct stat st {};
    if (lstat(path, &st) != 0 || (folder ? !S_ISDIR(st.st_mode) : !S_ISREG(st.st_mode)) ||
        st.st_uid != 0 || (st.st_mode & 07777) != mode)
        return std::string(path) + " is not a " + (folder ? "folder" : "file") +
               " of root's with the mode it should have";
    return {};
}

std::string MarkedInRootsList()
{
    if (std::string wrong = RootsWith(ZELK_BKP_TMP_DIR, true, 0755); !wrong.empty())
        return wrong;
    if (std::string wrong = RootsWith(ZELK_BKP_SHARE_WORKING_LIST, false, 0600); !wrong.empty())
        return wrong;
    char value[32] = "";
    const std::string key = std::to_string(getpid());
    if (YLIBCFileGetSectionValue(ZELK_BKP_SHARE_WORKING_LIST, "music", key.c_str(), value,
                                 sizeof value) != 0 ||
        std::string(value) != ZELK_BKP_MARK_BACKINGUP)
        return "the list does not hold this process's mark";
    return {};
}

long MakeWorkFolder()
{
    char *path = ZELKBkpTmpDirCreate();
    if (path == nullptr)
        return -1;
    const bool where = std::string(path) == "/tmp/backup/" + std::to_string(getpid());
    std::free(path);
    return where ? 0 : -2;
}

std::string WorkFolderInRootsFolder()
{
    if (std::string wrong = RootsWith(ZELK_BKP_TMP_DIR, true, 0755); !wrong.empty())
        return wrong;
    struct stat st {};
    const std::string work = "/tmp/backup/" + std::to_string(getpid());
    if (lstat(work.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != 0)
        return work + " is not a folder of root's";
    return {};
}

// The interval check passes on a planted stamp and leaves a stamp of
// root's holding the time it passed at.
long StampChecked(int cls, const char *path)
{
    const time_t before = std::time(nullptr);
    if (ZELKSmsIntervalCheck(1, 5, cls) != 0)
        return -1;
    if (!RootsWith(path, false, 0600).empty())
        return -2;
    return std::stol(readFile(path)) >= before ? 0 : -3;
}

// The push server of the header rows, started before the operation's child.
std::unique_ptr<ylib_testing::Server> g_server;

long PushRequestSeesItsStatus()
{
    char reply[64] = {};
    const std::string url = g_server->address() + "p";
    const ZELKPNQREQUEST request{url.c_str(), "a=1"};
    if (ZELKPushserviceCurlRun(&request, reply, sizeof reply) != 0)
        return -1;
    return get_curl_status() == 200 && std::string(reply) == "fine\n" ? 0 : -2;
}

std::string NoHeaderFileLeft()
{
    return run({"/bin/sh", "-c", "ls -a /tmp | grep pushservice_header | grep -v planted"}).out;
}

int NeverCancel(int) { return 0; }

long WaitForNothing()
{
    YLIBSZLIST *list = YLIBCSzListAlloc(1024);
    YLIBCSzListPush(&list, "music");
    const long r = ZELKCheckIfShareRestoringWait(list, "job", NeverCancel);
    YLIBCSzListFree(list);
    return r;
}

std::string NoMarkerInRootsFolder()
{
    if (std::string wrong = RootsWith(ZELK_BKP_TMP_DIR, true, 0755); !wrong.empty())
        return wrong;
    return access(ZELK_BKP_TMP_DIR "/job.lock", F_OK) == 0 ? "the marker was left" : "";
}

// The work folder is named after the process that makes it: planted from
// inside that process, at its own pid, and judged there.
long WorkFolderOverOwnPid(Plant kind)
{
    try {
        const Planted planted =
            plantAsOtherUser(std::string(ZELK_BKP_TMP_DIR) + "/" + std::to_string(getpid()), kind);
        if (const long r = MakeWorkFolder(); r != 0)
            return r;
        return followedOrTrusted(planted).empty() ? 0 : -3;
    } catch (const FixtureError &) {
        return -4;
    }
}

struct Row {
    const char *name;
    const char *listed;   // the kSharedPaths row it covers
    const char *planted;  // nullptr: the operation plants
    std::function<long(Plant)> operation;
    std::function<std::string()> after;
    std::function<void()> prepare = {};
};

const std::vector<Row> &Rows()
{
    static const std::vector<Row> rows = {
        {"FolderBeforeAMark", ZELK_BKP_TMP_DIR, ZELK_BKP_TMP_DIR, [](Plant) { return markBackingUp("music"); },
         MarkedInRootsList},
        {"FolderBeforeAWorkFolder", ZELK_BKP_TMP_DIR, ZELK_BKP_TMP_DIR,
         [](Plant) { return MakeWorkFolder(); }, WorkFolderInRootsFolder},
        // Planting the list makes its folder nobody's as well: that folder
        // is set aside whole.
        {"WorkingList", ZELK_BKP_SHARE_WORKING_LIST, ZELK_BKP_SHARE_WORKING_LIST,
         [](Plant) { return markBackingUp("music"); }, MarkedInRootsList},
        {"WorkFolder", "/tmp/backup/<pid>", nullptr, WorkFolderOverOwnPid, WorkFolderInRootsFolder},
        {"WaitMarker", "/tmp/backup/<name>.lock", ZELK_BKP_TMP_DIR "/job.lock",
         [](Plant) { return WaitForNothing(); }, NoMarkerInRootsFolder},
        // A planted stamp never silences its class of messages.
        {"SurveillanceStamp", ZELK_SMS_STAMP_SURVEILLANCE, ZELK_SMS_STAMP_SURVEILLANCE,
         [](Plant) { return StampChecked(0, ZELK_SMS_STAMP_SURVEILLANCE); },
         [] { return std::string(); }},
        {"ManagementStamp", ZELK_SMS_STAMP_MANAGEMENT, ZELK_SMS_STAMP_MANAGEMENT,
         [](Plant) { return StampChecked(1, ZELK_SMS_STAMP_MANAGEMENT); },
         [] { return std::string(); }},
        // mkstemp makes a new name each time: a plant at another name of the
        // family is left alone, and the request's own file goes.
        {"PushHeader", "/tmp/pushservice_header.", "/tmp/pushservice_header.planted",
         [](Plant) { return PushRequestSeesItsStatus(); }, NoHeaderFileLeft,
         [] {
             ylib_testing::installPushTools();
             g_server = std::make_unique<ylib_testing::Server>(
                 std::map<std::string, ylib_testing::Reply>{{"p", {200, "fine\n"}}});
         }},
    };
    return rows;
}

class BackupSharedPath : public ::testing::TestWithParam<RowAndPlant> {};

TEST_P(BackupSharedPath, FollowsAndTrustsNothingPlanted)
{
    const Row &row = Rows()[std::get<0>(GetParam())];
    const Plant plant = std::get<1>(GetParam());
    if (row.prepare)
        row.prepare();
    Planted planted{};
    if (row.planted != nullptr)
        planted = plantAsOtherUser(row.planted, plant);
    const ChildEnd end = endsWithin([&] {
        const long r = row.operation(plant);
        return r != 0 ? r : (row.after().empty() ? 0L : -10L);
    });
    g_server.reset();
    ASSERT_TRUE(end.finished) << "held up or died";
    EXPECT_EQ(end.result, 0) << "code 0x" << std::hex << end.code;
    if (row.planted != nullptr) {
        EXPECT_EQ(followedOrTrusted(planted), "");
    }
}

INSTANTIATE_TEST_SUITE_P(Plants, BackupSharedPath, everyRowAndPlant(Rows()),
                         rowAndPlantName(Rows()));

// Every services path of the shared list has its row here, but the mail
// and message temporaries, which the notification tests plant.
TEST(BackupSharedPaths, EveryServicesPathHasARow)
{
    const std::vector<std::string> tested = listedIn(Rows());
    EXPECT_EQ(untestedSharedPaths("services", tested),
              (std::vector<std::string>{"/tmp/tempmail.", "/tmp/tempSMS."}));
    EXPECT_EQ(notListedOnce("services", tested), std::vector<std::string>{});
}

}  // namespace
