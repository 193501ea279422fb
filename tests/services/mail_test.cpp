// Mail notifications through the SMTP library stand-in to a real SMTP peer
// (aiosmtpd on loopback in the test's own network namespace): recipients,
// sender, the encoded subject, headers and body, AUTH, refused deliveries
// in the system class log, the sends that must not happen, and the
// detached send.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "testing/support/compare/event_log.h"
#include "testing/support/fixtures/services.h"
#include "testing/support/root/fixture.h"
#include "testing/support/root/peers.h"
#include "testing/support/standins/layer_libs.h"
#include "ylib_cipher.h"
#include "ylib_error.h"
#include "zelk_log.h"
#include "zelk_mail.h"
#include "zelk_notify.h"

namespace {

using namespace ylib_testing;

const char kLogConf[] = "syslogfile\t=\t\"/var/log/zelksys.log\"\n"
                        "syslogfilesize_MAX\t=\t\"65536\"\n"
                        "manlogfile\t=\t\"/var/log/zelkman1.log\"\n"
                        "manlogfilesize_MAX\t=\t\"65536\"\n";
const char kSmtpPeerDir[] = "/tmp/smtp";

// What the SMTP library's own release does with a filled request.
void release(ZELKSMTP &request)
{
    // Both address lists are singly linked with separately allocated nodes and texts. The next
    // pointer is read before the node is freed, and a null list or a null text is harmless.
    for (ZELKSMTPADDR *list : {request.pTo, request.pFrom}) {
        while (list != nullptr) {
            ZELKSMTPADDR *next = list->pNext;
            free(list->szName);
            free(list->szAddr);
            free(list);
            list = next;
        }
    }
    for (char *text : {request.szServer, request.szUser, request.szPass, request.szSubject,
                       request.szBody, request.szHeaders})
        free(text);
    // Clearing the pointers means a second release of the same request finds nothing to free.
    request = ZELKSMTP{};
}

// Gives the encrypted form that eventpasscrypted holds. A failed encryption is reported here, but
// it does not end the test.
std::string crypted(const char *plain)
{
    char out[256] = {};
    EXPECT_NE(YLIBCryptSzEncrypt(plain, out, sizeof out), nullptr);
    return out;
}

// The defaults form a complete, working configuration without authentication, so a test changes
// just the field it is about.
struct Settings {
    std::string server = "127.0.0.1", port = "2525", auth = "no", user = "mailer",
                pass = "", mail1 = "first@example.test", mail2 = "second@example.test",
                prefix = "";
    std::string text() const
    {
        // The language set here, enu, selects the enu/mails file that SetUp writes.
        return "eventsmtp=" + server + "\neventport=" + port + "\neventauth=" + auth +
               "\neventuser=" + user + "\neventpasscrypted=" + pass +
               "\neventusessl=no\neventmail1=" + mail1 + "\neventmail2=" + mail2 +
               "\neventsubjectprefix=" + prefix + "\nmaillang=enu\n";
    }
};

class Mail : public ::testing::Test {
protected:
    void SetUp() override
    {
        writeFile(ZELK_LOG_CONF, kLogConf);
        writeFile("/etc.defaults/zelkinfo.conf", "mailfrom=Acme Storage\n");
        // The DiskFull subject holds UTF-8 characters outside ASCII, so it has to be encoded for
        // the header. The body has a line starting with a dot because SMTP treats such lines
        // specially.
        writeFile(std::string(ZELK_NOTIFY_TEXTS_DIR) + "enu/mails",
                  "[DiskFull]\n"
                  "Category: Storage\n"
                  "Subject: Disk full on %HOSTNAME% \xe2\x80\x94 \xc3\xbc\n"
                  "\n"
                  "Volume full.\n"
                  ".a line that begins with a dot\n"
                  "[Long]\n"
                  "Subject: " +
                      std::string(400, 's') + "\n\nbody\n");
        configure(Settings{});
        ylib_testing::installLayerLib(ylib_testing::LayerLib::Smtp);
        // The directory is made before the peer starts, since the peer gets it as the place for
        // its results.
        ylib_testing::makeDir(kSmtpPeerDir);
        peer_.emplace(std::vector<std::string>{"/usr/bin/python3",
                                               YLIB_TEST_DATA_DIR "/smtp_peer.py", "2525", kSmtpPeerDir});
    }

