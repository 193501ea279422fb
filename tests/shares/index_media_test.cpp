// Media-index requests: which paths belong to the media index, the path the
// indexer is handed, personal photo and music folders in the homes, and the
// indexer's arguments per mode, judged from the indexer's recorded calls.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "testing/support/compare/log_lines.h"
#include "testing/support/fixtures/shares.h"
#include "testing/support/root/fixture.h"
#include "testing/support/standins/index_standins.h"
#include "ylib_error.h"
#include "zelk_index.h"

namespace {

using namespace ylib_testing;
using Strings = std::vector<std::string>;

// photo and homes carry the flag, docs does not. The share fakehomes lies in a folder called
// homes, which shows where the share's name counts and not just the path.
const char kMediaConf[] = "[photo]\n\tpath=/volume1/photo\n\tmediaindex=yes\n"
                          "[docs]\n\tpath=/volume1/docs\n"
                          "[homes]\n\tpath=/volume1/homes\n\tmediaindex=yes\n"
                          "[fakehomes]\n\tpath=/volume2/homes\n";

// The folder photos is there because its name starts with "photo", so a comparison of the
// beginning alone would take it for the personal folder.
void mediaAppliance(const Strings &switches)
{
    ylib_testing::writeShareAccounts({"alice"});
    ylib_testing::writeSmbConf(kMediaConf);
    ylib_testing::writeSwitches(switches);
    for (const char *dir : {"/volume1/photo", "/volume1/docs", "/volume1/homes/alice/photo",
                            "/volume1/homes/alice/music", "/volume1/homes/alice/photos"})
        makeDir(dir);
}

// The two packages keep their settings in separate files under different keys. The music value is
// written in capitals, so that spelling has to count as on.
void personalSwitches(bool photo, bool music)
{
    writeFile(ZELK_INDEX_PHOTO_SETTINGS, std::string("runpersonalphotodeck=") + (photo ? "yes" : "no") + "\n");
    writeFile(ZELK_INDEX_AUDIO_SETTINGS, std::string("enable_personal_library=") + (music ? "YES" : "no") + "\n");
}

// Each call's arguments, in order.
std::vector<Strings> argsOf(const StandinProgram &p)
{
    // Collects the options and paths without the program's own name, so a call reads {"-a", path}.
    std::vector<Strings> out;
    for (const auto &c : p.calls())
        out.push_back(c.args);
    return out;
}

TEST(MediaIndex, SwitchesOffRunNothingAndAreReadOncePerProcess)
{
    // supportfileindex is the switch of the other index and does not turn this one on.
    mediaAppliance({"supportfileindex"});
    const StandinProgram tool = ylib_testing::indexer();
    // This first question fixes the answer for the process, which the change further down has to
    // leave alone.
    EXPECT_EQ(BlZELKIndexMediaSupported(), 0);
    for (const int mode : {1, 2, 3, 8, 9})
        EXPECT_EQ(ZELKIndexAdd("/volume1/photo/a.jpg", mode), -1) << mode;
    EXPECT_TRUE(tool.calls().empty());

    // Switched on later: the process keeps its first answer until it reloads.
    ylib_testing::writeSwitches({"supportvideodeck"});
    EXPECT_EQ(BlZELKIndexMediaSupported(), 0);
    // Reads the switches again. Tests that change them after the first question have to call this,
    // or they would go on with the old answer.
    ZELKIndexSupportLoad();
    EXPECT_EQ(BlZELKIndexMediaSupported(), 1);
    EXPECT_EQ(ZELKIndexAdd("/volume1/photo/a.jpg", 1), 0);
    EXPECT_EQ(argsOf(tool), (std::vector<Strings>{{"-a", "/volume1/photo/a.jpg"}}));
}

TEST(MediaIndex, EachOfTheFourSwitchesTurnsMediaIndexingOn)
{
    mediaAppliance({});
    for (const char *key : {"supportphoto", "supportmediaservice", "supportvideodeck",
                            "supportphotopersonal"}) {
        // Writes a list with this one key, so a switch from the round before cannot be what turns
        // indexing on.
        ylib_testing::writeSwitches({key});
        ZELKIndexSupportLoad();
        EXPECT_EQ(BlZELKIndexMediaSupported(), 1) << key;
    }
    // "yess" does not count but "YES" does: the whole value is compared, without regard to case.
    // The next file has "yess" again, with no media switch that is on, and gives 0.
    writeFile("/etc.defaults/zelkinfo.conf", "supportphoto=\"yess\"\nsupportmediaservice=\"YES\"\n");
    ZELKIndexSupportLoad();
    EXPECT_EQ(BlZELKIndexMediaSupported(), 1);
    writeFile("/etc.defaults/zelkinfo.conf", "supportphoto=\"yess\"\nsupportfileindex=\"yes\"\n");
    ZELKIndexSupportLoad();
    EXPECT_EQ(BlZELKIndexMediaSupported(), 0);
}

TEST(MediaIndex, ModesRunTheIndexerWithTheirOptionOnIndexablePaths)
{
    mediaAppliance({"supportphoto", "supportphotopersonal"});
    // Photo on and music off, so in the table alice's photo folder counts and her music folder
    // does not.
    personalSwitches(true, false);
    makeDir("/var/services");
    ASSERT_EQ(::symlink("/volume1/homes", "/var/services/homes"), 0);
    // Has to exist, since a path through the service link is resolved only when its target is
    // there. gone.jpg is not, so it keeps its /var/services path, which lies in no share.
    writeFile("/volume1/homes/alice/photo/x.jpg", "");
    // The relative names are completed from here. "-lead.jpg" then starts with a slash, so the
    // indexer cannot take it for an option.
    ASSERT_EQ(::chdir("/volume1/photo"), 0);
    const struct {
        const char *path;
        // 1, 2 and 3 become -a, -D and -A and need an indexable path. 8 and 9 become -O and -o and
        // skip that test, so they run for docs and even for "relative/x" as given.
        int mode;
        Strings args;  // empty: nothing run
    } cases[] = {
        {"/volume1/photo/a.jpg", 1, {"-a", "/volume1/photo/a.jpg"}},
        {"/volume1/photo/a.jpg", 2, {"-D", "/volume1/photo/a.jpg"}},
        {"/volume1/photo/dir", 3, {"-A", "/volume1/photo/dir"}},
        {"./b c.jpg", 1, {"-a", "/volume1/photo/b c.jpg"}},
        {"-lead.jpg", 1, {"-a", "/volume1/photo/-lead.jpg"}},
        // No media-index flag: only the whole-share modes run, path unchanged.
        {"/volume1/docs/a.jpg", 2, {}},
        {"/volume1/docs/a.jpg", 8, {"-O", "/volume1/docs/a.jpg"}},
        {"/volume1/docs", 9, {"-o", "/volume1/docs"}},
        {"relative/x", 8, {"-O", "relative/x"}},
        // Recycle bins never count.
        {"/volume1/photo/#recycle/a.jpg", 1, {}},
        {"/volume1/photo/#recycle", 3, {}},
        // Homes: the service link resolved, only the personal photo folder.
        {"/var/services/homes/alice/photo/x.jpg", 1, {"-a", "/volume1/homes/alice/photo/x.jpg"}},
        {"/var/services/homes/alice/photo/gone.jpg", 1, {}},
        {"/volume1/homes/alice/photo", 3, {"-A", "/volume1/homes/alice/photo"}},
        {"/volume1/homes/alice/photos/x.jpg", 1, {}},
        {"/volume1/homes/alice/music/x.mp3", 1, {}},
        {"/volume1/homes/alice/x.jpg", 1, {}},
        {"/volume1/homes/alice/#recycle/photo/x.jpg", 1, {}},
        {"/volume2/homes/alice/photo/x.jpg", 1, {}},
        // Outside every share.
        {"/volume3/x.jpg", 1, {}},
    };
    const StandinProgram tool = ylib_testing::indexer();
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.path) + " mode " + std::to_string(c.mode));
        const size_t before = tool.calls().size();
        EXPECT_EQ(ZELKIndexAdd(c.path, c.mode), c.args.empty() ? -1 : 0);
        const auto all = argsOf(tool);
        const std::vector<Strings> added(all.begin() + static_cast<long>(before), all.end());
        // Comparing the whole list also shows a second call, not just a wrong one.
        EXPECT_EQ(added, c.args.empty() ? std::vector<Strings>{} : std::vector<Strings>{c.args});
    }
}

