// The device token: digests by the platform's openssl, the derivation rule
// of the push header recomputed independently, and which serial number the
// token is made from.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "testing/support/root/child.h"
#include "testing/support/root/fixture.h"
#include "testing/support/standins/push.h"
#include "zelk_pushservice.h"

namespace {

using namespace ylib_testing;

// True only for exactly 32 lowercase hex digits, so an uppercase digit, a trailing line end or a
// cut digest fails. It checks shape alone, for cases where the value itself is not pinned.
bool isDigestText(const std::string &t)
{
    return t.size() == 32 && t.find_first_not_of("0123456789abcdef") == std::string::npos;
}

TEST(Md5String, DigestsTheExactBytesThroughTheTool)
{
    ylib_testing::installPushTools();
    struct Case {
        const char *text;
        // Size of the output buffer as told to GetMd5String, terminator included: 33 holds a whole
        // digest, while 9 leaves room for eight digits, so "a" yields "0cc175b9".
        int cb;
        const char *digest;
    } cases[] = {
        {"", 33, "d41d8cd98f00b204e9800998ecf8427e"},
        {"The quick brown fox jumps over the lazy dog", 33, "9e107d9d372bb6826bd81d3542a419d6"},
        {"a\n", 33, "60b725f10c9c85c70d97880dfe8191b3"}, // no line end added, none dropped
        {"a", 9, "0cc175b9"},
        {"x; rm -rf / $(id) `id`", 33, nullptr}, // only a digest, never a command
    };
    for (const Case &c : cases) {
        char out[64];
        // The filler keeps the buffer free of zero bytes, so the terminator the comparisons below
        // depend on has to come from GetMd5String; a zeroed buffer would hide a missing one.
        std::memset(out, 'Z', sizeof out);
        ASSERT_EQ(GetMd5String(c.text, out, c.cb), 0) << c.text;
        if (c.digest != nullptr)
            EXPECT_STREQ(out, c.digest) << c.text;
        else
            EXPECT_TRUE(isDigestText(out)) << out;
    }
}

TEST(Md5String, DigestsTextsOfAnyLengthAsOpensslDoes)
{
    ylib_testing::installPushTools();
    // Covers the empty text, 4096 bytes and one more, and a full mebibyte, so input that does not
    // fit in one block of that size is digested too.
    for (const std::size_t size : {std::size_t{0}, std::size_t{4096}, std::size_t{4097}, std::size_t{1} << 20}) {
        std::string text(size, '\0');
        // Steps through the alphabet by seven (a, h, o, v, c, ...), repeating after 26 characters.
        // No zero byte occurs, so c_str() below carries the full length.
        for (std::size_t i = 0; i < size; ++i)
            text[i] = static_cast<char>('a' + i * 7 % 26);
        // With -r openssl prints the digest first and the input name after it, which is why the
        // first 32 characters are the expected value.
        const auto want = ylib_testing::run({"/usr/bin/openssl", "md5", "-r"}, text);
        ASSERT_EQ(want.status, 0) << want.err;
        char out[33] = {};
        ASSERT_EQ(GetMd5String(text.c_str(), out, sizeof out), 0) << size;
        EXPECT_EQ(std::string(out), want.out.substr(0, 32)) << size;
    }
}

TEST(Md5String, FailsWithoutTheToolOrText)
{
    // The push tools are deliberately not installed here, as the pipe failure below depends on
    // that. Every call returns -1, so the log lines are what tell the causes apart.
    SyslogCapture log;
    char out[33] = {};
    EXPECT_EQ(GetMd5String(nullptr, out, sizeof out), -1);
    EXPECT_TRUE(log.waitFor("Invalid input."));
    EXPECT_EQ(GetMd5String("abc", out, sizeof out), -1) << "no tool installed";
    EXPECT_TRUE(log.waitFor("Failed to pipe /usr/zelk/bin/openssl"));
    EXPECT_EQ(ZELKBxtokenGenerateToken("1130LWN000", out, sizeof out), -1);
    EXPECT_TRUE(log.waitFor("Failed to get md5 string from \"1130LWN000\"."));
    EXPECT_EQ(ZELKBxtokenGenerateToken(nullptr, out, sizeof out), -1);
    EXPECT_TRUE(log.waitFor("Parameter error"));
}

TEST(BxToken, FollowsTheWrittenRuleForEverySerial)
{
    ylib_testing::installPushTools();
    // The empty serial is a valid input at this level and gets a token; only a null one is
    // refused.
    for (const char *serial : {"1130LWN000", "A", "", "custom serial with blanks 0123"}) {
        char token[ZELK_BXTOKEN_SIZE] = {};
        ASSERT_EQ(ZELKBxtokenGenerateToken(serial, token, sizeof token), 0) << serial;
        EXPECT_TRUE(isDigestText(token)) << token;
        EXPECT_EQ(token, ylib_testing::expectedToken(serial)) << serial;
    }
}

TEST(BxToken, SameTokenInAnotherProcess)
{
    ylib_testing::installPushTools();
    KernelEntries kernel(std::map<std::string, std::string>{{"zelk_serial", "1130LWN000\n"}});
    char serial[ZELK_BXTOKEN_SERIAL_SIZE] = {}, token[ZELK_BXTOKEN_SIZE] = {};
    ASSERT_EQ(ZELKBxtokenGetToken(serial, sizeof serial, token, sizeof token), 0);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // The pipe must exist before the child starts so that it inherits both ends. The child writes
    // its token before looking at rc, so the parent gets a full block even when the call failed;
    // exit code 1 means that failure, 2 a short write.
    ylib_testing::Child other_process([&fds] {
        char s[ZELK_BXTOKEN_SERIAL_SIZE] = {}, t[ZELK_BXTOKEN_SIZE] = {};
        const int rc = ZELKBxtokenGetToken(s, sizeof s, t, sizeof t);
        if (write(fds[1], t, sizeof t) != static_cast<ssize_t>(sizeof t))
            return 2;
        return rc == 0 ? 0 : 1;
    });
    // Closed only once the child has its own copy. Were it left open, the read below would block
    // forever if the child died without writing, instead of seeing end of file.
    close(fds[1]);
    char other[ZELK_BXTOKEN_SIZE] = {};
    EXPECT_EQ(read(fds[0], other, sizeof other), static_cast<ssize_t>(sizeof other));
    close(fds[0]);
    EXPECT_EQ(other_process.wait(), 0);
    EXPECT_STREQ(other, token);
    EXPECT_STREQ(serial, "1130LWN000");
}

TEST(BxToken, CustomSerialFirstEmptyOneSkippedLongOneCutForTheCallerOnly)
{
    ylib_testing::installPushTools();
    const std::string longSerial = "CUSTOM-SERIAL-0123456789ABCDE"; // 29 characters
    struct Case {
        const char *name;
        std::map<std::string, std::string> kernel;
        // Serial the token must be derived from. It differs from serialBack only for the long
        // custom one: all 29 characters go into the token, while the caller gets back the first
        // 15, "CUSTOM-SERIAL-0".
        std::string tokenOf;
        std::string serialBack;
    } cases[] = {
        {"custom wins", {{"zelk_serial", "1130LWN000\n"}, {"zelk_custom_serial", "MYBOX7\n"}}, "MYBOX7", "MYBOX7"},
        {"empty custom", {{"zelk_serial", "1130LWN000\n"}, {"zelk_custom_serial", "\n"}}, "1130LWN000",
         "1130LWN000"},
        {"no custom", {{"zelk_serial", "1130LWN000\n"}}, "1130LWN000", "1130LWN000"},
        {"long custom", {{"zelk_serial", "1130LWN000\n"}, {"zelk_custom_serial", longSerial + "\n"}}, longSerial,
         longSerial.substr(0, 15)},
    };
    for (const Case &c : cases) {
        KernelEntries kernel(c.kernel);
        char serial[ZELK_BXTOKEN_SERIAL_SIZE];
        // Shows that a serial, even a cut one, comes back terminated.
        std::memset(serial, 'Z', sizeof serial);
        char token[ZELK_BXTOKEN_SIZE] = {};
        ASSERT_EQ(ZELKBxtokenGetToken(serial, sizeof serial, token, sizeof token), 0) << c.name;
        EXPECT_EQ(serial, c.serialBack) << c.name;
        EXPECT_EQ(token, ylib_testing::expectedToken(c.tokenOf)) << c.name;
    }
}

TEST(BxToken, NoSerialNumberAtAllFails)
{
    // With the tools in place, the missing serial is the only reason left for the call to fail.
    ylib_testing::installPushTools();
    SyslogCapture log;
    char serial[16] = {}, token[33] = {};
    // A kernel without the appliance's entries.
    KernelEntries kernel(std::map<std::string, std::string>{});
    EXPECT_EQ(ZELKBxtokenGetToken(serial, sizeof serial, token, sizeof token), -1);
    EXPECT_TRUE(log.waitFor("Failed to get serial number from flash."));
}

} // namespace
