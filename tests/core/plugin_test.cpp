/*
 * Tries the plug-in calls against real shell scripts written under /usr/libexec and
 * /usr/local/libexec, and judges them by the files those scripts leave in /tmp. ZELKPluginInit
 * asks the scripts for their version and fills a context with those it accepts, the SetArg calls
 * add variables to it, ZELKPluginAction runs the stored list with "--pre" or "--post", and
 * ZELKPluginExit empties the context. The calls must come in that order, though one context can be
 * set up again after its exit. Around many of them callerError plants an error state that
 * expectCallerError must find untouched. The last tests use scripts that hang, and check that they
 * and their children are killed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "testing/support/compare/file_state.h"
#include "testing/support/root/fixture.h"
#include "ylib_error.h"
#include "ylib_plugin.h"

namespace {

using namespace ylib_testing;

// A script that answers its version and runs the body on "--pre"/"--post"
// (the action's argument is "$1").
void pluginScript(const std::string &path, const std::string &version, const std::string &body = "",
            mode_t mode = 0755)
{
    // The version query exits before the body, so a file made by the body proves that an action
    // ran and not merely the set-up. An empty version becomes ":", which prints nothing and still
    // succeeds. Single quotes around the version keep blanks and double quotes in it as they are.
    writeFile(path,
              "#!/bin/sh\n"
              "if [ \"$1\" = --sdk-mod-ver ]; then\n" +
                  (version.empty() ? std::string(":") : "echo '" + version + "'") +
                  "\n  exit 0\nfi\n" + body + "\n",
              mode);
}

std::vector<std::string> plugins(const PLUGIN_COMMON_DATA &ctx)
{
    // The list pointer is null after ZELKPluginExit or a failed set-up, and this then gives an
    // empty vector. The names are copied, so the result stays usable after the context is emptied.
    std::vector<std::string> v;
    for (int i = 0; ctx.plugins && i < ctx.plugins->nItem; ++i)
        v.emplace_back(ctx.plugins->item[i]);
    return v;
}


// A process counts as ended once it is gone or only waits to be collected.
bool alive(pid_t pid)
{
    // If the process is gone the file does not open, and the failed getline below gives the
    // answer.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string all;
    if (!std::getline(stat, all))
        return false;
    // The name in brackets may hold blanks and brackets itself, so the state letter is found from
    // the last ')'. In "12 (a) b) S 1" that bracket is at index 8 and the state at index 10.
    const size_t paren = all.rfind(')');
    return paren != std::string::npos && paren + 2 < all.size() && all[paren + 2] != 'Z' &&
           all[paren + 2] != 'X';
}

bool endsSoon(pid_t pid)
{
    // Generous: a busy machine may be slow to deliver the kill; a process
    // that was never killed sleeps far longer.
    for (int i = 0; i < 2000 && alive(pid); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The loop also stops after its 2000 rounds, about 20 seconds, so the process is looked at
    // once more for the real answer.
    return !alive(pid);
}

pid_t pidIn(const std::string &path)
{
    // stol stops at the newline that echo wrote. An empty file makes it throw, which fails the
    // test instead of yielding a wrong pid.
    return static_cast<pid_t>(std::stol(readFile(path)));
}

// The error state a caller had before its plug-ins ran.
void callerError()
{
    // File and line are planted along with the code, since a call that put back only the code
    // would still lose where the caller's error arose.
    YLIBCErrorSet(0x1400, "caller.cpp", 7);
}

void expectCallerError()
{
    EXPECT_EQ(YLIBCErrorGetCode(), 0x1400);
    EXPECT_STREQ(YLIBCErrorGetFile(), "caller.cpp");
    EXPECT_EQ(YLIBCErrorGetLine(), 7);
}

// The right answer depends on the module: share takes 2.0 and refuses 1.0 and 2.1, while user
// takes 1.0 and refuses 0.9, 1.1 and 2.0. A newer minor number is refused just like another major
// one.
TEST(PluginInit, TheVersionAnswerDecidesWhichScriptsRun)
{
    struct Case {
        const char *name;
        std::string version;
        mode_t mode;
        bool accepted;
    } share[] = {
        {"exact", "2.0", 0755, true},
        {"quoted", "  \"2.0\"  ", 0755, true},
        {"older_major", "1.0", 0755, false},
        {"newer_minor", "2.1", 0755, false},
        {"silent", "", 0755, false},
        {"words", "two", 0755, false},
        {"not_executable", "2.0", 0644, false},
        // Root runs them: a script that others may change is not run.
        {"group_writable", "2.0", 0775, false},
        {"world_writable", "2.0", 0757, false},
    };
    for (const auto &c : share)
        pluginScript(std::string("/usr/libexec/share_set/") + c.name, c.version, "", c.mode);
    // Version and mode are both acceptable here, so the owner set on the next line is the one
    // reason to leave the script out.
    pluginScript("/usr/libexec/share_set/someone_elses", "2.0");
    ASSERT_EQ(chown("/usr/libexec/share_set/someone_elses", 1000, 1000), 0);
    pluginScript("/usr/local/libexec/share_set/local", "2.0");
    // Run directly, never through a shell: the name is only a name.
    pluginScript("/usr/libexec/share_set/x;touch${IFS}pwned", "2.0");
    // A shell would expand ${IFS} to a separator and run "touch pwned" in the current folder.
    // Moving to /tmp fixes where that file would appear.
    ASSERT_EQ(chdir("/tmp"), 0);

    callerError();
    PLUGIN_COMMON_DATA ctx{};
    ASSERT_EQ(ZELKPluginInit("share", "share_set", &ctx), 0);
    expectCallerError();
    EXPECT_EQ(ctx.initialised, 1);
    auto got = plugins(ctx);
    // Stops the test on an empty list, because back() on an empty vector is undefined.
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.back(), "/usr/local/libexec/share_set/local") << "the local folder comes last";
    // Must follow the check of the last entry, which depends on the list's own order. Within one
    // folder no order is expected, so the rest is compared sorted.
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<std::string>{"/usr/libexec/share_set/exact",
                                             "/usr/libexec/share_set/quoted",
                                             "/usr/libexec/share_set/x;touch${IFS}pwned",
                                             "/usr/local/libexec/share_set/local"}));
    EXPECT_FALSE(targetExists("/tmp/pwned"));
    EXPECT_EQ(ZELKPluginExit(&ctx), 0);

    struct UserCase {
        const char *version;
        bool accepted;
    } user[] = {{"1.0", true}, {"1.1", false}, {"0.9", false}, {"2.0", false}};
    // Each turn overwrites the same script and sets the context up afresh, so the size is 1 or 0
    // according to this turn's version alone.
    for (const auto &c : user) {
        pluginScript("/usr/libexec/user_set/v", c.version);
        ASSERT_EQ(ZELKPluginInit("user", "user_set", &ctx), 0);
        EXPECT_EQ(plugins(ctx).size(), c.accepted ? 1u : 0u) << "user answering " << c.version;
        ZELKPluginExit(&ctx);
    }

    // Nor is anything in a folder that others may write to.
    pluginScript("/usr/libexec/group_set/fine", "1.0");
    // The script stays the same while the folder goes from 0775 to 0755. That it is accepted the
    // second time shows that the folder's mode alone kept it out.
    ASSERT_EQ(chmod("/usr/libexec/group_set", 0775), 0);
    ASSERT_EQ(ZELKPluginInit("group", "group_set", &ctx), 0);
    EXPECT_EQ(plugins(ctx), std::vector<std::string>{});
    ZELKPluginExit(&ctx);
    ASSERT_EQ(chmod("/usr/libexec/group_set", 0755), 0);
    ASSERT_EQ(ZELKPluginInit("group", "group_set", &ctx), 0);
    EXPECT_EQ(plugins(ctx), std::vector<std::string>{"/usr/libexec/group_set/fine"});
    ZELKPluginExit(&ctx);
}

// There are two ways to end up with no scripts. A missing or passed-over folder gives 0 and
// initialised 1, while a refused argument gives -1 and initialised 0. An action on either context
// runs nothing and returns 0.
TEST(PluginInit, WithoutFoldersNothingRunsAndFailuresKeepTheCallersCode)
{
    PLUGIN_COMMON_DATA ctx{};
    callerError();
    ASSERT_EQ(ZELKPluginInit("net", "net/ifname_change", &ctx), 0);
    EXPECT_EQ(ctx.initialised, 1);
    EXPECT_TRUE(plugins(ctx).empty());
    EXPECT_EQ(ZELKPluginAction(ZELK_PLUGIN_ACTION_PRE, &ctx), 0);
    EXPECT_EQ(ZELKPluginExit(&ctx), 0);
    EXPECT_EQ(ZELKPluginExit(&ctx), 0) << "twice is harmless";
    EXPECT_EQ(ctx.plugins, nullptr);
    expectCallerError();

    pluginScript("/usr/libexec/volume_set/s", "1.0", "touch /tmp/ran");
    pluginScript("/usr/libexec/user_set/s", "1.0", "touch /tmp/ran");
    makeDir("/usr/libexec/group_set", 0755, 1000, 1000);
    pluginScript("/usr/libexec/group_set/s", "1.0", "touch /tmp/ran");
    // Both odd paths for "user" lead to /usr/libexec/user_set, which exists and holds an
    // acceptable script. They are therefore refused for their form, a step upwards or a leading
    // slash, and not because nothing was found.
    struct Case {
        const char *module;
        const char *event;
        int result;
    } cases[] = {
        {"volume", "volume_set", -1},      // no such module
        {nullptr, "user_set", -1},
        {"user", nullptr, -1},
        {"user", "../libexec/user_set", -1},
        {"user", "/usr/libexec/user_set", -1},
        {"group", "group_set", 0},         // a folder root does not own is passed over
    };
    // Listening starts before the calls, so the line logged by the first case is not missed when
    // it is looked for after the loop.
    ylib_testing::SyslogCapture log;
    for (const auto &c : cases) {
        callerError();
        PLUGIN_COMMON_DATA failed{};
        EXPECT_EQ(ZELKPluginInit(c.module, c.event, &failed), c.result)
            << (c.module ? c.module : "NULL") << " " << (c.event ? c.event : "NULL");
        expectCallerError();
        EXPECT_EQ(failed.initialised, c.result == 0 ? 1 : 0);
        EXPECT_TRUE(plugins(failed).empty());
        // A context whose set-up failed runs nothing and still succeeds.
        EXPECT_EQ(ZELKPluginAction(ZELK_PLUGIN_ACTION_PRE, &failed), 0);
        EXPECT_EQ(ZELKPluginExit(&failed), 0);
    }
    EXPECT_TRUE(log.waitFor("Plugin init Failed (module volume envent volume_set)"));
    EXPECT_FALSE(targetExists("/tmp/ran"));

    callerError();
    EXPECT_EQ(ZELKPluginInit("user", "user_set", nullptr), -1);
    // The context was emptied above and 3 is refused all the same, so the action number is checked
    // even when there is nothing to run.
    EXPECT_EQ(ZELKPluginAction(3, &ctx), -1);
    EXPECT_EQ(ZELKPluginAction(ZELK_PLUGIN_ACTION_POST, nullptr), -1);
    EXPECT_EQ(ZELKPluginExit(nullptr), -1);
    expectCallerError();
}

// The variables a script saw, less those its shell sets itself.
std::set<std::string> environmentIn(const std::string &path)
{
    std::set<std::string> vars;
    std::istringstream in(readFile(path));
    std::string line;
    while (std::getline(in, line)) {
        // Only the name is compared, but the whole line is stored, so a wrong value shows up too.
        // A line without '=' counts as a name in full.
        const std::string name = line.substr(0, line.find('='));
        if (name != "PWD" && name != "OLDPWD" && name != "SHLVL" && name != "_")
            vars.insert(line);
    }
    return vars;
}

TEST(PluginAction, ScriptsSeeOnlyThePathAndTheArguments)
{
    // The action's argument becomes part of the file name, giving /tmp/env--pre and
    // /tmp/env--post, while /tmp/calls is appended to and so keeps the order of the runs.
    pluginScript("/usr/libexec/user_set/recorder", "1.0",
                 "env > /tmp/env$1\necho \"$@\" >> /tmp/calls");
    // These two stand in the caller's environment and not in the expected sets below, so
    // inheriting either would break the exact comparison.
    setenv("HOME", "/root", 1);
    setenv("CALLER_SECRET", "hunter2", 1);
    PLUGIN_COMMON_DATA ctx{};
    ASSERT_EQ(ZELKPluginInit("user", "user_set", &ctx), 0);
    // Scripts installed after the set-up are not run by this context.
    pluginScript("/usr/local/libexec/user_set/late", "1.0", "touch /tmp/late");

    callerError();
    ASSERT_EQ(ZELKPluginSetArg(&ctx, "USER_NAME", "alice"), 0);
    ASSERT_EQ(ZELKPluginSetArgInt(&ctx, "UID", -1026), 0);
    // A null entry gives no variable but keeps its place in the numbering: IFNAME_NUM is 3,
    // IFNAME_1 and IFNAME_3 are set and IFNAME_2 is absent.
    const char *ifnames[] = {"eth0", nullptr, "eth1"};
    ASSERT_EQ(ZELKPluginSetArgList(&ctx, "IFNAME", ifnames, 3), 0);
    EXPECT_EQ(ZELKPluginSetArg(&ctx, "", "x"), -1);
    EXPECT_EQ(ZELKPluginSetArg(&ctx, "X", nullptr), -1);
    EXPECT_EQ(ZELKPluginSetArgList(&ctx, "L", nullptr, 1), -1);
    EXPECT_EQ(ZELKPluginSetArgInt(nullptr, "X", 1), -1);
    ASSERT_EQ(ZELKPluginAction(ZELK_PLUGIN_ACTION_PRE, &ctx), 0);
    // Arguments stay in the context between actions, so the second run sees the earlier ones plus
    // this result.
    ASSERT_EQ(ZELKPluginSetArg(&ctx, "RESULT", "0"), 0);
    ASSERT_EQ(ZELKPluginAction(ZELK_PLUGIN_ACTION_POST, &ctx), 0);
    expectCallerError();
    ZELKPluginExit(&ctx);

    const std::set<std::string> pre = {
        "PATH=" ZELK_PLUGIN_PATH, "USER_NAME=alice", "UID=-1026",
        "IFNAME_NUM=3",           "IFNAME_1=eth0",   "IFNAME_3=eth1"};
    EXPECT_EQ(environmentIn("/tmp/env--pre"), pre);
    std::set<std::string> post = pre;
    post.insert("RESULT=0");
    EXPECT_EQ(environmentIn("/tmp/env--post"), post);
    EXPECT_EQ(readFile("/tmp/calls"), "--pre\n--post\n");
    EXPECT_FALSE(targetExists("/tmp/late"));
}

TEST(PluginAction, APreScriptThatRefusesTheChangeIsOnlyThat)
{
    // Its exit status is not the action's: the next script still runs.
    pluginScript("/usr/libexec/share_delete/refuse", "2.0", "echo refused > /tmp/refused\nexit 1");
    // Scripts of the local folder come last in the list, which puts this one behind the script
    // that refuses.
    pluginScript("/usr/local/libexec/share_delete/after", "2.0", "echo \"$1\" > /tmp/after");
    PLUGIN_COMMON_DATA ctx{};
    ASSERT_EQ(ZELKPluginInit("share", "share_delete", &ctx), 0);
    ASSERT_EQ(plugins(ctx).size(), 2u);
    callerError();
    EXPECT_EQ(ZELKPluginAction(ZELK_PLUGIN_ACTION_PRE, &ctx), 0);
    expectCallerError();
    EXPECT_EQ(readFile("/tmp/refused"), "refused\n");
    EXPECT_EQ(readFile("/tmp/after"), "--pre\n");
    ZELKPluginExit(&ctx);
}

TEST(PluginAction, AnArgumentThatCannotBeExportedFailsTheActionAndRunsNothing)
{
    pluginScript("/usr/libexec/net/ifname_change/s", "1.0", "touch /tmp/ran");
    PLUGIN_COMMON_DATA ctx{};
    ASSERT_EQ(ZELKPluginInit("net", "net/ifname_change", &ctx), 0);
    // With the script known to be in the list, the absence of /tmp/ran means that it was held back
    // and not that it was never found.
    ASSERT_EQ(plugins(ctx).size(), 1u);
    // No environment variable can be named this.
    ASSERT_EQ(ZELKPluginSetArg(&ctx, "IF=NAME", "eth0"), 0);
    ylib_testing::SyslogCapture log;
    callerError();
    EXPECT_EQ(ZELKPluginAction(ZELK_PLUGIN_ACTION_PRE, &ctx), -1);
    expectCallerError();
    // The failure's own code is visible only in the log, because the caller's 0x1400 is back in
    // place when the action returns.
    EXPECT_TRUE(log.waitFor("Plugin action Failed [0x8000 "));
    EXPECT_FALSE(targetExists("/tmp/ran"));
    ZELKPluginExit(&ctx);

    // With no script to run the action answers the same, and a good
    // argument set beside the bad one does not hide it.
    PLUGIN_COMMON_DATA none{};
    ASSERT_EQ(ZELKPluginInit("net", "net/no_such_event", &none), 0);
    ASSERT_TRUE(plugins(none).empty());
    ASSERT_EQ(ZELKPluginSetArg(&none, "IFNAME", "eth0"), 0);
    // A good argument alone succeeds with an empty list, so the -1 below comes from the one added
    // next.
    EXPECT_EQ(ZELKPluginAction(ZELK_PLUGIN_ACTION_PRE, &none), 0);
    ASSERT_EQ(ZELKPluginSetArg(&none, "IF=NAME", "eth0"), 0);
    callerError();
    EXPECT_EQ(ZELKPluginAction(ZELK_PLUGIN_ACTION_POST, &none), -1);
    expectCallerError();
    ZELKPluginExit(&none);
}

// Runs the "--pre" action over a script that outlives the limit; the
// script writes its own pid and its child's.
void expectKilledAtTheLimit(const std::string &body)
{
    // Both pids are written before the body runs, so they can be read however the script ends. The
    // background sleep is there because killing the script alone would leave it running.
    pluginScript("/usr/libexec/service/hang", "1.0",
           "sleep 30 &\necho $! > /tmp/child.pid\necho $$ > /tmp/script.pid\n" + body +
               "\nsleep 30");
    pluginScript("/usr/local/libexec/service/next", "1.0", "touch /tmp/next");
    PLUGIN_COMMON_DATA ctx{};
    ASSERT_EQ(ZELKPluginInit("service", "service", &ctx), 0);
    ASSERT_EQ(plugins(ctx).size(), 2u);

    ylib_testing::SyslogCapture log;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ZELKPluginAction(ZELK_PLUGIN_ACTION_PRE, &ctx), 0);
    const auto took = std::chrono::steady_clock::now() - start;
    // The lower bound shows that the script was given its time first. The upper one lies well
    // under the 30 seconds of its sleep, so waiting for its natural end would fail.
    EXPECT_GE(took, std::chrono::milliseconds(1900));
    EXPECT_LT(took, std::chrono::milliseconds(20000));
    EXPECT_TRUE(endsSoon(pidIn("/tmp/script.pid"))) << "the script outlived its limit";
    EXPECT_TRUE(endsSoon(pidIn("/tmp/child.pid"))) << "the script's child outlived the limit";
    EXPECT_TRUE(targetExists("/tmp/next")) << "the next script runs all the same";
    EXPECT_TRUE(log.waitFor("Fail to execute service plugin script (/usr/libexec/service/hang 4)"));
    ZELKPluginExit(&ctx);
}

TEST(PluginAction, AScriptPastTheLimitIsKilledWithItsChild)
{
    expectKilledAtTheLimit("");
}

// In the script $PPID is the process that runs it. A wait broken off by the signal would show as a
// time below 1900 ms.
TEST(PluginAction, TheLimitHoldsWhenASignalBreaksTheWait)
{
    // A stray SIGCHLD at the runner must not end the wait early.
    expectKilledAtTheLimit("kill -CHLD $PPID");
}

TEST(PluginInit, AScriptThatNeverAnswersItsVersionIsLeftOutAtTheLimit)
{
    // Written without pluginScript, whose scripts answer the version query at once. This one
    // ignores its argument and hangs on that query as well.
    writeFile("/usr/libexec/group_set/mute",
              "#!/bin/sh\nsleep 30 &\necho $! > /tmp/child.pid\nsleep 30\n", 0755);
    pluginScript("/usr/local/libexec/group_set/fine", "1.0");
    PLUGIN_COMMON_DATA ctx{};
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(ZELKPluginInit("group", "group_set", &ctx), 0);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_LT(took, std::chrono::milliseconds(20000));
    // The mute script costs only its own place: the script in the other folder is still asked and
    // accepted.
    EXPECT_EQ(plugins(ctx), (std::vector<std::string>{"/usr/local/libexec/group_set/fine"}));
    EXPECT_TRUE(endsSoon(pidIn("/tmp/child.pid")));
    ZELKPluginExit(&ctx);
}

}  // namespace
