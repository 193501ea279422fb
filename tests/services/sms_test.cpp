// SMS notifications through Debian's wget to a provider peer on loopback in
// the test's own network namespace: the filled query, the phones and their
// prefixes, TLS with a test CA, the sends that must not happen, the
// detached send, and the interval check on its time-stamp files.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <functional>
#include <cstring>
#include <ctime>
#include <string>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "testing/support/fixtures/services.h"
#include "testing/support/root/child.h"
#include "testing/support/root/fixture.h"
#include "testing/support/root/peers.h"
#include "ylib_cipher.h"
#include "ylib_error.h"
#include "zelk_notify.h"
#include "zelk_sms.h"

namespace {

using namespace ylib_testing;
using Query = std::vector<std::pair<std::string, std::string>>;

// The characters &, #, blank and + each change a query when sent unescaped. The @@TEXT@@ inside
// shows whether a value already filled in is searched for placeholders again.
const char kPassword[] = "p&ss#@@TEXT@@ +x";
const char kTemplate[] =
    "http://127.0.0.1:8080/send?user=@@USER@@&pass=@@PASS@@&text=@@TEXT@@&to=@@PHONE@@";

// Holds the settings the tests vary; text() turns them into a complete configuration file with one
// provider. The first phone is fixed as 49 and 1701234, so it is dialled as 491701234.
struct Conf {
    std::string user = "alice smith", phone2num = "", interval = "0", templ = kTemplate,
                sep = "+";
    std::string text() const
    {
        char pass[128] = {};
        // The file holds the password in encrypted form, so the sender has to decrypt it before
        // use. EXPECT is used because an ASSERT cannot return from a function that gives back a
        // string.
        EXPECT_NE(YLIBCryptSzEncrypt(kPassword, pass, sizeof pass), nullptr);
        return std::string("[zelksms]\nsms_enable=yes\nserver=testprov\nuser=") + user +
               "\npasswd=" + pass + "\nphone1code=49\nphone1num=1701234\nphone2code=" +
               (phone2num.empty() ? "" : "44") + "\n" +
               "phone2num=" + phone2num + "\ninterval=" + interval + "\n[testprov]\n" +
               "port=8080\nurl=http://127.0.0.1:8080/\ntemplate=" + templ + "\nsepchar=" + sep +
               "\nneedssl=no\n";
    }
};

// Each test starts with a working configuration, a message text and wget in place, but no peer. A
// test calls startPeer itself, sends, and then reads what arrived through requests().
class Sms : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The language chosen here picks the "enu" folder that holds the message text written
        // below.
        writeFile("/etc/zelkinfo.conf", "maillang=enu\n");
        writeFile("/etc.defaults/zelkinfo.conf", "mailfrom=Acme\n");
        // The subject is what gets sent, without the body. Its "& more=1" would arrive as a
        // parameter of its own if the text were not escaped.
        writeFile(std::string(ZELK_NOTIFY_TEXTS_DIR) + "enu/mails",
                  "[DiskFull]\nSubject: Disk full on %HOSTNAME% & more=1\n\nbody\n");
        configure(Conf{});
        ylib_testing::makeDir("/usr/zelk/bin");
        // symlink fails when the name already exists, so whatever stands there has to go first.
        unlink(ZELK_SMS_WGET);
        ASSERT_EQ(symlink("/usr/bin/wget", ZELK_SMS_WGET), 0);
    }

    void TearDown() override
    {
        // Not every configuration needs a peer, so there is something to stop only if startPeer
        // has run.
        if (peer_) {
            EXPECT_EQ(peer_->stop(), "") << "the HTTPS peer did not stop";
        }
    }

    void configure(const Conf &c) { writeFile(ZELK_SMS_CONF, c.text()); }

    // The extra arguments are a certificate and a key, given when the peer is to speak TLS. A
    // second call in the same test destroys the running peer before starting the new one.
    void startPeer(const std::vector<std::string> &extra = {}, const char *port = "8080")
    {
        std::vector<std::string> argv{"/usr/bin/python3", YLIB_TEST_DATA_DIR "/https_peer.py",
                                      port};
        argv.insert(argv.end(), extra.begin(), extra.end());
        peer_.emplace(argv);
    }

    // The requests the peer has answered so far (sends in this process have
    // ended when they return, so their requests are in).
    std::vector<std::string> requests()
    {
        std::vector<std::string> paths;
        for (const std::string &line : peer_->pendingLines())
            if (line.rfind("request ", 0) == 0)
                paths.push_back(line.substr(8));
        return paths;
    }

    ylib_testing::SyslogCapture log_;
    std::optional<ylib_testing::PeerProcess> peer_;
};