TEST(MediaIndex, PersonalFoldersFollowTheirPackageSwitches)
{
    mediaAppliance({"supportphoto", "supportphotopersonal"});
    // Neither file is made: for an absolute path like these the answer comes from the path and the
    // settings.
    const char *photo = "/volume1/homes/alice/photo/x.jpg";
    const char *music = "/volume1/homes/alice/music/x.mp3";
    const struct {
        bool photoOn, musicOn;
        int photoIndexable, musicIndexable;
    } cases[] = {{false, false, 0, 0}, {true, false, 1, 0}, {false, true, 0, 1}, {true, true, 1, 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.photoOn) + std::to_string(c.musicOn));
        // The packages' settings are read anew for each question, so no reload is needed here,
        // unlike for the appliance's switches.
        personalSwitches(c.photoOn, c.musicOn);
        EXPECT_EQ(BlZELKIndexMediaIndexable(photo, nullptr), c.photoIndexable);
        EXPECT_EQ(BlZELKIndexMediaIndexable(music, nullptr), c.musicIndexable);
    }
    // Without the appliance's support the photo package's setting is not enough.
    ylib_testing::writeSwitches({"supportphoto"});
    ZELKIndexSupportLoad();
    personalSwitches(true, true);
    // Photo needs supportphotopersonal besides its package's setting. Music depends on its own
    // setting and stays on.
    EXPECT_EQ(BlZELKIndexMediaIndexable(photo, nullptr), 0);
    EXPECT_EQ(BlZELKIndexMediaIndexable(music, nullptr), 1);

    // Starts at a value that is neither answer, so the first check shows that the flag is really
    // written.
    int inBin = -1;
    EXPECT_EQ(BlZELKIndexMediaIndexable("/volume1/photo/#recycle/a", &inBin), 0);
    EXPECT_EQ(inBin, 1);
    EXPECT_EQ(BlZELKIndexMediaIndexable("/volume1/photo/a", &inBin), 1);
    // The 1 from the call before has to be set back to 0, also for a path that is not indexable,
    // as the docs case shows. A caller can thus use one variable again and again.
    EXPECT_EQ(inBin, 0);
    EXPECT_EQ(BlZELKIndexMediaIndexable("/volume1/docs/a", &inBin), 0);
    EXPECT_EQ(inBin, 0);
    EXPECT_EQ(BlZELKIndexMediaIndexable(nullptr, &inBin), 0);
}

