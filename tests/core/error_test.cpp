/*
 * Exercises the error state and the log file calls declared in ylib_error.h. The state outlives
 * each call, so a test sets it, or makes a call fail, and then reads code, file and line back
 * through the getters. The log tests work on real paths under /tmp, checking both the return value
 * and what is left on disk, and remove old files first so that earlier runs cannot affect the
 * result.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>

#include "ylib_error.h"

namespace {

// Gives an empty string for a missing file as well as an empty one, so existence has to be checked
// separately with stat.
std::string slurp(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

TEST(ErrorState, SetterStoresAllThreeAndReturnsTheCode)
{
    EXPECT_EQ(YLIBCErrorSet(0x0D00, "file_get_key_value.cpp", 42), 0x0D00);
    EXPECT_EQ(YLIBCErrorGetCode(), 0x0D00);
    EXPECT_STREQ(YLIBCErrorGetFile(), "file_get_key_value.cpp");
    EXPECT_EQ(YLIBCErrorGetLine(), 42);

    char shown[64];
    std::snprintf(shown, sizeof shown, "[0x%04X %s:%d]", YLIBCErrorGetCode(), YLIBCErrorGetFile(),
                  YLIBCErrorGetLine());
    EXPECT_STREQ(shown, "[0x0D00 file_get_key_value.cpp:42]");

    // Code 0 clears the code but keeps the given place.
    YLIBCErrorSet(0, "a.cpp", 7);
    EXPECT_EQ(YLIBCErrorGetCode(), 0);
    EXPECT_STREQ(YLIBCErrorGetFile(), "a.cpp");
    EXPECT_EQ(YLIBCErrorGetLine(), 7);

    YLIBCErrorSetCode(0x2000);
    EXPECT_EQ(YLIBCErrorGetCode(), 0x2000);
    EXPECT_EQ(YLIBCErrorGetFile(), nullptr);
    EXPECT_EQ(YLIBCErrorGetLine(), 0);
}

TEST(ErrorLog, AppendsTextAsItStandsAndResetEmpties)
{
    const std::string path = "/tmp/error_log_test.log";
    std::remove(path.c_str());
    // The percent signs must come back unchanged, which shows the text is not used as a format
    // string; each call adds one newline.
    ASSERT_EQ(YLIBCErrorLogSet(path.c_str(), "100% done %s %d"), 0);
    ASSERT_EQ(YLIBCErrorLogSet(path.c_str(), "second"), 0);
    EXPECT_EQ(slurp(path), "100% done %s %d\nsecond\n");

    EXPECT_EQ(YLIBCErrorLogReset(path.c_str()), 0);
    EXPECT_EQ(slurp(path), "");
    std::remove(path.c_str());
}

TEST(ErrorLog, BadArgumentsAndMissingFolders)
{
    // Clears the code first, so the 0x0D00 read below must come from the failed call.
    YLIBCErrorSet(0, nullptr, 0);
    EXPECT_EQ(YLIBCErrorLogSet(nullptr, "x"), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), 0x0D00);
    EXPECT_EQ(YLIBCErrorLogSet("/tmp/x", nullptr), -1);
    EXPECT_EQ(YLIBCErrorLogSet("/no/such/folder/log", "x"), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), 0x0900);

    // Reset never fails for a missing folder, and creates nothing.
    EXPECT_EQ(YLIBCErrorLogReset(nullptr), 0);
    EXPECT_EQ(YLIBCErrorLogReset("/no/such/folder/log"), 0);
    struct stat st;
    EXPECT_NE(stat("/no/such/folder/log", &st), 0);

    // A missing file is created empty.
    std::remove("/tmp/error_log_new.log");
    EXPECT_EQ(YLIBCErrorLogReset("/tmp/error_log_new.log"), 0);
    EXPECT_EQ(stat("/tmp/error_log_new.log", &st), 0);
    EXPECT_EQ(st.st_size, 0);
    std::remove("/tmp/error_log_new.log");
}

// A link planted at the log's path is not followed: what it points to is
// not emptied. A FIFO there does not hold the reset up.
TEST(ErrorLog, ResetNeverEmptiesThroughALinkNorWaitsOnAFifo)
{
    mkdir("/etc/logsrc", 0755);
    {
        std::ofstream("/etc/logsrc/secret") << "root only\n";
    }
    std::remove("/tmp/planted.log");
    ASSERT_EQ(symlink("/etc/logsrc/secret", "/tmp/planted.log"), 0);
    EXPECT_EQ(YLIBCErrorLogReset("/tmp/planted.log"), 0);
    EXPECT_EQ(slurp("/etc/logsrc/secret"), "root only\n");
    std::remove("/tmp/planted.log");
    // Opening a FIFO for writing normally blocks until a reader appears, so a reset that waited
    // would hang here.
    ASSERT_EQ(mkfifo("/tmp/planted.log", 0600), 0);
    EXPECT_EQ(YLIBCErrorLogReset("/tmp/planted.log"), 0);
    std::remove("/tmp/planted.log");
}

// A log the system creates is never writable by others, whatever the
// umask of the program that writes it.
TEST(ErrorLog, NewLogsAreCreated0644WhateverTheUmask)
{
    struct Case {
        const char *name;
        int (*create)(const char *path);
    };
    const Case cases[] = {
        {"append", [](const char *path) { return YLIBCErrorLogSet(path, "line"); }},
        {"reset", [](const char *path) { return YLIBCErrorLogReset(path); }},
    };
    const char *path = "/tmp/error_log_mode.log";
    // With a mask of 022, a file requested as 0666 would also end up 0644 and hide the difference.
    const mode_t old = umask(0);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A mode applies only at creation, so each case needs the file gone.
        std::remove(path);
        EXPECT_EQ(c.create(path), 0);
        struct stat st;
        ASSERT_EQ(stat(path, &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0644u);
    }
    umask(old);
    std::remove(path);
}

} // namespace