TEST_F(Sms, EachValueArrivesWholeInItsOwnParameter)
{
    startPeer();
    // A recording wrapper in front of the real wget shows its command line.
    unlink(ZELK_SMS_WGET);
    // The script passes its arguments on to the real wget, so the request still reaches the peer.
    // The link from SetUp had to go first, because opening it for writing leads to /usr/bin/wget.
    const ylib_testing::StandinProgram wget(ZELK_SMS_WGET, "exec /usr/bin/wget \"$@\"\n");
    ZELKSmsSendMessageEx("DiskFull", nullptr, nullptr, ZELK_SMS_CLASS_MANAGEMENT, 1);
    const auto paths = requests();
    ASSERT_EQ(paths.size(), 1u);
    // These are the decoded values in the template's order. A value that broke out of its
    // parameter would add a pair or cut one short.
    const Query expected{{"user", "alice smith"},
                         {"pass", kPassword},
                         {"text", "Disk full on " + hostName() + " & more=1"},
                         {"to", "+491701234"}};
    EXPECT_EQ(ylib_testing::queryOf(paths[0]), expected) << paths[0];
    // A bare + in a query decodes to a blank, so the prefix of the number has to travel as %2B.
    EXPECT_NE(paths[0].find("&to=%2B491701234"), std::string::npos) << paths[0];

    ASSERT_EQ(wget.calls().size(), 1u);
    const auto call = wget.calls()[0];
    // Other users of the machine can read a process's arguments, so neither the password nor the
    // URL may appear there. "p%26ss" is how the password begins once escaped.
    for (const std::string &arg : call.args) {
        EXPECT_EQ(arg.find("p%26ss"), std::string::npos) << arg;
        EXPECT_EQ(arg.find("127.0.0.1"), std::string::npos) << arg;
    }
    // The URL reaches wget through its input instead of its command line. The blank in the user
    // name is sent as %20.
    EXPECT_EQ(call.input.rfind("http://127.0.0.1:8080/send?user=alice%20smith&pass=", 0), 0u)
        << call.input;
    // The system log must not show the password or the filled query either.
    for (const std::string &line : log_.lines()) {
        EXPECT_EQ(line.find("p%26ss"), std::string::npos) << line;
        EXPECT_EQ(line.find("/send?"), std::string::npos) << line;
    }
    EXPECT_NE(access(ZELK_SMS_STAMP_MANAGEMENT, F_OK), 0) << "interval 0 touches no file";
}

TEST_F(Sms, PhonesAndTheirPrefixes)
{
    startPeer();
    struct Row {
        // Mode 0 puts no plus before a number and mode 1 puts one before each. Mode 2 looks in
        // zelkinfo.conf for a prefix per phone and uses a plus where none is set.
        int mode;
        std::string info;
        std::string phone2;
        std::vector<std::string> to;
    };
    // In the third row the first phone's prefix is set to empty, giving "491701234", while the
    // second phone has no setting and stays "+44777". An empty second number means one message
    // instead of two.
    const Row rows[] = {
        {0, "", "", {"491701234"}},
        {1, "", "777", {"+491701234", "+44777"}},
        {2, "sms_phone1_prefix=\"\"\n", "777", {"491701234", "+44777"}},
        {2, "sms_phone2_prefix=\"\"\n", "777", {"+491701234", "44777"}},
        {2, "sms_phone1_prefix=+\n", "", {"+491701234"}},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(std::to_string(r.mode) + " " + r.info);
        // The language line has to be written again, since this replaces the file from SetUp and
        // the message text is looked up by language.
        writeFile("/etc/zelkinfo.conf", "maillang=enu\n" + r.info);
        Conf c;
        c.phone2num = r.phone2;
        configure(c);
        ZELKSmsSendMessageEx("DiskFull", nullptr, nullptr, ZELK_SMS_CLASS_MANAGEMENT, r.mode);
        std::vector<std::string> to;
        // The phone is the last parameter of the template, so the last pair of the decoded query
        // is the number.
        for (const std::string &path : requests())
            to.push_back(ylib_testing::queryOf(path).back().second);
        EXPECT_EQ(to, r.to);
    }
}