TEST(MediaIndex, HomesPathsAndPersonalFolders)
{
    mediaAppliance({"supportphoto"});
    // Judged by the path alone: a first part that starts with "/volume", then exactly "homes" in
    // any case. "/volume12" is in no share and still counts, while "homesx" and "/vol" do not.
    const struct {
        const char *path;
        int homes;
    } homesCases[] = {
        {"/volume1/homes/alice", 1}, {"/volume12/HOMES", 1},    {"/volume1/homes", 1},
        {"/volume1/homesx/a", 0},    {"/volume1/home/a", 0},     {"/volumeUSB1/homes/a", 1},
        {"/vol/homes/a", 0},         {"/volume1", 0},            {"homes", 0},
    };
    for (const auto &c : homesCases)
        EXPECT_EQ(BlZELKIndexIsHomesPath(c.path), c.homes) << c.path;
    EXPECT_EQ(BlZELKIndexIsHomesPath(nullptr), 0);

    const struct {
        const char *path;
        const char *folder;
        int result;
        // The user is filled in as soon as something follows the user's folder, even if it is not
        // the one asked for: "alice/pho" gives 0 and "alice". With nothing behind the name, or an
        // empty name, the buffer stays as it was.
        const char *user;  // what the user buffer holds; nullptr: untouched
    } cases[] = {
        {"/volume1/homes/alice/photo/a/b.jpg", "photo", 1, "alice"},
        {"/volume1/homes/alice/photo", "photo", 1, "alice"},
        {"/volume1/homes/alice/photos/b.jpg", "photo", 0, "alice"},
        {"/volume1/homes/alice/pho", "photo", 0, "alice"},
        {"/volume1/homes/alice/music/x", "music", 1, "alice"},
        {"/volume1/homes/alice/", "photo", 0, nullptr},
        {"/volume1/homes/alice", "photo", 0, nullptr},
        {"/volume1/homes//photo/x", "photo", 0, nullptr},
        {"/volume2/homes/alice/photo/x", "photo", 0, nullptr},  // share "fakehomes"
        {"/volume1/photo/alice/photo/x", "photo", 0, nullptr},
    };
    for (const auto &c : cases) {
        // Set anew for each row, so a name left by an earlier one cannot pass for this one's.
        char user[16] = "untouched";
        EXPECT_EQ(BlZELKIndexIsPersonalFolder(c.path, c.folder, user, sizeof user), c.result) << c.path;
        EXPECT_STREQ(user, c.user != nullptr ? c.user : "untouched") << c.path;
        // Without a buffer the answer has to be the same, so callers may leave out the user.
        EXPECT_EQ(BlZELKIndexIsPersonalFolder(c.path, c.folder, nullptr, 0), c.result) << c.path;
    }
    // "alice" needs 6 bytes with its NUL. A name that does not fit makes the answer 0, so the code
    // is what tells this from a path that is not personal.
    char tiny[5];
    YLIBCErrorSet(0, "", 0);
    EXPECT_EQ(BlZELKIndexIsPersonalFolder("/volume1/homes/alice/photo/x", "photo", tiny, sizeof tiny), 0);
    EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_BUFFER_SMALL);
}

