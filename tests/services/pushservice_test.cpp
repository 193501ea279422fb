// The push client against two push servers on loopback: registration
// first, server 2 after a failed server 1, the form decoded field by field,
// the event text parsed as JSON, the interval pacing and the header file of
// each request.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "testing/support/fixtures/services.h"
#include "testing/support/root/child.h"
#include "testing/support/root/fixture.h"
#include "testing/support/standins/push.h"
#include "ylib_hash.h"
#include "zelk_pushservice.h"

namespace {

using namespace ylib_testing;
using Clock = std::chrono::steady_clock;

// SetUp stores this with a trailing newline, as the kernel entry zelk_serial. The tests expect it
// without the newline, both as the field bx_sn and as the input of expectedToken.
constexpr const char *kSerial = "1130LWN000";

// Gives the text between the quotes of a key="value" line. A missing key gives "<absent>", so the
// tests can tell it from a key stored with an empty value, which gives "".
std::string confValue(const std::string &key)
{
    const std::string conf = readFile("/etc/zelkinfo.conf");
    const std::string start = key + "=\"";
    // The key has to start a line: either after a newline, where the + 1 steps over that newline,
    // or at offset 0. Asking for sending_interval thus does not find the line
    // pushservice_sending_interval="30".
    const std::size_t at = conf.find("\n" + start) != std::string::npos ? conf.find("\n" + start) + 1
                           : conf.rfind(start, 0) == 0                 ? 0
                                                                       : std::string::npos;
    if (at == std::string::npos)
        return "<absent>";
    const std::size_t from = at + start.size();
    // The value ends at the next quote, with no unescaping. Were the closing quote missing, the
    // count would be huge and substr would return the rest of the file.
    return conf.substr(from, conf.find('"', from) - from);
}

// Gives each test a known serial, build number, model and mail language. A test then starts its
// servers, names them through servers(), calls send() and judges the outcome by the requests the
// servers got and by what confValue finds in /etc/zelkinfo.conf.
class Push : public ::testing::Test {
protected:
    void SetUp() override
    {
        ylib_testing::installPushTools();
        kernel_ = std::make_unique<KernelEntries>(std::map<std::string, std::string>{{"zelk_serial", std::string(kSerial) + "\n"}});
        writeFile("/etc.defaults/VERSION", "majorversion=\"4\"\nbuildnumber=\"4321\"\n");
        // No pushservice_bx_info_updated is stored here, so a first send has to register. Tests
        // that are only about the event rewrite this file with that key set to "yes", which skips
        // register.php.
        writeFile("/etc/zelkinfo.conf", "unique=\"zelk_x86_ds\"\nmaillang=\"enu\"\n");
    }
    // The addresses go to the defaults file, so a test can rewrite /etc/zelkinfo.conf without
    // losing them. Passing the same server twice makes a retry visible as a second request in one
    // log.
    void servers(const ylib_testing::Server &one, const ylib_testing::Server &two)
    {
        writeFile("/etc.defaults/zelkinfo.conf", "pushservice_server_1=\"" + one.address() +
                                                     "\"\npushservice_server_2=\"" + two.address() + "\"\n");
    }
    // Sends in the caller's own process flow: the tests read the server's requests straight after
    // it, without waiting. Without extra the client gets a null pointer, not an empty hash. No
    // result is handed back, so a test has to look at the requests or the stored keys.
    static void send(const char *targets, const std::map<std::string, std::string> &values,
                     const std::map<std::string, std::string> *extra = nullptr, void *context = &kContext)
    {
        Hash v(values);
        Hash e(extra ? *extra : std::map<std::string, std::string>{});
        ZELKPushserviceSendNotificationForToken("system", "AutoBlockAdd", nullptr, targets, &v.p,
                                                extra ? &e.p : nullptr, context);
    }
    std::unique_ptr<KernelEntries> kernel_;
};

using Fields = std::vector<std::pair<std::string, std::string>>;
// The fields go out in the request hash's order: compared as a set.
Fields sorted(Fields fields)
{
    // Pairs sort by name, then by value. Duplicates stay in the vector, so a field sent twice
    // still makes the comparison fail.
    std::sort(fields.begin(), fields.end());
    return fields;
}

std::vector<std::string> pages(const std::vector<ylib_testing::Request> &reqs)
{
    std::vector<std::string> out;
    for (const auto &r : reqs)
        out.push_back(r.page);
    return out;
}

TEST_F(Push, RegistrationFirstAndServerTwoAfterServerOneFails)
{
    // Server 1 answers with bodies that would count as success, but with status 500. Only a client
    // that checks the status goes on to server 2, whose registration reply also starts with two
    // blank lines that have to be skipped.
    ylib_testing::Server one({{"register.php", {500, "{\"success\":true}\n"}}, {"event.php", {500, "{\"interval\":1}\n"}}});
    ylib_testing::Server two({{"register.php", {200, "\n\n{\"success\":true}\n"}}, {"event.php", {200, "{\"interval\":30}\n"}}});
    servers(one, two);
    const auto before = static_cast<long>(time(nullptr));
    send("mobile", {{"%CLIENT_IP%", "192.0.2.7"}});

    // Server 1 is tried first again for the event, although it has just failed the registration.
    EXPECT_EQ(pages(one.requests()), (std::vector<std::string>{"register.php", "event.php"}));
    const auto got = two.requests();
    ASSERT_EQ(pages(got), (std::vector<std::string>{"register.php", "event.php"}));
    EXPECT_EQ(one.requests()[0].body, got[0].body) << "the same request goes to server 2";

    const ylib_testing::Request &reg = got[0];
    const std::string token = ylib_testing::expectedToken(kSerial);
    EXPECT_EQ(sorted(reg.fields), sorted({{"action", "bx_info"},
                                          {"model", "zelk_x86_ds"},
                                          {"bx_version", "4321"},
                                          {"bx_token", token},
                                          {"bx_sn", kSerial}}))
        << reg.body;

    const ylib_testing::Request &ev = got[1];
    EXPECT_EQ(ev.field("target_filter"), "mobile");
    EXPECT_EQ(ev.field("event_category"), "system");
    EXPECT_EQ(ev.field("bx_token"), token);
    EXPECT_EQ(ev.field("bx_version"), "4321");
    // The four fields above, event_content and local_time make six. The count catches a field that
    // nobody asked for.
    EXPECT_EQ(ev.fields.size(), 6u) << ev.body;
    // The percent signs around a value's name are dropped: %CLIENT_IP% becomes the member
    // CLIENT_IP. The canonical form orders the members by name, so the order on the wire needs the
    // separate check below.
    EXPECT_EQ(jsonCanonical(ev.field("event_content")),
              R"({"CLIENT_IP": "192.0.2.7", "key": "AutoBlockAdd", "lan": "enu"})");
    EXPECT_EQ(ev.field("event_content").rfind("{\"key\":\"AutoBlockAdd\",\"lan\":\"enu\"", 0), 0u);

    EXPECT_EQ(confValue("pushservice_bx_info_updated"), "yes");
    EXPECT_EQ(confValue("pushservice_sending_interval"), "30");
    // For an absent key atol reads "<absent>" as 0, which then fails the lower bound.
    const long sent = std::atol(confValue("pushservice_last_sending_time").c_str());
    EXPECT_GE(sent, before);
    EXPECT_LE(sent, static_cast<long>(time(nullptr)));
    EXPECT_EQ(ylib_testing::run({"sh", "-c", "ls /tmp | grep pushservice_header"}).out, "")
        << "no header file is left";
}

TEST_F(Push, RegistrationWithoutConfirmationStopsTheEvent)
{
    // A refused registration is final; a reply without a line fails the
    // request, which server 2 (the same peer here) then gets again.
    struct Case {
        const char *reply;
        std::size_t requests;
    } cases[] = {{"{\"success\":false}\n", 1}, {"ok\n", 1}, {"\n\n\n", 2}};
    // The configuration is not reset between the cases. The second and third start with the "no"
    // that the case before stored, so this also shows that "no" leads to a new registration
    // attempt.
    for (const auto &[reply, requests] : cases) {
        ylib_testing::Server one({{"register.php", {200, reply}}, {"event.php", {200, "{\"interval\":0}\n"}}});
        servers(one, one);
        send("mobile", {{"%HOSTNAME%", "box"}});
        // The expected list holds register.php one or two times and nothing else, so an event.php
        // request in any case fails here.
        EXPECT_EQ(pages(one.requests()), std::vector<std::string>(requests, "register.php")) << reply;
        EXPECT_EQ(confValue("pushservice_bx_info_updated"), "no") << reply;
        EXPECT_EQ(confValue("pushservice_last_sending_time"), "<absent>") << reply;
    }
}

TEST_F(Push, EventTextIsJsonWhateverTheValuesHold)
{
    ylib_testing::Server one({{"event.php", {200, "{\"interval\":0}\n"}}});
    servers(one, one);
    writeFile("/etc/zelkinfo.conf", "maillang=\"enu\"\npushservice_bx_info_updated=\"yes\"\n");
    const std::map<std::string, std::string> extra = {{"share", "a\"b"}, {"path", "C:\\dir\\"}};
    // Each value tries to break out of its place: CLIENT_IP closes the JSON string and opens a
    // member "evil", USER holds a backslash, LINES a newline and a control character, and FORM an
    // ampersand with a second bx_token.
    send("mobile",
         {{"%CLIENT_IP%", "10.0.0.1\"},\"evil\":\"1"}, {"%USER%", "back\\slash"}, {"%LINES%", "one\ntwo\x01"},
          {"%FORM%", "&x=y&bx_token=0"}},
         &extra);
    const auto got = one.requests();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].field("x"), "<absent>") << "a value never adds a form field: " << got[0].body;
    EXPECT_EQ(got[0].field("bx_token"), ylib_testing::expectedToken(kSerial));
    EXPECT_EQ(jsonCanonical(got[0].field("event_content")),
              R"({"CLIENT_IP": "10.0.0.1\"},\"evil\":\"1", "FORM": "&x=y&bx_token=0", "LINES": "one\ntwo\u0001", )"
              R"("USER": "back\\slash", "extra_data": {"path": "C:\\dir\\", "share": "a\"b"}, "key": "AutoBlockAdd", )"
              R"("lan": "enu"})");
}