TEST_F(Sms, NothingIsSent)
{
    startPeer();
    struct Row {
        const char *what;
        Conf conf;
        std::string stamp; // planted at the management stamp ("" none)
    };
    // Applies a change to the default settings, which are known to send, so a row spells out just
    // what should stop it.
    auto with = [](auto change) {
        Conf c;
        change(c);
        return c;
    };
    const Row rows[] = {
        {"a template without @@PASS@@", with([](Conf &c) {
             c.templ = "http://127.0.0.1:8080/send?user=@@USER@@&text=@@TEXT@@&to=@@PHONE@@";
         }), ""},
        {"a separator that makes the text too long",
         with([](Conf &c) { c.sep = std::string(700, '_'); }), ""},
        {"a text that fits but makes the URL too long", with([](Conf &c) {
             // The lengths 150, 250 and 1100 are spread over three settings, so that the limit on
             // the whole URL stops the send and not the one on the text.
             c.sep = std::string(150, '_');
             c.user = std::string(250, 'u');
             c.templ += std::string(1100, 'x');
         }), ""},
        {"a message within the interval", with([](Conf &c) { c.interval = "5"; }),
         std::to_string(std::time(nullptr) - 10)},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        configure(r.conf);
        // A stamp left by an earlier row must not be what holds a message back.
        unlink(ZELK_SMS_STAMP_MANAGEMENT);
        // The stamp is 10 seconds old and the interval is 5 minutes, or 300 seconds, so the
        // message is too early. The other rows have interval 0 and plant no stamp.
        if (!r.stamp.empty())
            writeFile(ZELK_SMS_STAMP_MANAGEMENT, r.stamp, 0600);
        ZELKSmsSendMessage("DiskFull", nullptr, nullptr, ZELK_SMS_CLASS_MANAGEMENT);
        EXPECT_EQ(requests(), std::vector<std::string>{});
    }
    // The default settings must get through, or the empty results above could come from a dead
    // peer. The fresh stamp of the last row still stands, but interval 0 ignores it.
    configure(Conf{});
    ZELKSmsSendMessage("DiskFull", nullptr, nullptr, ZELK_SMS_CLASS_MANAGEMENT);
    EXPECT_EQ(requests().size(), 1u) << "the peer still answers";
}

TEST_F(Sms, TlsPeerOfTheTrustedCaOnly)
{
    using ylib_testing::run;
    // As on the board's kernel (getrandom answering ENOSYS) but with this
    // machine's kernel version, OpenSSL takes no entropy from /dev/urandom
    // (it trusts that only below Linux 4.8), so neither TLS end can make a
    // key here; on the board itself it reads /dev/urandom.
    char probe = 0;
    if (getrandom(&probe, 1, GRND_NONBLOCK) < 0 && errno == ENOSYS)
        GTEST_SKIP() << "without getrandom on a kernel past 4.8 OpenSSL refuses to seed";
    ylib_testing::makeDir("/tmp/pki", 0700);
    const std::string d = "/tmp/pki/";
    // The client connects to an IP address, so the certificate has to carry that address as a
    // subject alternative name.
    writeFile(d + "ext", "subjectAltName=IP:127.0.0.1\n");
    // The order matters: the authority comes first, then the server's key and request, which the
    // third step signs with the authority's key. The last certificate names the same address but
    // is signed by itself, so trust is the one thing it lacks.
    const std::vector<std::vector<std::string>> steps = {
        {"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
         "-nodes", "-keyout", d + "ca.key", "-out", d + "ca.crt", "-days", "2", "-subj",
         "/CN=Test CA"},
        {"openssl", "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
         "-keyout", d + "srv.key", "-out", d + "srv.csr", "-subj", "/CN=127.0.0.1"},
        {"openssl", "x509", "-req", "-in", d + "srv.csr", "-CA", d + "ca.crt", "-CAkey",
         d + "ca.key", "-CAcreateserial", "-out", d + "srv.crt", "-days", "2", "-extfile",
         d + "ext"},
        {"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
         "-nodes", "-keyout", d + "self.key", "-out", d + "self.crt", "-days", "2", "-subj",
         "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"},
    };
    for (const auto &step : steps) {
        const auto r = run(step);
        ASSERT_EQ(r.status, 0) << r.err;
    }
    const std::string bundle = "/etc/ssl/certs/ca-certificates.crt";
    // The test authority is added to the existing bundle. The old contents are read in full before
    // the file is rewritten, since the arguments are evaluated before the call.
    writeFile(bundle, readFile(bundle) + readFile(d + "ca.crt"));

    startPeer({d + "srv.crt", d + "srv.key"}, "8443");
    Conf trusted;
    // The configuration still says port 8080 and needssl=no; the scheme and port in the template
    // decide where the message goes.
    trusted.templ = "https://127.0.0.1:8443/send?u=@@USER@@&p=@@PASS@@&t=@@TEXT@@&n=@@PHONE@@";
    configure(trusted);
    ZELKSmsSendMessageEx("DiskFull", nullptr, nullptr, ZELK_SMS_CLASS_MANAGEMENT, 1);
    const auto paths = requests();
    ASSERT_EQ(paths.size(), 1u);
    // Index 1 is the parameter p, the second in this template.
    EXPECT_EQ(ylib_testing::queryOf(paths[0])[1].second, kPassword);

    // This replaces the first peer. The test authority stays in the bundle, but it did not sign
    // this certificate.
    startPeer({d + "self.crt", d + "self.key"}, "8444");
    Conf untrusted;
    untrusted.templ = "https://127.0.0.1:8444/send?u=@@USER@@&p=@@PASS@@&t=@@TEXT@@&n=@@PHONE@@";
    configure(untrusted);
    ZELKSmsSendMessageEx("DiskFull", nullptr, nullptr, ZELK_SMS_CLASS_MANAGEMENT, 1);
    EXPECT_EQ(requests(), std::vector<std::string>{}) << "an unverified peer gets nothing";
}

