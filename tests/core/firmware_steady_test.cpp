// What the firmware ships, asked for every record of a batch: looked at
// once while a steady scope lives, and again as soon as it ends.
#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "core/internal/firmware_steady.h"
#include "testing/support/root/fixture.h"
#include "ylib_info.h"
#include "ylib_plugin.h"

namespace {

using namespace ylib_testing;

std::vector<std::string> ScriptsOf(const char *szModule, const char *szEvent)
{
    PLUGIN_COMMON_DATA ctx{};
    std::vector<std::string> got;
    if (ZELKPluginInit(szModule, szEvent, &ctx) != 0) return {"(init failed)"};
    for (int i = 0; ctx.plugins && i < ctx.plugins->nItem; ++i)
        got.emplace_back(ctx.plugins->item[i]);
    ZELKPluginExit(&ctx);
    return got;
}

void Script(const std::string &path, const char *version)
{
    writeFile(path,
              std::string("#!/bin/sh\n[ \"$1\" = --sdk-mod-ver ] && echo ") + version +
                  "\nexit 0\n",
              0755);
}

void ReplaceDefaults(const char *content)
{
    writeFile("/etc.defaults/zelkinfo.conf.new", content);
    ASSERT_EQ(rename("/etc.defaults/zelkinfo.conf.new", YLIB_INFO_DEFAULTS_CONF), 0);
    // As a firmware's file is: older than the look.
    waitPastLastChange(YLIB_INFO_DEFAULTS_CONF);
}

TEST(FirmwareSteady, TheFirstAnswersStandForTheScopeAndTheNextAskAfterItLooksAgain)
{
    using Scripts = std::vector<std::string>;
    const Scripts first{"/usr/libexec/share_set/first"};
    const Scripts second{"/usr/local/libexec/share_set/second"};
    ReplaceDefaults("supportNFS=\"yes\"\nmaxdisks=\"4\"\n");
    Script(first[0], "2.0");
    std::vector<std::string> scripts;
    {
        const ylib::FirmwareSteady steady;
        EXPECT_NE(ylib::FirmwareSteady::Current(), 0u);
        EXPECT_EQ(YLIBCINFOIsDefaultYes("supportNFS"), 1);
        EXPECT_EQ(YLIBCINFOGetMaxDisks(), 4);
        EXPECT_EQ(ScriptsOf("share", "share_set"), first);
        {
            const ylib::FirmwareSteady nested;
            ReplaceDefaults("supportNFS=\"no\"\nmaxdisks=\"8\"\n");
            Script(second[0], "2.0");
            EXPECT_EQ(YLIBCINFOIsDefaultYes("supportNFS"), 1)
                << "a nested scope is the same scope";
        }
        EXPECT_EQ(YLIBCINFOGetMaxDisks(), 4);
        EXPECT_EQ(ScriptsOf("share", "share_set"), first);
        // A key first asked now is read from the file as it stands.
        EXPECT_EQ(YLIBCINFOIsDefaultYes("support_s2s"), 0);
        // Another event's folders are scanned for it.
        Script("/usr/libexec/user_set/u", "1.0");
        EXPECT_EQ(ScriptsOf("user", "user_set"), Scripts{"/usr/libexec/user_set/u"});
    }
    EXPECT_EQ(ylib::FirmwareSteady::Current(), 0u);
    EXPECT_EQ(YLIBCINFOIsDefaultYes("supportNFS"), 0);
    EXPECT_EQ(YLIBCINFOGetMaxDisks(), 8);
    EXPECT_EQ(ScriptsOf("share", "share_set"), (Scripts{first[0], second[0]}));

    // A later scope keeps nothing of the one before.
    ASSERT_EQ(unlink(first[0].c_str()), 0);
    const ylib::FirmwareSteady later;
    EXPECT_EQ(ScriptsOf("share", "share_set"), second);
    ReplaceDefaults("supportNFS=\"yes\"\n");
    EXPECT_EQ(YLIBCINFOIsDefaultYes("supportNFS"), 1);
}

}  // namespace
