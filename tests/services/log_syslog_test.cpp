// Forwarding events to the remote syslog server through the local daemon's
// stream socket: the switch, the frame and the failures.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "testing/support/compare/event_log.h"
#include "testing/support/compare/log_lines.h"
#include "testing/support/root/fixture.h"
#include "testing/support/standins/standin_devices.h"
#include "ylib_error.h"
#include "zelk_log.h"

namespace {

using namespace ylib_testing;

// The daemon's socket, made by the test: frames queue until it reads them.
class Listener {
public:
    Listener()
    {
        // The listening socket does not block, so next() can report that nobody connected. Tests
        // send and read in one thread: the connection waits in the backlog and its frame in the
        // socket's buffer until next() is called.
        fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_un addr {};
        addr.sun_family = AF_UNIX;
        std::strcpy(addr.sun_path, ZELK_SYSLOG_SOCKET);
        // bind() fails on a path that exists, and the destructor closes the socket without
        // removing its path, so a leftover has to go first.
        unlink(ZELK_SYSLOG_SOCKET);
        ylib_testing::makeDir("/var/run");
        if (bind(fd_, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 ||
            listen(fd_, 8) != 0)
            throw ylib_testing::FixtureError("cannot listen at " ZELK_SYSLOG_SOCKET);
    }
    ~Listener() { close(fd_); }

    // The next connection's bytes up to its end; nullopt when none is waiting.
    std::optional<std::string> next()
    {
        // The accepted connection does block, and reading goes on until the sender closes its end.
        // A sender that kept its connection open would hang the test here.
        const int c = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (c < 0)
            return std::nullopt;
        std::string got;
        char buf[4096];
        for (ssize_t n; (n = read(c, buf, sizeof buf)) > 0;)
            got.append(buf, static_cast<size_t>(n));
        close(c);
        return got;
    }

private:
    int fd_ = -1;
};

// A frame has a fixed size, with zero bytes filling it up behind the text, so comparing with this
// also checks the padding and the length.
std::string frameOf(const std::string &line)
{
    std::string f = line;
    f.resize(ZELK_SYSLOG_FRAME_SIZE, '\0');
    return f;
}

class LogSyslog : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("TZ", "UTC", 1);
        tzset();
        ylib_testing::skipPauses();
        // The section 11800000 is present but empty, so an event of that section has no text to
        // send.
        writeFile(std::string(ZELK_LOG_TEXTS_DIR) + "enu/events",
                  "[12A00000]\n12A00003=Address @1 blocked\n[11800000]\n");
        writeFile(ZELK_SYSLOG_CONF, "server_enable=\"yes\"\n");
        writeFile(ZELK_LOG_CONF, "");
    }
};

TEST_F(LogSyslog, FrameOfTheExampleEvent)
{
    char when[64];
    ASSERT_EQ(ZELKLogSyslogTimeGet(1304514123, when, sizeof when), 0);
    EXPECT_STREQ(when, "2011-05-04T13:02:03");
    char tag[32];
    ASSERT_EQ(ZELKLogSyslogTagGet(3, tag, sizeof tag), 0);
    // The number in front of the frame is 8 times the first field plus the severity: a warning has
    // severity 4, so 1 * 8 + 4 gives "<12>".
    const ZELKSYSLOGMSG msg = {1, ZELKLogSyslogSeverityGet(ZELK_LOG_WARN), when, tag, "abc"};
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    ASSERT_EQ(ZELKLogSyslogSocketWrite(pair[0], &msg), 0);
    // Twice the size of a frame, so that surplus bytes would be seen. The writing end is closed
    // before reading, as the loop ends only when the stream does.
    std::string got(2048, '\0');
    close(pair[0]);
    size_t have = 0;
    for (ssize_t n; (n = read(pair[1], got.data() + have, got.size() - have)) > 0;)
        have += static_cast<size_t>(n);
    got.resize(have);
    close(pair[1]);
    EXPECT_EQ(got, frameOf("<12>2011-05-04T13:02:03 Connection abc"));

    const ZELKSYSLOGMSG noText = {1, 6, when, tag, nullptr};
    // Cleared so that the code found afterwards was set by this call. The descriptor is closed by
    // now, so a bad-parameter error shows that the message is examined before anything is written.
    YLIBCErrorSetCode(0);
    EXPECT_EQ(ZELKLogSyslogSocketWrite(pair[0], &noText), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_BAD_PARAM);
    EXPECT_EQ(ZELKLogSyslogSocketWrite(pair[0], nullptr), -1);
    EXPECT_EQ(ZELKLogSyslogSend(1, 1, nullptr), -1);

    struct Row {
        int level, severity;
    };
    // The severities fall as the levels rise: information is 6, warning 4 and error 3. Levels
    // outside 1 to 3 give -1.
    for (const Row r : {Row{1, 6}, Row{2, 4}, Row{3, 3}, Row{0, -1}, Row{7, -1}})
        EXPECT_EQ(ZELKLogSyslogSeverityGet(r.level), r.severity) << r.level;
    // Classes 1 and 2 share a tag. Class 8 has none: the call fails and leaves the buffer
    // untouched, yet events of that class are still forwarded, with an empty tag.
    const char *tags[] = {"System", "System", "Connection", "CurrentConnection",
                          "Backup", "UsbCopy", "NetworkBackup"};
    for (int c = 1; c <= 7; ++c) {
        ASSERT_EQ(ZELKLogSyslogTagGet(c, tag, sizeof tag), 0);
        EXPECT_STREQ(tag, tags[c - 1]);
    }
    std::strcpy(tag, "kept");
    EXPECT_EQ(ZELKLogSyslogTagGet(8, tag, sizeof tag), -1);
    EXPECT_STREQ(tag, "kept");
}