TEST_F(Sms, DetachedSendReturnsAtOnceAndLeavesNoProcess)
{
    startPeer();
    const auto start = std::chrono::steady_clock::now();
    ZELKSmsSendMessageWithoutBlock("DiskFull", nullptr, nullptr, ZELK_SMS_CLASS_MANAGEMENT);
    // The bound is wide enough for a slow machine and still catches a call that hangs.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    // The send may still be running when the call returns, so the test waits for the request line
    // and does not take just what has arrived.
    const auto line = peer_->waitLine("request ");
    ASSERT_TRUE(line);
    EXPECT_EQ(ylib_testing::queryOf(line->substr(8))[1].second, kPassword);
    // Once the request is in, the process that did the sending must be gone as well and not linger
    // as a child.
    EXPECT_TRUE(ylib_testing::noOtherProcessOfThisProgram());
}

// The interval check alone, one case per row, each from no stamp files.
TEST(SmsInterval, TimeStampsPerClass)
{
    const char *mgmt = ZELK_SMS_STAMP_MANAGEMENT;
    struct Row {
        const char *what;
        int check, minutes, cls;
        long age; // the planted stamp's age in seconds; -1 none
        int rc;
        bool stored; // the stamp holds the check's time afterwards
    };
    // Five minutes are 300 seconds: a stamp 299 seconds old holds the message back with -1, one
    // exactly 300 seconds old lets it pass and is renewed. With the check off the call passes
    // without touching the stamp, and class 2 is refused without creating one.
    const Row rows[] = {
        {"no stamp yet", 1, 5, 1, -1, 0, true},
        {"299 seconds after the last one", 1, 5, 1, 299, -1, false},
        {"300 seconds after the last one", 1, 5, 1, 300, 0, true},
        {"the check off", 0, 5, 1, 10, 0, false},
        {"class 2", 1, 5, 2, -1, -1, false},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        unlink(mgmt);
        unlink(ZELK_SMS_STAMP_SURVEILLANCE);
        time_t before, after;
        int rc;
        std::string planted;
        // A second that ticks during the call would change the age: try again.
        do {
            before = std::time(nullptr);
            planted = r.age >= 0 ? std::to_string(before - r.age) : "";
            if (r.age >= 0)
                writeFile(mgmt, planted, 0600);
            rc = ZELKSmsIntervalCheck(r.check, r.minutes, r.cls);
            after = std::time(nullptr);
        } while (before != after && !r.stored);
        EXPECT_EQ(rc, r.rc);
        if (r.stored)
            EXPECT_EQ(readFile(mgmt), std::to_string(before));
        else if (r.age >= 0)
            EXPECT_EQ(readFile(mgmt), planted);
        else
            EXPECT_NE(access(mgmt, F_OK), 0);
        // The rows never use class 0, so its stamp must not appear; one class must not silence the
        // other.
        EXPECT_NE(access(ZELK_SMS_STAMP_SURVEILLANCE, F_OK), 0);
    }
    struct stat st{};
    ASSERT_EQ(ZELKSmsIntervalCheck(1, 5, 0), 0);
    ASSERT_EQ(lstat(ZELK_SMS_STAMP_SURVEILLANCE, &st), 0);
    // The mask 07777 takes in the special bits too, so the mode has to be exactly 0600.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(st.st_uid, 0u);
    time_t stored = 0;
    EXPECT_EQ(ZELKSmsLastTimeRead(&stored, ZELK_SMS_STAMP_SURVEILLANCE), 0);
    // One second of slack allows for the clock ticking between the check and this line.
    EXPECT_LE(std::time(nullptr) - stored, 1);
    EXPECT_EQ(ZELKSmsLastTimeWrite(42, ZELK_SMS_STAMP_SURVEILLANCE), 0);
    // The stamp is the bare decimal number with no line end after it.
    EXPECT_EQ(readFile(ZELK_SMS_STAMP_SURVEILLANCE), "42");
}

