// The notification dispatcher: the filter, which channels run with which
// arguments and targets, the template folder and language, and the
// detached senders reaching their peers (SMTP, the SMS provider and the
// push server, all on loopback).
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

#include "testing/support/fixtures/notify.h"
#include "testing/support/fixtures/services.h"
#include "testing/support/root/fixture.h"
#include "testing/support/root/peers.h"
#include "testing/support/standins/layer_libs.h"
#include "testing/support/standins/push.h"
#include "ylib_hash.h"
#include "zelk_notify.h"

namespace {

using namespace ylib_testing;

// The dispatch calls that take a filter path are given this one. The by-tag calls take no path, so
// their tests write ZELK_NOTIFY_FILTER_FILE instead.
constexpr const char *kFilter = "/tmp/filter.setting";

// The host name cut at its first dot, as the dispatcher itself cuts it.
std::string hostNameUpToDot()
{
    // gethostname() need not terminate a name it cuts short, so the last byte of the zeroed array
    // is kept out of its reach. A name without a dot is returned whole, because strcspn() then
    // gives its full length.
    char name[256] = {};
    gethostname(name, sizeof name - 1);
    return std::string(name, std::strcspn(name, "."));
}

TEST(NotifyFilter, ChannelWordsFoundAnywhereInTheValue)
{
    writeFile(kFilter, "AutoBlockAdd=\"mail\"\nDiskFull=\"email\"\nIm=\"msn,skype\"\nNone=\"\"\n");
    // The kind is matched as a plain, case-sensitive substring: "email" allows "mail" because the
    // word contains it, while "MSN" does not match "msn". An empty value and an absent tag both
    // answer 0.
    struct Case {
        const char *tag;
        const char *kind;
        int allowed;
    } cases[] = {
        {"AutoBlockAdd", "mail", 1}, {"AutoBlockAdd", "sms", 0},  {"AutoBlockAdd", "mobile", 0},
        {"DiskFull", "mail", 1},     {"DiskFull", "sms", 0},      {"Im", "msn", 1},
        {"Im", "skype", 1},          {"Im", "mobile", 0},         {"None", "mail", 0},
        {"Missing", "mail", 0},      {"Im", "MSN", 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(BlZELKSysNotifyFilterIsEnabled(c.tag, c.kind, kFilter), c.allowed) << c.tag << " " << c.kind;
    EXPECT_EQ(BlZELKSysNotifyFilterIsEnabled(nullptr, "mail", kFilter), 0);
    EXPECT_EQ(BlZELKSysNotifyFilterIsEnabled("Im", nullptr, kFilter), 0);
    EXPECT_EQ(BlZELKSysNotifyFilterIsEnabled("Im", "msn", nullptr), 0);
}

TEST(NotifyFilter, OnlyTheStandardFileIsMadeByTheTool)
{
    ylib_testing::Setup setup;
    ylib_testing::installNotifyStandins(setup); // the tool makes nothing: its fixture is empty
    // A missing file named by the caller simply answers 0 and must not start the tool. Only the
    // calls without a path, which use the standard file, may do that.
    EXPECT_EQ(BlZELKSysNotifyFilterIsEnabled("Im", "msn", "/tmp/absent.setting"), 0);
    EXPECT_TRUE(ylib_testing::filterToolCalls().empty());
    EXPECT_EQ(BlZELKSysNotifyIsEnabled("Im", "msn"), 0);
    EXPECT_EQ(BlZELKSysNotifyIsEnabled("Im", "msn"), 0);
    ASSERT_EQ(ylib_testing::filterToolCalls().size(), 2u) << "once per test while the file is missing";
    EXPECT_EQ(ylib_testing::filterToolCalls()[0].args, std::vector<std::string>{"--sync_setting"});

    setup.syncedFilter = "Im=\"msn\"\n";
    ylib_testing::installNotifyStandins(setup);
    EXPECT_EQ(BlZELKSysNotifyIsEnabled("Im", "msn"), 1);
    EXPECT_EQ(BlZELKSysNotifyIsEnabled("Im", "msn"), 1);
    EXPECT_EQ(ylib_testing::filterToolCalls().size(), 3u);
}

class Dispatch : public ::testing::Test {
protected:
    void SetUp() override
    {
        ylib_testing::installPushTools();
        kernel_ = std::make_unique<KernelEntries>(std::map<std::string, std::string>{{"zelk_serial", "1130LWN000\n"}});
        writeFile("/etc.defaults/VERSION", "buildnumber=\"4321\"\n");
        // Both servers start before any configuration is written, because their addresses go into
        // the settings below. The push server is entered under both keys, so its request list is
        // complete whichever key the dispatcher picks.
        sms_.emplace(std::map<std::string, ylib_testing::Reply>{{"sms.php", {200, "OK\n"}}});
        pnq_.emplace(std::map<std::string, ylib_testing::Reply>{{"event.php", {200, "{\"interval\":0}\n"}}});
        writeFile("/etc.defaults/zelkinfo.conf", "pushservice_server_1=\"" + pnq_->address() +
                                                     "\"\npushservice_server_2=\"" + pnq_->address() + "\"\n");
        ylib_testing::Setup setup;
        setup.smsEnabled = true;
        setup.smsProvider = sms_->address();
        // Appended rather than assigned, so the texts Setup already holds stay available beside
        // "Custom". The settings must be complete before installNotifyStandins() is given them.
        setup.mails += "[Custom]\nSubject: standard text\nbody\n";
        ylib_testing::installNotifyStandins(setup);
        info("yes", "yes", "yes");
    }
    // Rewrites the whole file, so every call has to state all three push switches again. The
    // "_updated" keys stay "yes" and "maillang" stays "enu", which leaves the switches and the
    // language as the only variables. Port 2525 is where the last test starts its SMTP peer.
    void info(const char *mobile, const char *msn, const char *skype, const char *language = "enu")
    {
        writeFile("/etc/zelkinfo.conf",
                  std::string("language=\"") + language + "\"\nmaillang=\"enu\"\neventsmtp=\"127.0.0.1\"\n"
                  "eventport=\"2525\"\neventmail1=\"admin@example.test\"\n"
                  "pushservice_bx_info_updated=\"yes\"\npushservice_msn_account_updated=\"yes\"\n"
                  "pushservice_skype_account_updated=\"yes\"\n"
                  "pushservice_mobile_enabled=\"" + mobile + "\"\npushservice_msn_enabled=\"" + msn +
                  "\"\npushservice_skype_enabled=\"" + skype + "\"\n");
    }
    // The target list of each push event so far.
    std::vector<std::string> pushTargets() const
    {
        // One entry per request, in the order received: an unchanged size means no push was sent,
        // and the last entry belongs to the newest one.
        std::vector<std::string> out;
        for (const ylib_testing::Request &r : pnq_->requests())
            out.push_back(r.field("target_filter"));
        return out;
    }
    // Filled in SetUp() and held as members, so they outlive the test body and are torn down with
    // the fixture.
    std::unique_ptr<KernelEntries> kernel_;
    std::optional<ylib_testing::Server> sms_, pnq_;
};

TEST_F(Dispatch, ChannelsFollowTheFilterAndTheSwitches)
{
    // A push target needs both its word in the filter and its switch: "mobile msn skype" with
    // "nyy" leaves "msn,skype". The switches do not touch SMS, so the last row still sends one
    // with all three off. If no target is left, there is no push at all.
    struct Case {
        const char *filter;
        const char *switches; // mobile, msn, skype: y or n
        bool sms;
        const char *targets; // nullptr: no push
    } cases[] = {
        {"mail", "yyy", false, nullptr},
        {"email", "yyy", false, nullptr},
        {"sms,mobile", "yyy", true, "mobile"},
        {"mobile msn skype", "nyy", false, "msn,skype"},
        {"mobile,msn,skype", "nny", false, "skype"},
        {"mail,sms,mobile,msn,skype", "nnn", true, nullptr},
    };
    // The servers keep their requests across the cases, so each case is judged by how far the
    // counts grew since the one before.
    std::size_t smsBefore = 0, pushBefore = 0;
    for (const Case &c : cases) {
        writeFile(kFilter, std::string("AutoBlockAdd=\"") + c.filter + "\"\n");
        auto yes = [&](int i) { return c.switches[i] == 'y' ? "yes" : "no"; };
        info(yes(0), yes(1), yes(2));
        // Built anew for each case, because the mail reader adds the standard placeholders to the
        // caller's hash and they would otherwise carry over.
        Hash values(std::map<std::string, std::string>{{"%CLIENT_IP%", "192.0.2.7"}});
        ASSERT_EQ(ZELKSysNotifyISend("AutoBlockAdd", nullptr, kFilter, &values.p, &kContext, 2), 0) << c.filter;
        // The counts are read with no waiting, so this call has to finish its sends before it
        // returns, unlike the detached variant tested last.
        EXPECT_EQ(sms_->requests().size(), smsBefore + (c.sms ? 1 : 0)) << c.filter;
        const std::vector<std::string> targets = pushTargets();
        ASSERT_EQ(targets.size(), pushBefore + (c.targets ? 1 : 0)) << c.filter;
        if (c.targets) {
            EXPECT_EQ(targets.back(), c.targets) << c.filter;
        }
        smsBefore = sms_->requests().size();
        pushBefore = targets.size();
    }
    // One subject is expected for each of the six cases, including those where neither SMS nor
    // push is sent.
    const std::string subject = " 192.0.2.7 blocked on " + hostNameUpToDot();
    EXPECT_EQ(ylib_testing::desktopSubjects(), std::vector<std::string>(std::size(cases), subject))
        << "the desktop is always told, with the subject as one argument";
    const ylib_testing::Request sms = sms_->requests().front();
    EXPECT_EQ(sms.field("to"), "+5550100") << "prefix mode 2 without a stored prefix setting";
}

TEST_F(Dispatch, WithoutAHashThePushCarriesOnlyTheHostName)
{
    // With no hash there are no caller values to send, so the event holds just the host name, the
    // tag as "key" and the language as "lan".
    writeFile(kFilter, "AutoBlockAdd=\"mobile\"\n");
    ASSERT_EQ(ZELKSysNotifyISend("AutoBlockAdd", nullptr, kFilter, nullptr, &kContext, 2), 0);
    ASSERT_EQ(pnq_->requests().size(), 1u);
    EXPECT_EQ(jsonCanonical(pnq_->requests()[0].field("event_content")),
              "{\"HOSTNAME\": \"" + hostNameUpToDot() + "\", \"key\": \"AutoBlockAdd\", \"lan\": \"enu\"}");
}

TEST_F(Dispatch, CustomizedTemplateAndLanguage)
{
    writeFile(ZELK_NOTIFY_FILTER_FILE, "Custom=\"mobile\"\nAutoBlockAdd=\"\"\nDiskFull=\"\"\n");
    // "Custom" now exists twice, here and as "standard text" from SetUp(). The subjects checked
    // below show that this one wins.
    writeFile("/usr/zelk/etc/notification/mails", "[Custom]\nSubject: custom %CLIENT_IP%\nbody\n");
    writeFile(std::string(ZELK_NOTIFY_TEXTS_DIR) + "ger/mails", "[DiskFull]\nSubject: Volume voll\nText\n");
    Hash values(std::map<std::string, std::string>{{"%CLIENT_IP%", "192.0.2.8"}});
    ASSERT_EQ(ZELKSysNotifyISendByTag("Custom", &values.p, &kContext), 0);
    ASSERT_EQ(pnq_->requests().size(), 1u);
    // The caller's hash came back from the mail reader with the standard
    // placeholders in it, and the push carries them all.
    const std::string event = jsonCanonical(pnq_->requests()[0].field("event_content"));
    // The template travels unfilled as "raw_data", and the values go beside it under their names
    // without the percent signs. Such an event has no "key" or "lan", which the push for a
    // standard text does carry.
    EXPECT_NE(event.find(R"("raw_data": "custom %CLIENT_IP%")"), std::string::npos) << event;
    EXPECT_NE(event.find(R"("CLIENT_IP": "192.0.2.8")"), std::string::npos) << event;
    EXPECT_NE(event.find("\"HOSTNAME\": \"" + hostNameUpToDot() + "\""), std::string::npos) << event;
    EXPECT_EQ(event.find("\"key\""), std::string::npos) << event;
    EXPECT_EQ(event.find("\"lan\""), std::string::npos) << event;
    // The desktop gets the filled-in subject, and the blank after "Subject:" stays in front of it.
    EXPECT_EQ(ylib_testing::desktopSubjects().back(), " custom 192.0.2.8");

    // The language picks the standard texts; "def" and a missing key mean
    // English. A tag in neither file fails before anything is shown.
    struct Case {
        const char *language; // nullptr: no key
        const char *tag;
        int result;
        const char *subject;
    } cases[] = {
        {"ger", "DiskFull", 0, " Volume voll"},
        {"def", "DiskFull", 0, " Volume %VOLUME% on "},
        {nullptr, "DiskFull", 0, " Volume %VOLUME% on "},
        {"enu", "NoSuchTag", -1, nullptr},
    };
    for (const Case &c : cases) {
        // For the row without a language this is only a first step: the file is then overwritten
        // with "maillang" alone, so that no "language" key exists.
        info("yes", "no", "no", c.language ? c.language : "enu");
        if (!c.language)
            writeFile("/etc/zelkinfo.conf", "maillang=\"enu\"\n");
        // Earlier sends have already left subjects in the list, so a row is checked by whether the
        // list grew by one or not at all.
        const std::size_t shown = ylib_testing::desktopSubjects().size();
        EXPECT_EQ(ZELKSysNotifyISendByTag(c.tag, nullptr, &kContext), c.result) << c.tag;
        const auto subjects = ylib_testing::desktopSubjects();
        if (c.subject == nullptr) {
            EXPECT_EQ(subjects.size(), shown) << "nothing shown for " << c.tag;
            continue;
        }
        ASSERT_EQ(subjects.size(), shown + 1) << (c.language ? c.language : "none");
        // rfind() from position 0 is a prefix test, so what follows "on " is not compared. No hash
        // is passed, which is why %VOLUME% is expected unreplaced.
        EXPECT_EQ(subjects.back().rfind(c.subject, 0), 0u) << subjects.back();
    }
}

TEST_F(Dispatch, DetachedSendersReachAllThreePeersAndEnd)
{
    // The library, the directory and the listening peer have to be in place before the send,
    // because the mail leaves from a detached sender that this test can only observe from outside.
    ylib_testing::installLayerLib(ylib_testing::LayerLib::Smtp);
    ylib_testing::makeDir("/tmp/smtp");
    ylib_testing::PeerProcess smtp({"/usr/bin/python3", YLIB_TEST_DATA_DIR "/smtp_peer.py", "2525", "/tmp/smtp"});
    writeFile(ZELK_NOTIFY_FILTER_FILE, "AutoBlockAdd=\"mail,sms,mobile\"\n");
    Hash values(std::map<std::string, std::string>{{"%CLIENT_IP%", "192.0.2.9"}});
    ASSERT_EQ(ZELKSysNotifySendNotifiction("AutoBlockAdd", &values.p), 0);
    // Read at once, since the desktop tool has finished when the call returns. The three peers are
    // reached later and need the waits that follow.
    EXPECT_EQ(ylib_testing::desktopSubjects().size(), 1u) << "the desktop tool is waited for";
    EXPECT_TRUE(smtp.waitLine("message 1"));
    EXPECT_TRUE(sms_->waitRequests(1));
    EXPECT_TRUE(pnq_->waitRequests(1));
    // All three push switches are on, but the filter names only "mobile", so msn and skype must
    // not appear.
    EXPECT_EQ(pnq_->requests()[0].field("target_filter"), "mobile");
    // A detached sender has to exit once it has delivered; one that lingered would show up here as
    // another process.
    EXPECT_TRUE(ylib_testing::noOtherProcessOfThisProgram());
    EXPECT_EQ(smtp.stop(), "") << "the SMTP peer did not stop";
}

} // namespace