    void TearDown() override
    {
        // peer_ is still empty if SetUp ended before starting it. Otherwise stop() gives an empty
        // text on success, and any other text is shown as the failure.
        if (peer_) {
            EXPECT_EQ(peer_->stop(), "") << "the SMTP peer did not stop";
        }
    }

    // Replaces the whole file, so nothing from an earlier configuration carries over.
    void configure(const Settings &s) { writeFile("/etc/zelkinfo.conf", s.text()); }

    // Each message has its own numbered directory with one file per part, for example
    // /tmp/smtp/1/subject for the subject of the first message.
    std::string message(int n, const char *part)
    {
        return readFile(std::string(kSmtpPeerDir) + "/" + std::to_string(n) + "/" + part);
    }

    // Sends in this process; false when the peer took no message.
    bool sendNow(const char *tag = "DiskFull", const char *to = nullptr)
    {
        // A null recipient means the configured addresses are used. The peer's lines are read once
        // the call has returned, so the result depends on the send being finished by then.
        ZELKMailSendMessageEx(tag, nullptr, to, nullptr, &kContext);
        bool took = false;
        for (const std::string &line : peer_->pendingLines()) {
            seen_.push_back(line);
            // rfind with position 0 tests for a prefix. One line starting with "message " is
            // enough, while a "rejected" line leaves the result false.
            took = took || line.rfind("message ", 0) == 0;
        }
        return took;
    }