TEST_F(Push, MemberThatDoesNotFitIsLeftOutWhole)
{
    // The writer appends to an object that is already open and leaves the closing brace to its
    // caller, which is why the test adds "}" before parsing.
    char content[4096] = "{\"key\":\"T\"";
    // The opening text takes 10 bytes, BIG adds 4009 with its name and quotes, and BIGGER adds
    // 102. Either one fits alone (4019 or 112), but both make 4121, more than the 4096 byte buffer
    // holds.
    Hash values({{"%BIG%", std::string(4000, 'b')}, {"%BIGGER%", std::string(90, 'c')}});
    // Leaving a member out is no failure: the result is still 0. A null values hash, tried at the
    // end, gives -1.
    ASSERT_EQ(HashParamToStringEventContent(&values.p, nullptr, content, sizeof content), 0);
    std::string text = std::string(content) + "}";
    EXPECT_LE(text.size(), 4095u);
    const std::string parsed = jsonCanonical(text);
    EXPECT_EQ(parsed.find("<not JSON"), std::string::npos) << parsed;
    // Which one fits depends on the hash's order: exactly one, never a part.
    const bool big = parsed.find(std::string(4000, 'b')) != std::string::npos;
    const bool bigger = parsed.find(std::string(90, 'c')) != std::string::npos;
    EXPECT_NE(big, bigger) << parsed.size();
    // A run of b directly followed by c would mean that one value was cut and the other written on
    // behind it.
    EXPECT_EQ(parsed.find("bbbbc"), std::string::npos);

    EXPECT_EQ(HashParamToStringEventContent(nullptr, nullptr, content, sizeof content), -1);
}

