// The system log's writer: a value from outside never starts a line of its
// own, whichever way a module logs it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "core/internal/log.h"
#include "testing/support/root/fixture.h"

namespace {

using namespace ylib_testing;

bool HasControl(const std::string &line)
{
    return std::any_of(line.begin(), line.end(), [](char c) {
        // Where char is signed, the UTF-8 bytes 0xc3 0xa9 are negative; without the cast they
        // would compare below 0x20 and fail the last row.
        return static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
    });
}

TEST(LogWriter, AValueWithLineBreaksAndAPriorityIsOneEscapedLine)
{
    struct Row {
        const char *value;
        const char *shown;
    };
    const Row rows[] = {
        {"a\nb", "a\\nb"},
        {"x\r\n<13>Dec 17 10:00:00 host login: root", "x\\r\\n<13>Dec 17 10:00:00 host login: root"},
        {"t\tab\x1b[2J\x7f", "t\\tab\\x1b[2J\\x7f"},
        {"ends in a newline\n", "ends in a newline\\n"},
        {"caf\xc3\xa9 <13>", "caf\xc3\xa9 <13>"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.shown);
        // A new capture for each row, so that indexes 0 to 2 below mean this row's three messages.
        SyslogCapture log;
        YLOG_ERR("macro=[%s]", row.value);
        // This newline belongs to the format, not the value; it too must not reach the captured
        // line raw, or HasControl fails the row.
        syslog(LOG_ERR, "direct=[%s]\n", row.value);
        // Set right before the call, since %m is expanded from errno; the call must also leave it
        // unchanged.
        errno = ENOENT;
        YLOG_DEBUG("errno=[%s] %m", row.value);
        EXPECT_EQ(errno, ENOENT);
        // Waits for the last message sent, so the two before it should be in when the lines are
        // counted.
        ASSERT_TRUE(log.waitFor("errno=["));
        const std::vector<std::string> lines = log.lines();
        ASSERT_EQ(lines.size(), 3u);
        for (const std::string &line : lines)
            EXPECT_FALSE(HasControl(line)) << line;
        EXPECT_NE(lines[0].find(std::string("macro=[") + row.shown + "]"), std::string::npos)
            << lines[0];
        EXPECT_NE(lines[1].find(std::string("direct=[") + row.shown + "]"), std::string::npos)
            << lines[1];
        EXPECT_NE(lines[2].find(std::string("errno=[") + row.shown + "] No such file or directory"),
                  std::string::npos)
            << lines[2];
    }
    // A line longer than the writer's first buffer comes out whole.
    SyslogCapture log;
    // The newline comes last, so finding it escaped before the bracket shows that the tail was not
    // cut.
    const std::string longValue = std::string(3000, 'v') + "\n";
    YLOG_ERR("long=[%s]", longValue.c_str());
    ASSERT_TRUE(log.waitFor("long=["));
    EXPECT_NE(log.lines()[0].find(std::string(3000, 'v') + "\\n]"), std::string::npos);
}

}  // namespace