    ylib_testing::SyslogCapture log_;
    std::optional<ylib_testing::PeerProcess> peer_;
    // Lines are added on each call and not cleared between calls, so a test comparing the whole
    // list sees every earlier send too.
    std::vector<std::string> seen_; // the peer's lines that sendNow read
};

TEST_F(Mail, DeliversTheTagsMailToBothAddresses)
{
    ASSERT_TRUE(sendNow());
    const std::string host = hostName();
    EXPECT_EQ(message(1, "mail_from"), "first@example.test");
    // The second address comes first, in the same order as the pTo list that FillingTheRequest
    // checks.
    EXPECT_EQ(message(1, "rcpt_tos"), "second@example.test\nfirst@example.test");
    EXPECT_EQ(message(1, "from"), "\"" + host + " - Acme Storage\" <first@example.test>");
    // The space at the start is the one after "Subject:" in the mail text; it is kept as part of
    // the value.
    EXPECT_EQ(message(1, "subject"), " Disk full on " + host + " \xe2\x80\x94 \xc3\xbc");
    EXPECT_EQ(message(1, "subject_raw").rfind("=?UTF-8?B?", 0), 0u) << message(1, "subject_raw");
    EXPECT_EQ(message(1, "content_type"), "text/plain; charset=utf-8");
    EXPECT_EQ(message(1, "transfer_encoding"), "8bit");
    // SMTP ends a message with a lone dot, so the sender doubles a leading dot and the receiver
    // removes one. Without the doubling this line would arrive without its dot.
    EXPECT_EQ(message(1, "body"), "Volume full.\n.a line that begins with a dot\n");
    // The configuration names a user, but with eventauth=no no login takes place.
    EXPECT_EQ(message(1, "auth"), "");

    // An explicit recipient alone gets it; the sender stays the first address.
    ASSERT_TRUE(sendNow("DiskFull", "admin@example.test"));
    EXPECT_EQ(message(2, "rcpt_tos"), "admin@example.test");
    EXPECT_EQ(message(2, "mail_from"), "first@example.test");
}

// The prefix is put straight before the subject, whose own leading space separates the two. An
// empty prefix therefore leaves that space at the front.
TEST_F(Mail, SubjectPrefixFitsOrIsLeftOut)
{
    const std::string host = hostName();
    struct Row {
        const char *tag;
        std::string prefix, subject;
        bool notice;
    };
    // For the last row, 371 letters and the leading space make 372 bytes, which Base64 turns into
    // 496 characters. The 12 characters of "=?UTF-8?B?" and "?=" bring that to 508. Three more
    // bytes would give 512, which is over the limit of 511.
    const Row rows[] = {
        {"DiskFull", "[NAS]", "[NAS] Disk full on " + host + " \xe2\x80\x94 \xc3\xbc", false},
        {"DiskFull", "", " Disk full on " + host + " \xe2\x80\x94 \xc3\xbc", false},
        // 200 + 401 characters do not fit 511: the subject goes alone, cut
        // to what one encoded word of 511 characters holds.
        {"Long", std::string(200, 'p'), " " + std::string(371, 's'), true},
    };
    int n = 0;
    for (const Row &r : rows) {
        SCOPED_TRACE(r.prefix);
        Settings s;
        s.prefix = r.prefix;
        configure(s);
        ASSERT_TRUE(sendNow(r.tag));
        // Counts messages the peer took. The ASSERT above ends the test on a failed send, so n
        // cannot drift away from the peer's numbering.
        ++n;
        EXPECT_EQ(message(n, "subject"), r.subject);
        EXPECT_LE(message(n, "subject_raw").size(), 511u);
    }
    EXPECT_TRUE(log_.waitFor("subject with prefix is too long (>511 char)."));
}

TEST_F(Mail, AuthOnlyWhenEventauthIsYes)
{
    struct Row {
        const char *auth;
        std::string seen;
    };
    // The value of eventauth is compared without regard to case. The peer records the user and the
    // password on two lines, and the password has a space and an @ to show that it survives
    // encryption and login unchanged.
    const Row rows[] = {{"no", ""}, {"YES", "mailer\np@ss word"}, {"yes", "mailer\np@ss word"}};
    int n = 0;
    for (const Row &r : rows) {
        SCOPED_TRACE(r.auth);
        Settings s;
        s.auth = r.auth;
        // The password is set in the "no" row as well, so the empty result there comes from
        // eventauth and not from a missing password.
        s.pass = crypted("p@ss word");
        configure(s);
        ASSERT_TRUE(sendNow());
        EXPECT_EQ(message(++n, "auth"), r.seen);
    }
    // The plain password must not turn up in the captured log, whichever row was sent.
    for (const std::string &line : log_.lines())
        EXPECT_EQ(line.find("p@ss"), std::string::npos) << line;
}

TEST_F(Mail, RefusedDeliveryReachesTheSystemClassLog)
{
    Settings s;
    s.mail1 = "reject-me@example.test";
    // With no second address, the refused one is the only recipient, so no part of the delivery
    // can succeed.
    s.mail2 = "";
    configure(s);
    EXPECT_FALSE(sendNow());
    // The whole list is compared, which also shows that the address was tried once and not again.
    EXPECT_EQ(seen_, std::vector<std::string>{"rejected reject-me@example.test"});
    char path[256] = {};
    ASSERT_EQ(ZELKLogFileNameGet(ZELK_LOG_CLASS_SYS, path, sizeof path), 0);
    // The file must hold exactly one record: one failed send gives one entry, with the server's
    // reply code 550 in its first argument.
    const auto records = ylib_testing::records(readFile(path));
    ASSERT_EQ(records.size(), 1u);
    const ylib_testing::Record &r = records[0].record;
    EXPECT_EQ(r.eventId, ZELK_MAIL_EVENT_SEND_FAILED);
    EXPECT_EQ(r.level, 3);
    EXPECT_NE(r.args[0].find("550"), std::string::npos) << r.args[0];
    EXPECT_TRUE(log_.waitFor("Failed to send email. (550"));
}

TEST_F(Mail, NothingIsSent)
{
    struct Row {
        const char *what;
        Settings settings;
        ylib_testing::LayerLib lib = ylib_testing::LayerLib::Smtp;
        std::string defaults = "mailfrom=Acme Storage\n";
    };
    // Starts from the working defaults and applies one change, so a row that sends nothing can be
    // blamed on that change alone.
    auto with = [](auto change) {
        Settings s;
        change(s);
        return s;
    };
    const Row rows[] = {
        {"an empty server", with([](Settings &s) { s.server = ""; })},
        {"an empty first address", with([](Settings &s) { s.mail1 = ""; })},
        {"a first address holding CR", with([](Settings &s) {
             // SMTP works line by line, so a line break inside an address could end the command
             // and turn the rest of the text into another one. The whole send is refused instead.
             s.mail1 = "first@example.test\rRCPT TO:<evil@example.test>";
         })},
        {"a server holding CR", with([](Settings &s) { s.server = "127.0.0.1\rQUIT"; })},
        {"a sender name holding CR", Settings{}, ylib_testing::LayerLib::Smtp,
         "mailfrom=Acme\rBcc: evil@example.test\n"},
        {"no ZELKSMTPSendEmail", Settings{}, ylib_testing::LayerLib::SmtpWithoutSend},
        {"no ZELKSMTPFreeZELKSMTP", Settings{}, ylib_testing::LayerLib::SmtpWithoutFree},
        {"no SzBase64Encode", Settings{}, ylib_testing::LayerLib::SmtpWithoutBase64},
        {"an unknown tag", Settings{}},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        configure(r.settings);
        // The sender file and the library are written again for each row, so that a broken sender
        // name or library from one row cannot be the reason the next one sends nothing.
        writeFile("/etc.defaults/zelkinfo.conf", r.defaults);
        ylib_testing::installLayerLib(r.lib);
        EXPECT_FALSE(sendNow(std::string(r.what) == "an unknown tag" ? "Nope" : "DiskFull"));
    }
    // A correct request still goes through afterwards: the peer was alive.
    configure(Settings{});
    writeFile("/etc.defaults/zelkinfo.conf", "mailfrom=Acme Storage\n");
    ylib_testing::installLayerLib(ylib_testing::LayerLib::Smtp);
    EXPECT_TRUE(sendNow());
}

TEST_F(Mail, FillingTheRequest)
{
    ZELKMAIL mail{};
    ASSERT_EQ(ZELKMailGet(&mail), 0);
    EXPECT_EQ(mail.port, 2525);
    // The configuration names no template directory, and an absent setting stays null.
    EXPECT_EQ(mail.szTemplateDir, nullptr);

    ZELKSMTP request{};
    ASSERT_EQ(ZELKMailFillSMTPStruct(&request, &mail, "host - co", nullptr), 0);
    EXPECT_EQ(request.szUser, nullptr) << "no authentication, no user";
    EXPECT_EQ(request.szPass, nullptr);
    ASSERT_NE(request.pTo, nullptr);
    ASSERT_NE(request.pTo->pNext, nullptr);
    EXPECT_STREQ(request.pTo->szAddr, "second@example.test");
    EXPECT_STREQ(request.pTo->pNext->szAddr, "first@example.test");
    EXPECT_EQ(request.pTo->pNext->pNext, nullptr);
    EXPECT_STREQ(request.pFrom->szName, "host - co");
    EXPECT_EQ(request.pTo->szName, nullptr);
    // The request has its own copies of the texts: it is released here while mail is used again
    // below and freed later by ZELKMailFree.
    release(request);

    // A line break in any outside text refuses the request before it is filled.
    ZELKSMTP refused{};
    EXPECT_EQ(ZELKMailFillSMTPStruct(&refused, &mail, "host\r\nBcc: x", nullptr), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_BAD_PARAM);
    EXPECT_EQ(ZELKMailFillSMTPStruct(&refused, &mail, "n", "a@b\nc"), -1);
    // The refused request is still all null after two attempts, so there is nothing to release.
    EXPECT_EQ(refused.szServer, nullptr);
    EXPECT_EQ(refused.pTo, nullptr);
    ZELKMailFree(&mail);
    EXPECT_EQ(mail.szServer, nullptr);

    // An empty, zero or non-numeric port does not make ZELKMailGet fail; it falls back to 25, the
    // standard SMTP port.
    for (const char *port : {"", "0", "abc"}) {
        Settings s;
        s.port = port;
        configure(s);
        ZELKMAIL m{};
        ASSERT_EQ(ZELKMailGet(&m), 0);
        EXPECT_EQ(m.port, 25) << port;
        ZELKMailFree(&m);
    }
}

TEST_F(Mail, DetachedSendReturnsAtOnceAndLeavesNoProcess)
{
    const auto start = std::chrono::steady_clock::now();
    ZELKMailSendMessage("DiskFull", nullptr, nullptr, nullptr);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    // The send goes on after the call returns, so the test waits for the peer's line before it
    // reads the message files.
    ASSERT_TRUE(peer_->waitLine("message 1"));
    EXPECT_EQ(message(1, "rcpt_tos"), "second@example.test\nfirst@example.test");
    EXPECT_TRUE(ylib_testing::noOtherProcessOfThisProgram());
}

// An SMTP server on loopback that takes the envelope, answers DATA with 354
// and then closes the connection.
class ClosingPeer {
public:
    // The port is left at 0 in the address, so the system picks a free one and getsockname reads
    // it back. Listening starts before the thread, so an early connection waits in the queue. If a
    // step fails, port_ stays 0 and no thread is started.
    ClosingPeer()
    {
        listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (listen_ < 0 || ::bind(listen_, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 ||
            ::listen(listen_, 1) != 0 ||
            ::getsockname(listen_, reinterpret_cast<sockaddr *>(&addr), &len) != 0)
            return;
        port_ = ntohs(addr.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    // The thread uses listen_, so it is joined before the socket is closed. The 30-second limits
    // in serve() keep the join from hanging when no client connects or a client falls silent.
    ~ClosingPeer()
    {
        if (thread_.joinable())
            thread_.join();
        if (listen_ >= 0)
            ::close(listen_);
    }
    int port() const { return port_; }

private:
    void serve()
    {
        pollfd p{listen_, POLLIN, 0};
        if (::poll(&p, 1, 30'000) != 1)
            return;
        const int fd = ::accept(listen_, nullptr, nullptr);
        if (fd < 0)
            return;
        // The thread shares the process with a test that sets SIGPIPE to its default, so a write
        // to a client that has gone must not raise the signal here.
        auto say = [fd](const char *text) { (void)::send(fd, text, std::strlen(text), MSG_NOSIGNAL); };
        say("220 closing peer\r\n");
        std::string pending;
        for (bool done = false; !done;) {
            pollfd in{fd, POLLIN, 0};
            char buf[512];
            // A timeout is turned into -1, so the check below treats it like an error or a closed
            // connection.
            const ssize_t n = ::poll(&in, 1, 30'000) == 1 ? ::recv(fd, buf, sizeof buf, 0) : -1;
            if (n <= 0)
                break;
            pending.append(buf, static_cast<std::size_t>(n));
            // TCP keeps no line boundaries: one read may bring half a command or several. Complete
            // lines are cut off the front, and the remainder waits for the next read.
            for (std::size_t end; !done && (end = pending.find("\r\n")) != std::string::npos;) {
                const std::string line = pending.substr(0, end);
                pending.erase(0, end + 2);
                if (line == "DATA") {
                    say("354 go ahead\r\n");
                    done = true;
                } else {
                    // Every other command gets a plain 250, so the greeting offers no extensions
                    // such as AUTH.
                    say("250 ok\r\n");
                }
            }
        }
        // Everything sent was read, so the close is a plain end of the
        // connection; the next bytes the sender writes are answered with a
        // reset, and each write after that raises SIGPIPE.
        ::close(fd);
    }

    int listen_ = -1;
    int port_ = 0;
    std::thread thread_;
};

TEST_F(Mail, AServerThatClosesDuringTheMessageGivesTheFailureNotASignal)
{
    ClosingPeer closing;
    ASSERT_NE(closing.port(), 0);
    Settings s;
    s.port = std::to_string(closing.port());
    s.mail2 = "";
    configure(s);
    // SIGPIPE as a daemon has it: its default, which ends the process.
    ASSERT_NE(std::signal(SIGPIPE, SIG_DFL), SIG_ERR);
    // This is false in any case, since sendNow reads the lines of peer_, which is not the server
    // in use. What counts is that the process survives the call and that the log record below
    // exists.
    EXPECT_FALSE(sendNow());
    char path[256] = {};
    ASSERT_EQ(ZELKLogFileNameGet(ZELK_LOG_CLASS_SYS, path, sizeof path), 0);
    const auto records = ylib_testing::records(readFile(path));
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].record.eventId, ZELK_MAIL_EVENT_SEND_FAILED);
    EXPECT_TRUE(log_.waitFor("Failed to send email. ("));
    // Nothing left pending either, and the caller's mask is as it was.
    sigset_t pending, mask;
    // A sender that blocks SIGPIPE during the write must also take the pending signal away before
    // restoring the mask. These checks would show either step left out.
    ASSERT_EQ(::sigpending(&pending), 0);
    EXPECT_EQ(::sigismember(&pending, SIGPIPE), 0);
    ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, nullptr, &mask), 0);
    EXPECT_EQ(::sigismember(&mask, SIGPIPE), 0);
}

} // namespace