// The request as Python's parsers read it: the number of fields (strict
// form parsing), then the event text's members IP and V, or "<absent>".
std::vector<std::string> parsedEvent(const std::string &body)
{
    // The body goes in on standard input. Raw non-ASCII bytes, a malformed pair, bad UTF-8 behind
    // the percent codes or broken JSON all raise an error and give a nonzero status. The count is
    // taken from the list, before dict would merge repeated names.
    const auto r = ylib_testing::run(
        {"/usr/bin/python3", "-c",
         "import json, sys, urllib.parse\n"
         "f = urllib.parse.parse_qsl(sys.stdin.buffer.read().decode('ascii'), keep_blank_values=True,\n"
         "                           strict_parsing=True, errors='strict')\n"
         "ev = json.loads(dict(f)['event_content'])\n"
         "sys.stdout.buffer.write(('%d\\n%s\\n%s' % (len(f), ev.get('IP', '<absent>'),\n"
         "                         ev.get('V', '<absent>'))).encode())\n"},
        body);
    // A failure gives one element instead of three, so callers must check the size before they
    // index. The element carries Python's error text.
    if (r.status != 0)
        return {"<not parsed: " + r.err + ">"};
    std::vector<std::string> out;
    std::size_t at = 0;
    for (int i = 0; i < 2; ++i) {
        const std::size_t nl = r.out.find('\n', at);
        out.push_back(r.out.substr(at, nl - at));
        at = nl + 1;
    }
    // V comes last and is taken to the end of the output, so a newline in it would not split it.
    out.push_back(r.out.substr(at));
    return out;
}