TEST(MediaIndex, MediaPathsAreAbsoluteAndHomesResolved)
{
    mediaAppliance({"supportphoto"});
    makeDir("/var/services");
    ASSERT_EQ(::symlink("/volume1/homes", "/var/services/homes"), 0);
    ASSERT_EQ(::chdir("/volume1/docs"), 0);
    char buf[64];
    const char *abs = "/volume1/photo/a.jpg";
    // Compares the pointers, not the text: a path that needs no change is handed back itself and
    // buf is not used. Callers therefore have to go on with the result and not with buf.
    EXPECT_EQ(ZELKIndexMediaPathGet(abs, buf, sizeof buf), abs);
    EXPECT_STREQ(ZELKIndexMediaPathGet("./a/b", buf, sizeof buf), "/volume1/docs/a/b");
    EXPECT_STREQ(ZELKIndexMediaPathGet("a", buf, sizeof buf), "/volume1/docs/a");
    const char *viaLink = ZELKIndexMediaPathGet("/var/services/homes/alice/photo", buf, sizeof buf);
    EXPECT_EQ(viaLink, buf);
    EXPECT_STREQ(viaLink, "/volume1/homes/alice/photo");
    // A path that cannot be resolved stays as given.
    const char *gone = "/var/services/homes/alice/gone.jpg";
    // The same pointer comes back as for an absolute path, so failing to resolve is not an error
    // here.
    EXPECT_EQ(ZELKIndexMediaPathGet(gone, buf, sizeof buf), gone);
    // In the root folder the joined path has to be "/x", with one slash and not two.
    ASSERT_EQ(::chdir("/"), 0);
    EXPECT_STREQ(ZELKIndexMediaPathGet("x", buf, sizeof buf), "/x");

    // From the root folder the path becomes "/x/long/path", 12 characters, which 8 bytes cannot
    // hold. The result is then null and not a shortened path.
    char small[8];
    EXPECT_EQ(ZELKIndexMediaPathGet("x/long/path", small, sizeof small), nullptr);
    EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_BUFFER_SMALL);
    EXPECT_EQ(ZELKIndexMediaPathGet(nullptr, buf, sizeof buf), nullptr);
    EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_BAD_PARAM);
    EXPECT_EQ(ZELKIndexMediaPathGet("x", nullptr, 8), nullptr);
    EXPECT_EQ(ZELKIndexMediaPathGet("x", buf, 0), nullptr);
}

TEST(MediaIndex, UnknownModesAndAMissingIndexerAreLoggedAndRunNothing)
{
    mediaAppliance({"supportmediaservice"});
    SyslogCapture log;
    {
        const StandinProgram tool = ylib_testing::indexer();
        // The path is indexable and the switch is on, so the mode is the one reason left to
        // refuse.
        EXPECT_EQ(ZELKIndexAdd("/volume1/photo/a.jpg", 5), -1);
        EXPECT_TRUE(logLineHas(log, {"unknow index mode. (5)"}));
        EXPECT_TRUE(tool.calls().empty());
    }
    ::unlink(ZELK_INDEX_PROGRAM);
    // With a mode that exists and no program at its place, the call gets as far as starting the
    // indexer and has to report that failure as -1.
    EXPECT_EQ(ZELKIndexAdd("/volume1/photo/a.jpg", 1), -1);
    EXPECT_TRUE(logLineHas(log, {"Failed to run zelkindex, mode=1. reason = "}));
}

TEST(MediaIndex, TheIndexerIsWaitedForWhateverTheCallersSigchld)
{
    mediaAppliance({"supportphoto"});
    const StandinProgram tool = ylib_testing::indexer(3);
    // With either setting the kernel drops a child's exit status, and waitpid would fail with
    // ECHILD. The call has to work all the same.
    for (const bool ignored : {false, true}) {
        SCOPED_TRACE(ignored ? "SIG_IGN" : "SA_NOCLDWAIT");
        struct sigaction sa {};
        sa.sa_handler = ignored ? SIG_IGN : SIG_DFL;
        sa.sa_flags = SA_NOCLDWAIT;
        ASSERT_EQ(sigaction(SIGCHLD, &sa, nullptr), 0);
        EXPECT_EQ(ZELKIndexAdd("/volume1/photo/a.jpg", 1), 0);
        struct sigaction after {};
        ASSERT_EQ(sigaction(SIGCHLD, nullptr, &after), 0);
        // The caller's handler and flag are the same after the call, so whatever it changed for
        // the wait was put back.
        EXPECT_NE(after.sa_flags & SA_NOCLDWAIT, 0);
        EXPECT_EQ(after.sa_handler, sa.sa_handler);
    }
    EXPECT_EQ(tool.calls().size(), 2u);
    // The indexer was collected: no child of ours is left.
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
    // ECHILD means there is no child at all. A result of 0 would mean one still running, and a
    // process number one that was not collected.
    EXPECT_EQ(errno, ECHILD);
}

}  // namespace
