// Exporting class logs as text lines with the event texts of a language, and
// shortening a log whose limit was lowered, also while others write it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "testing/support/compare/byte_compare.h"
#include "testing/support/compare/event_log.h"
#include "testing/support/compare/log_lines.h"
#include "testing/support/root/child.h"
#include "testing/support/root/fixture.h"
#include "testing/support/standins/standin_devices.h"
#include "zelk_log.h"

namespace {

using namespace ylib_testing;

// The tests reach this file in two ways: by class, through ZELK_LOG_CLASS_CONN in ZELKLogGet1 and
// ZELKLogChangeSize, and by path, in ZELKLogFileExport and ZELKLogTrim. Rings are written here
// directly, so no event has to be logged first.
const char kLog[] = "/var/log/zelkconn.log";
const char kExportFile[] = "/tmp/export.txt";
const uint32_t kTime = 1304514123; // 2011/05/04 13:02:03 UTC

// An id is looked up under a section named after it with its low digits zeroed: 0x11800602 is
// sought in [11800000]. Levels use the same table, so level 2 is key 11000002. The empty 11800005
// is there on purpose, for an event whose text is empty.
const char kTexts[] = "[11000000]\n"
                      "11000001=Information\n"
                      "11000002=Warning\n"
                      "11000003=Error\n"
                      "[11800000]\n"
                      "11800602=Group @1 renamed to @2.\n"
                      "11800001=a @1 b @2\n"
                      "11800002=@1 and @1\n"
                      "11800003=@1/@2\n"
                      "11800004=[@1]\n"
                      "11800006=@@1@2\n"
                      "11800007=@2 then @1\n"
                      "11800005=\n"
                      "[12A00000]\n"
                      "12A00003=Event @1 @2 @3 @4\n";

// Callers pass at most four arguments; those not given keep the Record's default. With source
// "src" and user "SYSTEM" the encoded size is 24 + 3 + 6 = 33 bytes plus the argument bytes, so
// one letter gives a record of 34 bytes.
ylib_testing::Record rec(uint32_t id, uint16_t level, std::vector<std::string> args,
                 uint32_t t = kTime)
{
    ylib_testing::Record r;
    r.level = level;
    r.time = t;
    r.source = "src";
    r.user = "SYSTEM";
    r.eventId = id;
    for (size_t i = 0; i < args.size(); ++i)
        r.args[i] = args[i];
    return r;
}

// One unwrapped ring of these records from 16.
ylib_testing::RingImage ringOf(const std::vector<ylib_testing::Record> &records)
{
    // Start and end both at 16 describe a ring without records. Two records of 34 bytes then go to
    // 16 and 50, and the end offset becomes 84.
    ylib_testing::RingImage ring(16, 16);
    uint32_t at = 16;
    for (const ylib_testing::Record &r : records) {
        const std::string bytes = ylib_testing::encode(r);
        ring.put(at, bytes);
        at += static_cast<uint32_t>(bytes.size());
    }
    // The end offset is known after the last record is placed, so the header is set again here. No
    // marker is written, since nothing wraps.
    return ring.header(16, at);
}

// The expected export line of a record made by rec(). The time is spelled out as a constant, so
// this fits only records that carry kTime, and only while the zone is UTC.
std::string line(int level, const char *levelText, const std::string &text)
{
    return std::to_string(level) + "\t" + levelText + "\t2011/05/04 13:02:03\tsrc\tSYSTEM\t" +
           text + "\n";
}

class LogExport : public ::testing::Test {
protected:
    void SetUp() override
    {
        // localtime_r need not look at TZ by itself, so tzset() has to follow the change. The
        // constant time in line() depends on this zone.
        setenv("TZ", "UTC", 1);
        tzset();
        ylib_testing::skipPauses();
        writeFile(std::string(ZELK_LOG_TEXTS_DIR) + "enu/events", kTexts);
        // Freed after the file is written, so that the next lookup reads kTexts and not what an
        // earlier test in the same process left cached.
        ZELKLogEventTextCacheFree();
    }
};

// Arguments are filled in from the first to the fourth, and each replaces the first match of its
// placeholder in the text as it stands by then, with earlier arguments already in it. The rows pin
// down what follows from that order.
TEST_F(LogExport, EventTextsFillTheirPlaceholdersOnce)
{
    struct Row {
        const char *what;
        uint32_t id;
        std::vector<std::string> args;
        std::string text;
    };
    // Two rows traced: "@1/@2" with "p@2q" becomes "p@2q/@2", and "Z" then takes the first @2,
    // giving "pZq/@2". "@@1@2" with "2" becomes "@2@2", and "Q" gives "Q@2". An empty argument
    // replaces nothing, which is why its placeholder stays readable.
    const Row rows[] = {
        {"an empty second argument keeps @2", 0x11800001, {"x", ""}, "a x b @2"},
        {"an argument of one space", 0x11800001, {"x", " "}, "a x b  "},
        {"only the first @1", 0x11800002, {"y"}, "y and @1"},
        {"an argument holding @2 takes the second", 0x11800003, {"p@2q", "Z"}, "pZq/@2"},
        {"an argument that completes @2 takes the second", 0x11800006, {"2", "Q"}, "Q@2"},
        {"placeholders out of order", 0x11800007, {"a", "b"}, "b then a"},
        {"an argument with an @ that completes nothing", 0x11800003, {"a@", "b@c"}, "a@/b@c"},
        {"newline and tab become blanks", 0x11800004, {"a\nb\tc\rd"}, "[a b c d]"},
        {"all four", 0x12A00003, {"1", "2", "3", "4"}, "Event 1 2 3 4"},
    };
    // The records and the expected text grow side by side and in the same order, because the
    // export is compared as one string.
    std::vector<ylib_testing::Record> records;
    std::string want;
    for (const Row &r : rows) {
        records.push_back(rec(r.id, 2, r.args));
        want += line(2, "Warning", r.text);
    }
    // Level 7 has no text; an event without one is left out, and so is an
    // event whose text is empty.
    records.push_back(rec(0x11800602, 7, {"g", "h"}));
    want += line(7, "Unknown", "Group g renamed to h.");
    // These three add nothing to the expected text: the first has a section but no key, the second
    // a key with an empty text, the third no section at all.
    records.push_back(rec(0x11800777, 1, {"gone"}));
    records.push_back(rec(0x11800005, 1, {"empty"}));
    records.push_back(rec(0x19900001, 1, {"no section"}));
    writeFile(kLog, ringOf(records).bytes(), 0600);
    writeFile(kExportFile, std::string(5000, 'z')); // a longer file is emptied first

    // Made before the export, so that the messages logged during it are caught.
    ylib_testing::SyslogCapture log;
    // A null language is accepted here and read as "enu", as the path in the last check shows.
    // ZELKLogEventTextGet, in contrast, returns null for a null language.
    ASSERT_EQ(ZELKLogGet1(ZELK_LOG_CLASS_CONN, kExportFile, nullptr), 0);
    const std::string got = readFile(kExportFile);
    EXPECT_EQ(got, want);
    // Six columns mean five tabs. A tab or newline let through from an argument would shift the
    // columns or break the line in two, so this counts them apart from the comparison above.
    std::istringstream lines(got);
    for (std::string one; std::getline(lines, one);)
        EXPECT_EQ(std::count(one.begin(), one.end(), '\t'), 5) << one;
    EXPECT_TRUE(ylib_testing::logLineHas(log, {"Can not get the log szEvent id = 11800777",
                                               "szArg1 = [gone]", "szSource = src"}));
    // The section name is derived from the id: 0x19900001 is sought in 19900000.
    EXPECT_TRUE(log.waitFor("section 19900000 not found in /usr/zelk/zelksdk/texts/enu/events"));
}

// The export keeps the local day of the last record to spell the times of
// the next: across midnights, summer-time changes and times that go back,
// each still reads as the zone rules give it.
TEST_F(LogExport, TimesAreLocalAcrossMidnightsAndSummerTimeChanges)
{
    setenv("TZ", "America/New_York", 1);
    tzset();
    // 07:00 UTC on 10 March 2024, the first second of summer time in New York. If the zone's data
    // is not installed, the C library falls back to UTC and tm_isdst is 0; the test must stop
    // then, because comparing UTC with UTC would prove nothing about the changes.
    const time_t summer = 1710054000;
    struct tm check {};
    ASSERT_TRUE(localtime_r(&summer, &check) != nullptr && check.tm_isdst == 1)
        << "the zone's rules are there";
    // Days here are not all 86400 seconds long. The spring day runs from 1710046800 to 1710129600,
    // which is 23 hours. The autumn day has 25, so 1730692800, 86400 seconds after its midnight,
    // still reads 23:00:00 on 3 November. Adding seconds to a kept midnight would go wrong on
    // both. 0x80000000 does not fit a signed 32-bit time and must be taken as unsigned.
    const uint32_t times[] = {
        1710046799, 1710046800,             // the midnight before the spring change
        1710053999, 1710054000, 1710057600, // 01:59:59 EST, then 03:00:00 EDT
        1710129600, 1710215999,             // the next day whole
        1710046810,                         // back to the day of the change
        1730606400, 1730611800, 1730615400, // the autumn change: 01:30 twice
        1730692800, 1730692800, 0x80000000u, // the next midnight, the same second, past 2038
    };
    std::vector<ylib_testing::Record> records;
    for (uint32_t t : times)
        records.push_back(rec(0x11800004, 1, {"x"}, t));
    writeFile(kLog, ringOf(records).bytes(), 0600);
    ASSERT_EQ(ZELKLogFileExport(kLog, kExportFile, "enu"), 0);
    std::istringstream lines(readFile(kExportFile));
    // The lines are matched to the times by position, so a missing line stops the test rather than
    // shifting the later comparisons.
    for (uint32_t t : times) {
        std::string one;
        ASSERT_TRUE(std::getline(lines, one)) << t;
        const time_t at = static_cast<time_t>(t);
        struct tm tm {};
        // The expected time is worked out afresh for each record by the C library, without the
        // kept day of the export. Should localtime_r fail, the expected column is empty.
        char want[64] = "";
        if (localtime_r(&at, &tm) != nullptr)
            std::strftime(want, sizeof want, "%Y/%m/%d %H:%M:%S", &tm);
        std::istringstream fields(one);
        // Only the third column matters here, but the two before it have to be read to get to it.
        std::string level, levelText, time;
        std::getline(fields, level, '\t');
        std::getline(fields, levelText, '\t');
        std::getline(fields, time, '\t');
        EXPECT_EQ(time, want) << t;
    }
    // The environment outlives the test, so the zone goes back to the one the constant times of
    // line() need.
    setenv("TZ", "UTC", 1);
    tzset();
}

TEST_F(LogExport, WrappedLogsComeOutOldestFirstAndDamageCutsTheEnd)
{
    const std::string a = ylib_testing::encode(rec(0x11800004, 1, {"a"}));
    const std::string b = ylib_testing::encode(rec(0x11800004, 1, {"b"}));
    const std::string c = ylib_testing::encode(rec(0x11800004, 1, {"c"}));
    const std::string d = ylib_testing::encode(rec(0x11800004, 1, {"d"}));
    // All four records are of equal length, 34 bytes, so offsets can be given as multiples of n.
    // With that, E is 16 + 68 = 84 and S is 94, and the 10 bytes between them belong to no record.
    const uint32_t n = static_cast<uint32_t>(a.size());
    // c and d from S to the marker, then a and b from 16 to E.
    const uint32_t s = 16 + 2 * n + 10;
    const std::string wrapped = ylib_testing::RingImage(s, 16 + 2 * n)
                                    .put(16, a)
                                    .put(16 + n, b)
                                    .put(s, c)
                                    .put(s + n, d)
                                    .marker(s + 2 * n)
                                    .bytes();
    writeFile(kLog, wrapped, 0600);
    ASSERT_EQ(ZELKLogFileExport(kLog, kExportFile, "enu"), 0);
    EXPECT_EQ(readFile(kExportFile), line(1, "Information", "[c]") + line(1, "Information", "[d]") +
                                  line(1, "Information", "[a]") +
                                  line(1, "Information", "[b]"));
    EXPECT_EQ(readFile(kLog), wrapped) << "nothing to cut";

    // A length of 1 after the second record: what came before is exported
    // and the end offset is cut back behind it for good.
    const std::string damaged = ylib_testing::RingImage(16, 16 + 4 * n)
                                    .put(16, a)
                                    .put(16 + n, b)
                                    .put(16 + 2 * n, std::string("\x01\x00", 2) + c.substr(2))
                                    .put(16 + 3 * n, d)
                                    .bytes();
    writeFile(kLog, damaged, 0600);
    ASSERT_EQ(ZELKLogFileExport(kLog, kExportFile, "enu"), 0);
    EXPECT_EQ(readFile(kExportFile), line(1, "Information", "[a]") + line(1, "Information", "[b]"));
    // The header claimed an end of 16 + 4n = 152 and now says 84. The intact d is lost as well:
    // its place could be found only through the length of the record before it.
    EXPECT_EQ(ylib_testing::endOf(readFile(kLog)), 16 + 2 * n);

    // A log without records gives an empty file and succeeds.
    writeFile(kLog, ylib_testing::RingImage(16, 16).bytes(), 0600);
    EXPECT_EQ(ZELKLogFileExport(kLog, kExportFile, "enu"), 0);
    EXPECT_EQ(readFile(kExportFile), "");
    unlink(kLog);
    // A log that is missing fails, unlike one that is merely empty. The same goes for a class that
    // has no log file.
    EXPECT_EQ(ZELKLogFileExport(kLog, kExportFile, "enu"), -1);
    EXPECT_EQ(ZELKLogGet1(ZELK_LOG_CLASS_CURCONN, kExportFile, "enu"), -1);

    // The output is never reached through a link.
    writeFile(kLog, ylib_testing::RingImage(16, 16).bytes(), 0600);
    // The name must be free first, since symlink() does not replace an existing file. The target
    // does not exist either, so its absence afterwards shows that the export created nothing
    // through the link.
    unlink(kExportFile);
    ASSERT_EQ(symlink("/etc/planted", kExportFile), 0);
    EXPECT_EQ(ZELKLogFileExport(kLog, kExportFile, "enu"), -1);
    EXPECT_NE(access("/etc/planted", F_OK), 0);
}

TEST_F(LogExport, LanguagesAndTheTextCache)
{
    // This file has no 11000002, so level 2 in German must come out as "Unknown" and not fall back
    // to the English "Warning".
    writeFile(std::string(ZELK_LOG_TEXTS_DIR) + "ger/events",
              "[11000000]\n11000003=Fehler\n[11800000]\n11800602=Gruppe @1 heisst nun @2.\n");
    // The text returned is allocated for the caller, who has to free() it.
    char *en = ZELKLogEventTextGet(0x11800602, "enu", "a", "b", "", "");
    ASSERT_NE(en, nullptr);
    EXPECT_STREQ(en, "Group a renamed to b.");
    free(en);
    // The cache filled for English does not answer German.
    char *de = ZELKLogEventTextGet(0x11800602, "ger", "a", "b", "", "");
    ASSERT_NE(de, nullptr);
    EXPECT_STREQ(de, "Gruppe a heisst nun b.");
    free(de);
    EXPECT_STREQ(ZELKLogLevelText(3, "ger"), "Fehler");
    EXPECT_STREQ(ZELKLogLevelText(0x102, "enu"), "Warning") << "the low byte of the level";
    EXPECT_STREQ(ZELKLogLevelText(2, "ger"), "Unknown");

    // Texts are put where two of the bad codes would lead, so that a refusal there comes from the
    // check of the code itself and not from a file that is missing. 97 characters is one more than
    // the longest valid code.
    writeFile(std::string(ZELK_LOG_TEXTS_DIR) + "x/../enu2/events", kTexts);
    const std::string longCode(97, 'e');
    writeFile(std::string(ZELK_LOG_TEXTS_DIR) + longCode + "/events", kTexts);
    for (const std::string &bad : {std::string("../enu"), std::string("x/../enu2"), longCode,
                                   std::string(""), std::string("en u")}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(ZELKLogEventTextGet(0x11800602, bad.c_str(), "a", "b", "", ""), nullptr);
        EXPECT_STREQ(ZELKLogLevelText(1, bad.c_str()), "Unknown");
    }
    EXPECT_EQ(ZELKLogEventTextGet(0x11800602, nullptr, "a", "b", "", ""), nullptr);
    char *ok = ZELKLogEventTextGet(0x11800602, std::string(96, 'e').c_str(), "", "", "", "");
    EXPECT_EQ(ok, nullptr) << "96 characters are a valid code without a file";
    EXPECT_STREQ(ZELKLogTimeStr(kTime), "2011/05/04 13:02:03");
}

// ZELKLogChangeSize drops whole records, oldest first, until the bytes dropped cover what the file
// is over its limit, then writes the rest as an unwrapped ring from 16. Each row gives the file
// before, the excess and the exact file after.
TEST_F(LogExport, LoweredLimitsDropTheOldestAndRewriteFrom16)
{
    const std::string r1 = ylib_testing::encode(rec(0x11800004, 1, {std::string(90, '1')}));
    const std::string r2 = ylib_testing::encode(rec(0x11800004, 1, {"2"}));
    // 33 bytes are the fixed part, "src" and "SYSTEM", so the filler brings the record to exactly
    // 300 bytes.
    const std::string big = ylib_testing::encode(rec(0x11800004, 1, {std::string(300 - 33, '3')}));
    ASSERT_EQ(big.size(), 300u);
    const std::string r4 = ylib_testing::encode(rec(0x11800004, 1, {"4"}));
    const std::string r5 = ylib_testing::encode(rec(0x11800004, 1, {"5"}));
    const uint32_t n1 = static_cast<uint32_t>(r1.size()), n2 = static_cast<uint32_t>(r2.size());
    const uint32_t nb = static_cast<uint32_t>(big.size()), n4 = static_cast<uint32_t>(r4.size());
    const uint32_t n5 = static_cast<uint32_t>(r5.size());
    struct Row {
        const char *what;
        std::string before;
        int64_t excess;
        std::string after;
    };
    // With sizes 123, 34, 300, 34 and 34, s is 16 + 34 + 34 + 7 = 91, and the marker lies at 91 +
    // 457 = 548.
    const uint32_t s = 16 + n4 + n5 + 7; // wrapped: r1 r2 big from s, then r4 r5 from 16
    // First row: r1 has 123 bytes and covers the 100 alone. Second: r1, r2 and big free 457 bytes,
    // one short of 458, so r4 behind the marker goes too; the marker's own bytes do not count as
    // freed. Third: the excess equals r1 exactly, which is enough, and the rest is joined in ring
    // order.
    const Row rows[] = {
        {"100 bytes over: the first record goes, the 300-byte one stays",
         ringOf({rec(0x11800004, 1, {std::string(90, '1')}), rec(0x11800004, 1, {"2"}),
                 rec(0x11800004, 1, {std::string(300 - 33, '3')}), rec(0x11800004, 1, {"4"})})
             .bytes(),
         100,
         ylib_testing::RingImage(16, 16 + n2 + nb + n4).put(16, r2).put(16 + n2, big).put(16 + n2 + nb, r4)
             .bytes()},
        {"a wrapped log drops up to its marker and goes on at 16",
         ylib_testing::RingImage(s, 16 + n4 + n5)
             .put(16, r4)
             .put(16 + n4, r5)
             .put(s, r1)
             .put(s + n1, r2)
             .put(s + n1 + n2, big)
             .marker(s + n1 + n2 + nb)
             .bytes(),
         n1 + n2 + nb + 1,
         ylib_testing::RingImage(16, 16 + n5).put(16, r5).bytes()},
        {"a wrapped log keeps its order when the marker is not reached",
         ylib_testing::RingImage(s, 16 + n4 + n5)
             .put(16, r4)
             .put(16 + n4, r5)
             .put(s, r1)
             .put(s + n1, r2)
             .put(s + n1 + n2, big)
             .marker(s + n1 + n2 + nb)
             .bytes(),
         n1,
         ylib_testing::RingImage(16, 16 + n2 + nb + n4 + n5)
             .put(16, r2)
             .put(16 + n2, big)
             .put(16 + n2 + nb, r4)
             .put(16 + n2 + nb + n4, r5)
             .bytes()},
    };
    // A known mask, looked up again at the end of the test.
    umask(022);
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        // Written as 0644 so that the 0600 found afterwards can only come from the rewrite.
        writeFile(kLog, r.before, 0644);
        // ZELKLogChangeSize takes the new limit, while ZELKLogTrim takes the number of bytes to
        // get rid of. The rows give the excess, so it is turned into a limit here.
        const int64_t limit = static_cast<int64_t>(r.before.size()) - r.excess;
        ASSERT_EQ(ZELKLogChangeSize(limit, ZELK_LOG_CLASS_CONN), 0);
        EXPECT_EQ(ylib_testing::firstDifference(readFile(kLog), r.after), "");
        struct stat st {};
        ASSERT_EQ(stat(kLog, &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600u);
    }
    // Nothing over the limit, no file, no class: nothing to do.
    const std::string kept = readFile(kLog);
    // A size equal to the limit is not over it. A log that is not there and a class without a log
    // count as done for ZELKLogChangeSize, but ZELKLogTrim fails on a missing path.
    EXPECT_EQ(ZELKLogChangeSize(static_cast<int64_t>(kept.size()), ZELK_LOG_CLASS_CONN), 0);
    EXPECT_EQ(readFile(kLog), kept);
    EXPECT_EQ(ZELKLogChangeSize(10, ZELK_LOG_CLASS_SUR), 0);
    EXPECT_EQ(ZELKLogChangeSize(10, ZELK_LOG_CLASS_CURCONN), 0);
    EXPECT_EQ(ZELKLogTrim(10, "/var/log/none.log"), -1);
    // The mask is read from /proc because umask() can report it only by changing it.
    EXPECT_EQ(std::string(readFile("/proc/self/status")).find("Umask:\t0022") != std::string::npos,
              true)
        << "the mask is left alone";
}

// A wrapped log of about 2.5 MiB, its records of many sizes (one of 60 000
// bytes) falling across every 1 MiB boundary, and its second part read
// after a jump back to 16: the export prints every record once in ring
// order, and a trim keeps every record it does not drop, byte for byte.
TEST_F(LogExport, LogsOfManyBlocksComeOutWholeAndInOrder)
{
    std::vector<std::string> older, newer;
    std::string wantLines;
    uint32_t olderBytes = 0, newerBytes = 0;
    // 5 << 19 is 2621440 bytes, or 2.5 MiB. The first 900 records form the older part, with the
    // large one at 700 among them.
    for (int i = 0; olderBytes + newerBytes < (5u << 19); ++i) {
        // Lengths run from 1 to 1800 in a scattered order, so block boundaries fall at varying
        // places inside records. The number at the front of the argument makes each record unique,
        // so one that is repeated, lost or swapped shows up.
        const std::size_t len = i == 700 ? 60000 : 1 + static_cast<std::size_t>(i) * 397 % 1800;
        const std::string arg = std::to_string(i) + std::string(len, static_cast<char>('a' + i % 26));
        const std::string bytes = ylib_testing::encode(rec(0x11800004, 1, {arg}));
        (i < 900 ? older : newer).push_back(bytes);
        (i < 900 ? olderBytes : newerBytes) += static_cast<uint32_t>(bytes.size());
        wantLines += line(1, "Information", "[" + arg + "]");
    }
    // The newer part ends exactly at the end offset given to the header, and 333 unused bytes
    // separate it from the older one.
    const uint32_t s = 16 + newerBytes + 333;
    ylib_testing::RingImage ring(s, 16 + newerBytes);
    uint32_t at = s;
    for (const std::string &r : older)
        ring.put(at, r), at += static_cast<uint32_t>(r.size());
    ring.marker(at);
    at = 16;
    for (const std::string &r : newer)
        ring.put(at, r), at += static_cast<uint32_t>(r.size());
    writeFile(kLog, ring.bytes(), 0600);
    // Guards the setup: the log must span more than two blocks for the test to mean anything.
    ASSERT_GT(ring.bytes().size(), 2u << 20);

    ASSERT_EQ(ZELKLogFileExport(kLog, kExportFile, "enu"), 0);
    EXPECT_EQ(ylib_testing::firstDifference(readFile(kExportFile), wantLines), "");
    EXPECT_EQ(readFile(kLog), ring.bytes()) << "nothing to cut";

    // One byte more than the older part: the marker is passed and the
    // first newer record goes too.
    ASSERT_EQ(ZELKLogTrim(olderBytes + 1, kLog), 0);
    std::string kept;
    // Starts at 1 because newer[0] is the extra record dropped for the one byte over.
    for (std::size_t i = 1; i < newer.size(); ++i)
        kept += newer[i];
    std::string want = ylib_testing::RingImage(16, static_cast<uint32_t>(16 + kept.size())).bytes();
    // Only the 16 header bytes are wanted here; the kept records are appended behind them
    // unchanged.
    want.resize(16);
    EXPECT_EQ(ylib_testing::firstDifference(readFile(kLog), want + kept), "");
}

// Writers each write numbered records while another process drops one
// oldest record at a time: every record written and not dropped is there,
// whole, in each writer's order.
TEST_F(LogExport, WritersAndATrimShareOneFile)
{
    // A million bytes is far more than these 180 short records need, so the writers never have to
    // drop a record themselves and whatever is missing was dropped by the trims.
    writeFile(ZELK_LOG_CONF, "connlogfilesize_MAX=\"1000000\"\n");
    constexpr int kWriters = 3;
    constexpr int kEach = 60;
    // One less than a writer's records. Even if all 59 drops hit the same writer, its 60th record
    // remains, which the checks on the last record rely on.
    constexpr int kTrims = kEach - 1;
    std::vector<ylib_testing::Child> children;
    for (int w = 0; w < kWriters; ++w)
        children.emplace_back([w] {
            for (int i = 1; i <= kEach; ++i) {
                const std::string who = std::to_string(w), seq = std::to_string(i);
                // A write refused after all its lock tries wrote nothing and
                // is made again.
                int tries = 0;
                while (ZELKLogSet1(ZELK_LOG_CLASS_CONN, 1, 0x12A00003, who.c_str(), seq.c_str(),
                                   std::string(40, 'p').c_str(), nullptr) != 0)
                    if (++tries > 1000)
                        return 1;
            }
            return 0;
        });
    children.emplace_back([] {
        int done = 0;
        // The file does not exist until the first write, and a trim of a missing file fails, so
        // such tries are not counted. Asking for 1 byte drops one whole record.
        for (int tries = 0; done < kTrims && tries < 100000; ++tries) {
            if (access(kLog, F_OK) == 0 && ZELKLogTrim(1, kLog) == 0)
                ++done;
        }
        return done == kTrims ? 0 : 1;
    });
    // The export must wait for all children, or it would read a log that is still changing.
    for (ylib_testing::Child &child : children)
        EXPECT_EQ(child.wait(), 0);
    ASSERT_EQ(ZELKLogFileExport(kLog, kExportFile, "enu"), 0);
    std::map<int, std::vector<int>> seen;
    std::istringstream lines(readFile(kExportFile));
    int count = 0;
    for (std::string one; std::getline(lines, one); ++count) {
        const std::string tail = "\tEvent ";
        const size_t at = one.find(tail);
        ASSERT_NE(at, std::string::npos) << one;
        int w = -1, i = -1;
        char rest[64] = "";
        // The text begins with writer, number and filler. The missing fourth argument leaves "@4"
        // at the end, which is not read, and 63 characters plus the terminator just fit rest.
        ASSERT_EQ(std::sscanf(one.c_str() + at + tail.size(), "%d %d %63s", &w, &i, rest), 3)
            << one;
        EXPECT_EQ(std::string(rest), std::string(40, 'p')) << one;
        seen[w].push_back(i);
    }
    // 180 written less 59 dropped leaves at least 121.
    EXPECT_GE(count, kWriters * kEach - kTrims);
    for (int w = 0; w < kWriters; ++w) {
        SCOPED_TRACE(w);
        const std::vector<int> &got = seen[w];
        ASSERT_FALSE(got.empty());
        // What is left of a writer is the end of its sequence, in order.
        EXPECT_EQ(got.back(), kEach) << "the writer's last record";
        for (size_t k = 1; k < got.size(); ++k)
            EXPECT_EQ(got[k], got[k - 1] + 1);
    }
}

} // namespace