TEST_F(LogSyslog, WrittenEventsAreForwarded)
{
    // The listener has to exist before the first write, because ZELKLogSet1 returns -1 when nobody
    // answers at the socket.
    Listener daemon;
    // The clock may move on between here and the writes, so the frames are accepted with the
    // second before or the second after them.
    const time_t from = time(nullptr);
    ASSERT_EQ(ZELKLogSet1(ZELK_LOG_CLASS_CONN, ZELK_LOG_WARN, 0x12A00003, "10.0.0.1\n<9>x",
                          nullptr, nullptr, nullptr),
              0);
    ASSERT_EQ(ZELKLogSet1(ZELK_LOG_CLASS_SUR, ZELK_LOG_INFO, 0x12A00003, "b", nullptr, nullptr,
                          nullptr),
              0);
    const time_t to = time(nullptr);
    char a[32], b[32];
    ZELKLogSyslogTimeGet(from, a, sizeof a);
    ZELKLogSyslogTimeGet(to, b, sizeof b);
    const std::optional<std::string> first = daemon.next();
    ASSERT_TRUE(first);
    // The argument's newline is a blank in the frame, so it cannot start a
    // line of its own; the record keeps it.
    const std::string tail1 = " Connection Address 10.0.0.1 <9>x blocked";
    EXPECT_TRUE(*first == frameOf("<12>" + std::string(a) + tail1) ||
                *first == frameOf("<12>" + std::string(b) + tail1))
        << first->c_str();
    const std::optional<std::string> second = daemon.next();
    ASSERT_TRUE(second);
    // Two blanks follow the time, one on either side of the empty tag. "<14>" is 1 * 8 + 6, the
    // severity of information.
    EXPECT_TRUE(*second == frameOf("<14>" + std::string(a) + "  Address b blocked") ||
                *second == frameOf("<14>" + std::string(b) + "  Address b blocked"))
        << "class 8 has an empty tag: " << second->c_str();
    EXPECT_EQ(ylib_testing::records(readFile(ZELK_LOG_CONN_FILE)).at(0).record.args[0], "10.0.0.1\n<9>x");

    // 2000 characters are cut at 1023, and still 1024 bytes go.
    ASSERT_EQ(ZELKLogSyslogSend(1, 1, std::string(2000, 'x').c_str()), 0);
    const std::optional<std::string> cut = daemon.next();
    ASSERT_TRUE(cut);
    ASSERT_EQ(cut->size(), 1024u);
    EXPECT_EQ(std::strlen(cut->c_str()), 1023u);
    // The last x sits at byte 1022 and a zero byte at 1023, so the receiver finds the text
    // terminated even when it was cut.
    EXPECT_EQ(cut->substr(cut->size() - 2), std::string("x\0", 2));

    // Only "yes" switches forwarding on.
    for (const char *value : {"YES", "Yes", "yess", "no", "\"\""}) {
        SCOPED_TRACE(value);
        writeFile(ZELK_SYSLOG_CONF, std::string("server_enable=") + value + "\n");
        EXPECT_EQ(BlZELKLogIsRemoteSyslogEnabled(), 0);
        // With forwarding off the write still succeeds, and no connection is made.
        ASSERT_EQ(ZELKLogSet1(1, 1, 0x12A00003, "c", nullptr, nullptr, nullptr), 0);
        EXPECT_FALSE(daemon.next());
    }
    // A missing file also means off.
    unlink(ZELK_SYSLOG_CONF);
    EXPECT_EQ(BlZELKLogIsRemoteSyslogEnabled(), 0);
}

TEST_F(LogSyslog, FailuresAfterTheRecordIsWritten)
{
    ylib_testing::SyslogCapture log;
    // No daemon listening.
    EXPECT_EQ(ZELKLogSet1(ZELK_LOG_CLASS_BKP, ZELK_LOG_ERR, 0x12A00003, "x", nullptr, nullptr,
                          nullptr),
              -1);
    EXPECT_TRUE(ylib_testing::logLineHas(log, {"Error connecting to target server"}));
    EXPECT_TRUE(ylib_testing::logLineHas(log, {"Fail to send syslog to remote server."}));
    // An event without an English text.
    Listener daemon;
    EXPECT_EQ(ZELKLogSet1(ZELK_LOG_CLASS_BKP, ZELK_LOG_ERR, 0x11800999, "y", nullptr, nullptr,
                          nullptr),
              -1);
    EXPECT_TRUE(ylib_testing::logLineHas(log, {"Fail to convert event key."}));
    // The text is looked up before the daemon is contacted, so an event without one opens no
    // connection.
    EXPECT_FALSE(daemon.next());
    // Both records are in the file, in the order of the calls, although both calls failed.
    const std::vector<ylib_testing::Placed> recs = ylib_testing::records(readFile(ZELK_LOG_BKP_FILE));
    ASSERT_EQ(recs.size(), 2u);
    EXPECT_EQ(recs[0].record.args[0], "x");
    EXPECT_EQ(recs[1].record.args[0], "y");
}

} // namespace