TEST(SmsInterval, PlantedStampsAreRefused)
{
    const char *mgmt = ZELK_SMS_STAMP_MANAGEMENT;
    struct Row {
        const char *what;
        // These lambdas capture the stamp's path, which a plain function pointer could not hold.
        std::function<void()> plant;
    };
    const Row rows[] = {
        {"a link to a file of root's",
         [&] {
             // The contents are compared after the loop, to show that no write went through the
             // link.
             writeFile("/etc/target", "precious");
             ASSERT_EQ(symlink("/etc/target", mgmt), 0);
         }},
        {"a dangling link", [&] { ASSERT_EQ(symlink("/etc/created-by-link", mgmt), 0); }},
        {"a file of another user", [&] { writeFile(mgmt, "1", 0600, 65534, 65534); }},
        {"a file others can write", [&] { writeFile(mgmt, "1", 0666); }},
        {"a FIFO", [&] { ASSERT_EQ(mkfifo(mgmt, 0600), 0); }},
    };
    // A planted stamp is no stamp: the reader finds none, the interval
    // check passes and puts a stamp of root's in its place, and so does the
    // writer; the class is never silenced by it.
    auto rootsStamp = [&](const std::string &holds) {
        struct stat st {};
        EXPECT_EQ(lstat(mgmt, &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_uid, 0u);
        EXPECT_EQ(st.st_mode & 07777, 0600u);
        if (!holds.empty()) {
            EXPECT_EQ(readFile(mgmt), holds);
        }
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        unlink(mgmt);
        r.plant();
        time_t t = 0;
        YLIBCErrorSetCode(0);
        // The planted "1" is a readable number, so a reader that accepted the file would return 0
        // here.
        EXPECT_EQ(ZELKSmsLastTimeRead(&t, mgmt), -1);
        EXPECT_EQ(YLIBCErrorGetCode(), 0x0900);
        const time_t before = std::time(nullptr);
        EXPECT_EQ(ZELKSmsIntervalCheck(1, 5, 1), 0);
        rootsStamp("");
        EXPECT_GE(std::stol(readFile(mgmt)), before);
        unlink(mgmt);
        // The interval check has already put a good stamp in place, so the plant has to be made
        // anew for the writer to meet it.
        r.plant();
        EXPECT_EQ(ZELKSmsLastTimeWrite(7, mgmt), 0);
        rootsStamp("7");
        // The same reader now accepts the path, which shows that the earlier refusal was due to
        // the plant.
        EXPECT_EQ(ZELKSmsLastTimeRead(&t, mgmt), 0);
        EXPECT_EQ(t, 7);
        unlink(mgmt);
    }
    EXPECT_EQ(readFile("/etc/target"), "precious");
    // Writing through the dangling link would have created this file.
    EXPECT_NE(access("/etc/created-by-link", F_OK), 0);
}

TEST(SmsInterval, OfTwoConcurrentSendersExactlyOnePasses)
{
    // A race may not show in a single round, so it is run 20 times.
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        // With no stamp either sender alone would pass, so just the other one can hold it back.
        unlink(ZELK_SMS_STAMP_MANAGEMENT);
        int go[2];
        ASSERT_EQ(pipe(go), 0);
        std::vector<ylib_testing::Child> senders;
        for (int s = 0; s < 2; ++s)
            senders.emplace_back([&go] {
                // The read below ends when the last write end is closed. A child that kept its own
                // copy open would wait for itself for ever.
                close(go[1]);
                char c;
                // Both start when the pipe closes.
                if (read(go[0], &c, 1) < 0) {
                }
                return ZELKSmsIntervalCheck(1, 5, 1) == 0 ? 0 : 1;
            });
        close(go[0]);
        // Closing the parent's write end is the starting signal for both children.
        close(go[1]);
        int passed = 0;
        for (ylib_testing::Child &sender : senders) {
            const int end = sender.wait();
            // An end other than 0 or 1 means a child died or failed in some other way, which must
            // not be counted as a message held back.
            ASSERT_TRUE(end == 0 || end == 1) << end;
            passed += end == 0 ? 1 : 0;
        }
        // A count of 2 would mean both looked at the stamp before either had written it, and 0
        // that both were held back.
        EXPECT_EQ(passed, 1);
    }
}

} // namespace