// Counts the bytes a text takes in the form body: 1 for a letter, digit, one of * - . _ or a
// space, otherwise 3 for a percent code. The two bytes of an e with acute accent thus count 6, and
// the empty member ,"V":"" counts 19.
std::size_t formEncodedLength(const std::string &text)
{
    std::size_t n = 0;
    for (unsigned char c : text)
        n += std::isalnum(c) || c == '*' || c == '-' || c == '.' || c == '_' || c == ' ' ? 1 : 3;
    return n;
}

TEST_F(Push, EventOfAnySizeGoesOutWithTheValuesThatFit)
{
    ylib_testing::Server one({{"event.php", {200, "{\"interval\":0}\n"}}});
    servers(one, one);
    writeFile("/etc/zelkinfo.conf", "maillang=\"enu\"\npushservice_bx_info_updated=\"yes\"\n");
    // kEither is for sizes close to the limit, where the rest of the body decides. Those cases
    // still have to pass the rule in check().
    enum Expect { kFits, kLeftOut, kEither };
    struct Case {
        const char *character; // repeated count times
        std::size_t count;
        Expect expect;
    };
    // What counts is the encoded size. 700 two-byte characters are only 1400 bytes but take 4200
    // in the form, over the 4095 limit by themselves, while 300 three-byte ones take 2700 and fit.
    const Case kCases[] = {
        {"a", 3000, kFits},           {"a", 3850, kEither},         {"a", 4050, kLeftOut},
        {"\xc3\xa9", 640, kEither},   {"\xc3\xa9", 700, kLeftOut},  {"\xe4\xb8\xad", 300, kFits},
        {"\xe4\xb8\xad", 440, kLeftOut}, {"\xe4\xb8\xad", 1365, kLeftOut},
    };
    bool sawFit = false, sawLeftOut = false;
    for (const Case &c : kCases) {
        std::string value;
        for (std::size_t i = 0; i < c.count; ++i)
            value += c.character;
        SCOPED_TRACE(std::to_string(c.count) + " x " + c.character);
        // One server serves all cases and its log keeps growing, so each case counts from here.
        const std::size_t before = one.requests().size();
        send("mobile", {{"%IP%", "192.0.2.1"}, {"%V%", value}});
        const auto got = one.requests();
        ASSERT_EQ(got.size(), before + 1) << "exactly one request";
        const std::string &body = got.back().body;
        EXPECT_LE(body.size(), 4095u);
        const std::vector<std::string> parsed = parsedEvent(body);
        ASSERT_EQ(parsed.size(), 3u) << parsed[0];
        EXPECT_EQ(parsed[0], "6");
        // Each value is there whole, or left out because it did not fit.
        const auto check = [&](const char *name, const std::string &want, const std::string &seen) {
            if (seen == want)
                return true;
            EXPECT_EQ(seen, "<absent>") << name << " goes whole or not at all";
            // Leaving a value out is right only if the body as sent plus the encoded member would
            // pass 4095. For 700 two-byte characters the member alone takes 4200 + 19 = 4219.
            EXPECT_GT(body.size() + formEncodedLength(",\"" + std::string(name) + "\":\"" + want + "\""), 4095u)
                << name << " left out although it fitted";
            return false;
        };
        check("IP", "192.0.2.1", parsed[1]);
        const bool fits = check("V", value, parsed[2]);
        if (c.expect != kEither) {
            EXPECT_EQ(fits, c.expect == kFits);
        }
        sawFit = sawFit || fits;
        sawLeftOut = sawLeftOut || !fits;
    }
    EXPECT_TRUE(sawFit && sawLeftOut);
}

TEST_F(Push, RepliesAndTheStoredInterval)
{
    struct Case {
        ylib_testing::Reply reply;
        // An empty string here is different from nullptr: the event succeeded and the key was
        // stored with no value, as for a reply without an interval. At most three digits are kept,
        // so 1234 becomes "123".
        const char *interval; // nullptr: the event failed, nothing stored
    } cases[] = {
        {{200, "{\"interval\":1234}\n"}, "123"},
        {{200, "{\"interval\":45}\n"}, "45"},
        {{200, "{\"ok\"}\n"}, ""},
        {{200, "no interval here\n"}, ""},
        {{200, "\n\n"}, nullptr},
        {{404, "{\"interval\":5}\n"}, nullptr},
    };
    for (const Case &c : cases) {
        // Rewritten for each case, so that an interval stored by the case before cannot stand in
        // for one that was not stored.
        writeFile("/etc/zelkinfo.conf", "maillang=\"enu\"\npushservice_bx_info_updated=\"yes\"\n");
        ylib_testing::Server one({{"event.php", c.reply}});
        servers(one, one);
        send("mobile", {{"%HOSTNAME%", "box"}});
        EXPECT_EQ(confValue("pushservice_sending_interval"), c.interval ? c.interval : "<absent>") << c.reply.body;
    }
}

TEST_F(Push, LocalTimeCarriesItsOffsetEncoded)
{
    ylib_testing::Server one({{"event.php", {200, "{\"interval\":0}\n"}}});
    servers(one, one);
    writeFile("/etc/zelkinfo.conf", "maillang=\"enu\"\npushservice_bx_info_updated=\"yes\"\n");
    const char *savedTz = getenv("TZ");
    // Copied, because the setenv calls below may invalidate the pointer that getenv returned.
    const std::string saved = savedTz ? savedTz : "";
    struct Case {
        const char *tz;
        const char *offset;
        // A bare + in a form decodes to a space, so the sign of an eastern offset has to travel as
        // %2B; a minus needs no code. In POSIX TZ strings the sign is reversed: JST-9 lies nine
        // hours east, hence +0900.
        const char *wire;
    } cases[] = {{"JST-9", "+0900", "%2B0900"}, {"EST5", "-0500", "-0500"}, {"UTC0", "+0000", "%2B0000"}};
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        setenv("TZ", cases[i].tz, 1);
        tzset();
        send("mobile", {{"%HOSTNAME%", "box"}});
        const auto got = one.requests();
        ASSERT_EQ(got.size(), i + 1);
        const std::string local = got[i].field("local_time");
        EXPECT_EQ(local.size(), 25u) << local;
        EXPECT_EQ(local.substr(20), cases[i].offset) << local;
        // Looked up in the raw body, since field() gives the decoded text and would hide how the
        // sign was sent.
        EXPECT_NE(got[i].body.find(cases[i].wire), std::string::npos) << got[i].body;
    }
    if (savedTz)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

TEST_F(Push, ConcurrentRequestsEachSeeTheirOwnStatus)
{
    ylib_testing::Server ok({{"p", {200, "fine\n", 0.2}}});
    ylib_testing::Server bad({{"p", {500, "broken\n", 0.2}}});
    std::vector<ylib_testing::Child> senders;
    for (const ylib_testing::Server *s : {&ok, &bad}) {
        const std::string url = s->address() + "p";
        const int want = s == &ok ? 0 : -1;
        senders.emplace_back([&url, want] {
            int wrong = 0;
            for (int i = 0; i < 6; ++i) {
                char reply[64] = {};
                const ZELKPNQREQUEST request{url.c_str(), "a=1"};
                // Each pass makes two checks, the result and the status, so a sender that always
                // saw the other's outcome would return 12. The status is read right after the
                // sender's own request, before its next one replaces it.
                wrong += ZELKPushserviceCurlRun(&request, reply, sizeof reply) != want;
                wrong += get_curl_status() != (want == 0 ? 200 : 500);
            }
            return wrong;
        });
    }
    for (ylib_testing::Child &sender : senders)
        EXPECT_EQ(sender.wait(), 0) << "requests that saw another's status";
    // Six each, also for the server that answers 500: ZELKPushserviceCurlRun does not repeat a
    // failed request. Going on to server 2 is done above it.
    EXPECT_EQ(ok.requests().size(), 6u);
    EXPECT_EQ(bad.requests().size(), 6u);
}

TEST_F(Push, FutureLastSendingTimeDoesNotHoldTheEvent)
{
    ylib_testing::Server one({{"event.php", {200, "{\"interval\":0}\n"}}});
    servers(one, one);
    // A year ahead. A wait computed as the stored time plus the interval minus now would last that
    // year, although the interval is one second.
    const long future = static_cast<long>(time(nullptr)) + 365L * 86400;
    writeFile("/etc/zelkinfo.conf", "maillang=\"enu\"\npushservice_bx_info_updated=\"yes\"\n"
                                    "pushservice_sending_interval=\"1\"\npushservice_last_sending_time=\"" +
                                        std::to_string(future) + "\"\n");
    const auto start = Clock::now();
    send("mobile", {{"%HOSTNAME%", "box"}});
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(30)) << "held for at most the interval";
    EXPECT_EQ(one.requests().size(), 1u);
    EXPECT_LT(std::atol(confValue("pushservice_last_sending_time").c_str()), future);
}

TEST_F(Push, MessengerAccountsRegisterBeforeTheEvent)
{
    ylib_testing::Server one({{"register.php", {200, "{\"success\":true}\n"}},
                      {"im.php", {200, "{\"success\":true}\n"}},
                      {"event.php", {200, "{\"interval\":0}\n"}}});
    servers(one, one);
    // Both accounts are stored but neither has its _updated key, so each needs an im.php request
    // before the event may go out. The unit itself counts as registered, so register.php must not
    // appear.
    writeFile("/etc/zelkinfo.conf", "maillang=\"enu\"\npushservice_bx_info_updated=\"yes\"\n"
                                    "pushservice_msn_account=\"me@example.invalid\"\n"
                                    "pushservice_skype_account=\"skyper\"\n");
    send("msn,skype", {{"%HOSTNAME%", "box"}});
    const auto got = one.requests();
    ASSERT_EQ(pages(got), (std::vector<std::string>{"im.php", "im.php", "event.php"}));
    const std::string token = ylib_testing::expectedToken(kSerial);
    EXPECT_EQ(sorted(got[0].fields), sorted({{"action", "update_msn_account"},
                                             {"bot_name", "true"},
                                             {"event_category", "system"},
                                             {"account", "me@example.invalid"},
                                             {"bx_token", token}}));
    EXPECT_EQ(got[1].field("action"), "update_skype_account");
    EXPECT_EQ(got[1].field("account"), "skyper");
    EXPECT_EQ(got[2].field("target_filter"), "msn,skype");
    EXPECT_EQ(confValue("pushservice_msn_account_updated"), "yes");
    EXPECT_EQ(confValue("pushservice_skype_account_updated"), "yes");

    // A cancellation carries neither bot name nor account.
    char reply[256] = {};
    // A null account turns the update into a cancellation. The call goes straight to the messenger
    // function, with no event after it.
    ASSERT_EQ(ZELKPushserviceUpdateSkypeAccount(nullptr, "system", reply, sizeof reply), 0);
    EXPECT_EQ(sorted(one.requests().back().fields),
              sorted({{"action", "cancel_skype_account"}, {"event_category", "system"}, {"bx_token", token}}));

    // Without a stored account, an unconfirmed messenger stops the event.
    writeFile("/etc/zelkinfo.conf", "maillang=\"enu\"\npushservice_bx_info_updated=\"yes\"\n");
    const std::size_t before = one.requests().size();
    // The missing msn confirmation holds back the whole event, also for the mobile target that
    // needs no account.
    send("mobile,msn", {{"%HOSTNAME%", "box"}});
    EXPECT_EQ(one.requests().size(), before);
}

TEST_F(Push, DetachedSendReachesTheServerAndCustomTextIsRaw)
{
    ylib_testing::Server one({{"event.php", {200, "{\"interval\":0}\n"}}});
    servers(one, one);
    writeFile("/etc/zelkinfo.conf", "maillang=\"enu\"\npushservice_bx_info_updated=\"yes\"\n");
    writeFile("/usr/zelk/etc/notification/mails",
              "[AutoBlockAdd]\nSubject: Blocked %CLIENT_IP% \"now\"\nBody text.\n");
    Hash values(std::map<std::string, std::string>{{"%CLIENT_IP%", "192.0.2.9"}});
    // This call takes the targets before the event name, unlike the one in send(). It can return
    // before the request has arrived, so the test waits for one request before it reads the log.
    ASSERT_EQ(ZELKPushserviceSendNotification("system", "mobile", "AutoBlockAdd", &values.p, nullptr), 0);
    ASSERT_TRUE(one.waitRequests(1));
    const auto got = one.requests();
    // An event with a section in the mails file sends that section's subject as raw_data, in place
    // of key and lan. The placeholder stays unexpanded, its value travels as a member of its own,
    // and the body text is not sent.
    EXPECT_EQ(jsonCanonical(got[0].field("event_content")),
              R"({"CLIENT_IP": "192.0.2.9", "raw_data": "Blocked %CLIENT_IP% \"now\""})");
}

} // namespace
