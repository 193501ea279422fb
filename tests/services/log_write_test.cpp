// Writing events into the class logs: the configuration file, the ring file
// byte for byte, the record's texts, the lock and the file modes.
#include <gtest/gtest.h>

#include <chrono>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "testing/support/compare/byte_compare.h"
#include "testing/support/compare/event_log.h"
#include "testing/support/root/child.h"
#include "testing/support/root/fixture.h"
#include "testing/support/standins/standin.h"
#include "testing/support/standins/standin_devices.h"
#include "ylib_error.h"
#include "zelk_log.h"

namespace {

using namespace ylib_testing;

// The exact bytes of the configuration made by the first write, tabs and quotes included. Tests
// compare the whole file with it, so a change of a default path, limit or key order has to be made
// here as well.
const char kDefaultConf[] = "syslogfile\t=\t\"/var/log/zelksys.log\"\n"
                            "syslogfilesize_MAX\t=\t\"65536\"\n"
                            "manlogfile\t=\t\"/var/log/zelkman1.log\"\n"
                            "manlogfilesize_MAX\t=\t\"65536\"\n"
                            "connlogfile\t=\t\"/var/log/zelkconn.log\"\n"
                            "connlogfilesize_MAX\t=\t\"65536\"\n"
                            "bkplogfile\t=\t\"/var/log/zelkbackup.log\"\n"
                            "bkplogfilesize_MAX\t=\t\"65536\"\n"
                            "copylogfile\t=\t\"/var/log/zelkcopy.log\"\n"
                            "copylogfilesize_MAX\t=\t\"65536\"\n"
                            "netbkplogfile\t=\t\"/var/log/zelknetbkp.log\"\n"
                            "netbkplogfilesize_MAX\t=\t\"65536\"\n"
                            "surlogfile\t=\t\"/var/log/zelksur.log\"\n"
                            "surlogfilesize_MAX\t=\t\"65536\"\n";

// Handed to ZELKLogRecordWrite by path, so neither a class nor the configuration plays a part.
const char kRing[] = "/var/log/ring.log";

// A record as this test program writes it (time zero: compared apart).
ylib_testing::Record ours(uint32_t id, std::string a1 = "", std::string a2 = "", std::string a3 = "",
                  std::string a4 = "")
{
    ylib_testing::Record r;
    r.level = ZELK_LOG_WARN;
    // The writer enters the name of the running program as source, and the user comes from
    // USERNAME, which SetUp sets to "tester".
    r.source = program_invocation_short_name;
    r.user = "tester";
    r.eventId = id;
    r.args[0] = std::move(a1);
    r.args[1] = std::move(a2);
    r.args[2] = std::move(a3);
    r.args[3] = std::move(a4);
    return r;
}

// An older record of another program, of exactly len bytes.
std::string older(uint32_t id, size_t len)
{
    ylib_testing::Record r;
    r.level = ZELK_LOG_INFO;
    r.time = 1000 + id;
    r.source = "old";
    r.user = "SYSTEM";
    r.eventId = id;
    // The fixed 24 bytes, "old" and "SYSTEM" make 33, so len must be at least that or the unsigned
    // subtraction wraps. A length of 60 gives 27 letters. The letter follows the id, 1 being 'b',
    // which tells neighbouring records apart.
    r.args[0] = std::string(len - 24 - 3 - 6, 'a' + static_cast<char>(id % 26));
    return ylib_testing::encode(r);
}

class LogWrite : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("USERNAME", "tester", 1);
        ylib_testing::skipPauses();
    }
};

// A new record is appended if it fits within the limit with room left for a marker; otherwise the
// ring wraps to 16 and drops its oldest records until the gap is larger than the record. The rows
// check the whole file after one such write.
TEST_F(LogWrite, RingFilesAfterOneWrite)
{
    const std::string rec = ylib_testing::encode(ours(0x11800602, "new"));
    const uint32_t n = static_cast<uint32_t>(rec.size());
    const uint32_t m = n; // the older records have the new one's length
    const std::string r1 = older(1, m), r2 = older(2, m), r3 = older(3, m);
    // The records lie at 16, 16 + m and 16 + 2m, and the end is at 16 + 3m.
    const ylib_testing::RingImage three =
        ylib_testing::RingImage(16, 16 + 3 * m).put(16, r1).put(16 + m, r2).put(16 + 2 * m, r3);
    // The cut record: 10 bytes left for the arguments; the last one goes
    // first, the second is cut before the character it would split.
    const std::string cut = ylib_testing::encode(ours(0x11800602, "abc", "\xc3\xa9\xc3\xa9\xc3\xa9"));
    struct Row {
        const char *what;
        std::optional<std::string> before;
        int64_t limit;
        std::vector<std::string> args;
        std::string after;
        std::vector<uint32_t> written; // offsets of records with this write's time
    };
    // The gap must be larger than the record, not equal to it: if the record filled it, the end
    // would meet the start, and equal offsets stand for a ring without records. That is why r1
    // alone, with m equal to n, does not make enough room in the second row, and r2 goes too.
    const Row rows[] = {
        {"the first record of a new file lies at 16", std::nullopt, 1000, {"new"},
         ylib_testing::RingImage(16, 16 + n).put(16, rec).bytes(), {16}},
        {"a record that does not fit: marker, oldest dropped until more than n are free",
         three.bytes(), 16 + 3 * m + 2 + n - 1, {"new"},
         ylib_testing::RingImage(three).header(16 + 2 * m, 16 + n).marker(16 + 3 * m).put(16, rec).bytes(),
         {16}},
        {"a record that exactly fills the wrapped gap: one more is dropped first",
         ylib_testing::RingImage(three).header(16 + m, 16).marker(16 + 3 * m).bytes(), 16 + 3 * m + 2,
         {"new"},
         // gap m is not more than n: r2 goes (gap 2m), then the record is written at 16
         ylib_testing::RingImage(three).header(16 + 2 * m, 16 + n).marker(16 + 3 * m).put(16, rec).bytes(),
         {16}},
        {"a file without the header is a new ring", std::string("XXXXXXXXXXXXXXXXXXXX"), 1000,
         {"new"},
         ylib_testing::RingImage::raw("XXXXXXXXXXXXXXXXXXXX").fields(16, 16 + n).put(16, rec).bytes(),
         {16}},
        {"arguments are cut to the limit, last first, at a character boundary", std::nullopt,
         static_cast<int64_t>(16 + 2 + cut.size() - 9 + 10),
         {"abc", "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9", "", "zz"},
         ylib_testing::RingImage(16, 16 + static_cast<uint32_t>(cut.size())).put(16, cut).bytes(), {16}},
        {"an end offset past a lowered limit wraps; the file keeps its size", three.bytes(),
         16 + 2 * m, {"new"},
         ylib_testing::RingImage(three).header(16 + 2 * m, 16 + n).put(16, rec).bytes(), {16}},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        // A row without a file before must not find the one left by the row above it.
        unlink(kRing);
        if (r.before)
            writeFile(kRing, *r.before, 0600);
        const char *a[4] = {"", "", "", ""};
        for (size_t i = 0; i < r.args.size(); ++i)
            a[i] = r.args[i].c_str();
        // The time in the record is taken during the call, so it has to lie between these two
        // readings. It is then cleared, because the expected images carry time zero.
        const uint32_t from = static_cast<uint32_t>(std::time(nullptr));
        ASSERT_EQ(ZELKLogRecordWrite(kRing, r.limit, ZELK_LOG_WARN, 0x11800602, a[0], a[1], a[2],
                                     a[3]),
                  0);
        const uint32_t to = static_cast<uint32_t>(std::time(nullptr));
        std::string got = readFile(kRing);
        std::string why;
        ASSERT_TRUE(ylib_testing::clearTimes(got, r.written, from, to, why)) << why;
        EXPECT_EQ(ylib_testing::firstDifference(got, r.after), "");
        // The file stays within its limit, except where it was larger before; writing does not
        // shorten it.
        EXPECT_LE(got.size(), std::max<size_t>(r.limit, r.before ? r.before->size() : 0));
    }
}

TEST_F(LogWrite, RecordsThatCannotBeWrittenLeaveTheFileAlone)
{
    // Two records of 60 bytes from 16 end at 136.
    const std::string r1 = older(1, 60), r2 = older(2, 60);
    const std::string ring = ylib_testing::RingImage(16, 136).put(16, r1).put(76, r2).bytes();
    writeFile(kRing, ring, 0600);
    // A limit that cannot hold the header, the fixed part, the program's
    // own name and the marker.
    const int64_t tiny =
        16 + 24 + static_cast<int64_t>(std::strlen(program_invocation_short_name)) + 6 + 2 - 1;
    EXPECT_EQ(ZELKLogRecordWrite(kRing, tiny, 1, 1, "", "", "", ""), -1);
    EXPECT_EQ(ZELKLogRecordWrite(kRing, -5, 1, 1, "", "", "", ""), -1);
    EXPECT_EQ(readFile(kRing), ring);
    // A limit setting that is no number is no reason to empty the log first.
    writeFile(ZELK_LOG_CONF, "connlogfilesize_MAX=\"junk\"\n");
    writeFile(ZELK_LOG_CONN_FILE, ring, 0600);
    EXPECT_EQ(ZELKLogSet1(ZELK_LOG_CLASS_CONN, 1, 1, "x", nullptr, nullptr, nullptr), -1);
    EXPECT_EQ(readFile(ZELK_LOG_CONN_FILE), ring);

    // Another process holds the file's lock throughout: after the ten
    // seconds the tries were given nothing is written.
    Holder holder([] { return flock(open(kRing, O_RDONLY), LOCK_EX) == 0; });
    // The lock must be held before the writer starts, or the write would simply succeed.
    ASSERT_TRUE(holder.held());
    const auto asked = std::chrono::steady_clock::now();
    EXPECT_EQ(ZELKLogRecordWrite(kRing, 1000, 1, 1, "x", "", "", ""), -1);
    // Slightly under ten seconds, to leave room for how the waits add up.
    EXPECT_GE(std::chrono::steady_clock::now() - asked, std::chrono::milliseconds(9900));
    EXPECT_EQ(holder.release(), 0);
    EXPECT_EQ(readFile(kRing), ring);
}

TEST_F(LogWrite, FirstWriteMakesTheConfigurationAndUsesTheClassDefault)
{
    // A system log of 100 000 bytes: within the first write's 131072, over
    // the 65536 of the file it makes.
    ylib_testing::RingImage big(16, 16);
    uint32_t at = 16;
    // Makes 99 records of 1000 bytes, the last starting at 98016, so the ring ends at 99016.
    for (uint32_t id = 1; at + 1000 <= 100000; ++id, at += 1000)
        big.put(at, older(id, 1000));
    big.header(16, at);
    writeFile(ZELK_LOG_SYS_FILE, big.bytes(), 0600);
    // Without the file the write has to create it, and for this one write uses the limit built in
    // for the class.
    unlink(ZELK_LOG_CONF);

    ASSERT_EQ(ZELKLogSet1(ZELK_LOG_CLASS_SYS, ZELK_LOG_ERR, 0x11800D14, "/a/path", nullptr, "",
                          nullptr),
              0);
    EXPECT_EQ(readFile(ZELK_LOG_CONF), kDefaultConf);
    struct stat st {};
    ASSERT_EQ(stat(ZELK_LOG_CONF, &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    std::string ring = readFile(ZELK_LOG_SYS_FILE);
    EXPECT_GT(ring.size(), 65536u) << "written with the limit 131072";
    std::vector<ylib_testing::Placed> recs = ylib_testing::records(ring);
    ASSERT_FALSE(recs.empty());
    // The new record lies right behind the old ones: nothing was wrapped or dropped, because 99016
    // plus a short record is well within 131072.
    EXPECT_EQ(recs.back().offset, at);
    const ylib_testing::Record &first = recs.back().record;
    EXPECT_EQ(first.eventId, 0x11800D14u);
    EXPECT_EQ(first.level, ZELK_LOG_ERR);
    EXPECT_EQ(first.source, program_invocation_short_name);
    // NULL arguments are empty, empty ones one space.
    EXPECT_EQ(first.args[0], "/a/path");
    EXPECT_EQ(first.args[1], "");
    EXPECT_EQ(first.args[2], " ");
    EXPECT_EQ(first.args[3], "");

    // The next write reads 65536 and first brings the file within it.
    ASSERT_EQ(ZELKLogSet1(ZELK_LOG_CLASS_SYS, ZELK_LOG_INFO, 0x11100800, "mail", nullptr, nullptr,
                          nullptr),
              0);
    ring = readFile(ZELK_LOG_SYS_FILE);
    EXPECT_LE(ring.size(), 65536u);
    // Being brought within the limit means a rewrite that starts at 16 again, and the new record
    // is then appended.
    EXPECT_EQ(ylib_testing::startOf(ring), 16u);
    recs = ylib_testing::records(ring);
    ASSERT_GE(recs.size(), 2u);
    // The record of the previous write is still next to last, so what was dropped came from the
    // old end.
    EXPECT_EQ(recs[recs.size() - 2].record.eventId, 0x11800D14u);
    EXPECT_EQ(recs.back().record.eventId, 0x11100800u);
    EXPECT_EQ(ylib_testing::endOf(ring), recs.back().offset + ylib_testing::encode(recs.back().record).size());

    // Class 2 lands in the same file.
    ASSERT_EQ(ZELKLogSet1(ZELK_LOG_CLASS_MAN, ZELK_LOG_INFO, 0x11800602, "old", "new", nullptr,
                          nullptr),
              0);
    recs = ylib_testing::records(readFile(ZELK_LOG_SYS_FILE));
    EXPECT_EQ(recs.back().record.eventId, 0x11800602u);
    EXPECT_EQ(recs.back().record.args[1], "new");
    EXPECT_NE(access(ZELK_LOG_MAN_FILE, F_OK), 0);
    EXPECT_EQ(readFile(ZELK_LOG_CONF), kDefaultConf) << "never rewritten";
}

TEST_F(LogWrite, ClassesFilesAndNames)
{
    // The second bkplogfile line must have no effect, since the key was already given above.
    writeFile(ZELK_LOG_CONF, std::string(kDefaultConf) + "bkplogfile = \"/var/log/other.log\"\n");
    // The configured file of a class: the first line of a key decides.
    ASSERT_EQ(ZELKLogSet1(ZELK_LOG_CLASS_BKP, ZELK_LOG_WARN, 0x12400016, "share", nullptr,
                          nullptr, nullptr),
              0);
    EXPECT_EQ(ylib_testing::records(readFile(ZELK_LOG_BKP_FILE)).size(), 1u);
    struct stat st {};
    ASSERT_EQ(stat(ZELK_LOG_BKP_FILE, &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);

    for (int bad : {0, 4, 9, -1})
        EXPECT_EQ(ZELKLogSet1(bad, 1, 1, nullptr, nullptr, nullptr, nullptr), -1) << bad;

    struct Row {
        int logClass;
        const char *conf;
        const char *path;
    };
    // ZELKLogFileNameGet only looks up a name, so the paths under /x need not exist. For class 2
    // it gives the class's own file, although writes of that class go to the system log. Values
    // are read with or without quotes, and the last row shows that another class's key is ignored.
    const Row rows[] = {
        {2, nullptr, ZELK_LOG_MAN_FILE},
        {1, nullptr, ZELK_LOG_SYS_FILE},
        {8, nullptr, ZELK_LOG_SUR_FILE},
        {7, "netbkplogfile=\"/x/nb.log\"\n", "/x/nb.log"},
        {2, "manlogfile = /x/man.log\n", "/x/man.log"},
        {3, "syslogfile=\"/x/sys.log\"\n", ZELK_LOG_CONN_FILE},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.logClass);
        if (r.conf)
            writeFile(ZELK_LOG_CONF, r.conf);
        else
            unlink(ZELK_LOG_CONF);
        char buf[64];
        ASSERT_EQ(ZELKLogFileNameGet(r.logClass, buf, sizeof buf), 0);
        EXPECT_STREQ(buf, r.path);
    }
    unlink(ZELK_LOG_CONF);
    // A buffer that is too small still gives 0: 7 characters and the terminator fit, and the rest
    // is cut without notice.
    char small[8];
    ASSERT_EQ(ZELKLogFileNameGet(1, small, sizeof small), 0);
    EXPECT_STREQ(small, "/var/lo");
    char buf[64];
    for (int bad : {4, 0, 9}) {
        // Cleared in each round, so that the code checked was set by the call just made.
        YLIBCErrorSetCode(0);
        EXPECT_EQ(ZELKLogFileNameGet(bad, buf, sizeof buf), -1);
        EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_BAD_PARAM);
    }
    EXPECT_EQ(ZELKLogFileNameGet(1, nullptr, 8), -1);
    EXPECT_EQ(ZELKLogFileNameGet(1, buf, 0), -1);
    EXPECT_EQ(ZELKLogFileNameGet(1, buf, -3), -1);
}

TEST_F(LogWrite, UserNameAndFileCreationMask)
{
    EXPECT_STREQ(ZELKLogUserNameGet(), "tester");
    setenv("USERNAME", "root", 1);
    EXPECT_STREQ(ZELKLogUserNameGet(), "SYSTEM");
    // Names longer than 255 bytes are cut.
    setenv("USERNAME", std::string(300, 'u').c_str(), 1);
    EXPECT_EQ(std::string(ZELKLogUserNameGet()), std::string(255, 'u'));
    unsetenv("USERNAME");
    // Without USERNAME the effective user decides, so the next check holds only when the tests run
    // as root.
    ASSERT_EQ(geteuid(), 0u);
    EXPECT_STREQ(ZELKLogUserNameGet(), "SYSTEM") << "root as the effective user";

    umask(022);
    writeFile(ZELK_LOG_CONF, kDefaultConf);
    ASSERT_EQ(ZELKLogSet1(ZELK_LOG_CLASS_CONN, 1, 0x12A00003, "a", "b", nullptr, nullptr), 0);
    const std::vector<ylib_testing::Placed> recs = ylib_testing::records(readFile(ZELK_LOG_CONN_FILE));
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_EQ(recs[0].record.user, "SYSTEM");
    // With the mask 022 still in force, 0666 becomes 0644. A mask left changed by the write would
    // show in this later file.
    const int fd = open("/tmp/later", O_CREAT | O_WRONLY, 0666);
    ASSERT_GE(fd, 0);
    close(fd);
    struct stat st {};
    ASSERT_EQ(stat("/tmp/later", &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u) << "the process's mask is left as it was";
}

TEST_F(LogWrite, RecordsStayWithin65535Bytes)
{
    const std::string huge(70000, 'h');
    PZELKLOGRECORD rec = nullptr;
    // The total length is kept in the record itself and cannot go beyond 65535, so the two
    // arguments of 70000 bytes are cut rather than refused. The caller frees the record.
    const int n = ZELKLogRecordAlloc(&rec, 1, 7, "a", huge.c_str(), "", huge.c_str());
    ASSERT_EQ(n, 65535);
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(rec->cbTotal, 65535);
    EXPECT_EQ(rec->cbArg[0], 1);
    EXPECT_EQ(rec->cbArg[3], 0) << "the last argument is cut first";
    // The second argument gets what remains after the 24 fixed bytes, both names and the single
    // "a". The fourth is gone altogether before the second loses a byte.
    EXPECT_EQ(rec->cbArg[1], 65535 - 24 - rec->cbSource - rec->cbUser - 1);
    free(rec);
}

bool hasOpen(pid_t pid, const std::string &path)
{
    const std::string dir = "/proc/" + std::to_string(pid) + "/fd";
    // Looks at the first 64 descriptors through their links in /proc. A number not in use makes
    // readlink() fail and is passed over. readlink() adds no terminator, so the length it returns
    // is used.
    for (int fd = 0; fd < 64; ++fd) {
        char target[256];
        const ssize_t n =
            readlink((dir + "/" + std::to_string(fd)).c_str(), target, sizeof target - 1);
        if (n > 0 && std::string(target, static_cast<size_t>(n)) == path)
            return true;
    }
    return false;
}

// The writer waits out real pauses here: it must be between its lock tries
// on the old file when the trim renames the new one over the path.
TEST(LogWriteRace, AWriterThatLockedARenamedFileWritesIntoTheNewOne)
{
    // This test stands outside the LogWrite fixture and its SetUp, so it sets the user name
    // itself.
    setenv("USERNAME", "tester", 1);
    const std::string r1 = older(1, 60), r2 = older(2, 60);
    writeFile(kRing, ylib_testing::RingImage(16, 136).put(16, r1).put(76, r2).bytes(), 0600);
    Holder holder([] { return flock(open(kRing, O_RDONLY), LOCK_EX) == 0; });
    ASSERT_TRUE(holder.held());
    Child writer([] { return ZELKLogRecordWrite(kRing, 100000, 1, 0x42, "late", "", "", "") == 0 ? 0 : 1; });
    // Polls for up to about a minute until the writer has opened the file. From then on it holds
    // the old file and waits for its lock.
    for (int i = 0; i < 60000 && !hasOpen(writer.pid(), kRing); ++i)
        usleep(1000);
    ASSERT_TRUE(hasOpen(writer.pid(), kRing));
    ASSERT_EQ(holder.release(), 0);
    // Drops r1 and puts a new file at the path, while the writer still has the old one open.
    EXPECT_EQ(ZELKLogTrim(1, kRing), 0);
    EXPECT_EQ(writer.wait(), 0);
    const std::vector<ylib_testing::Placed> recs = ylib_testing::records(readFile(kRing));
    // r2 and the late record, both in the file now at the path. Had the writer kept to the file it
    // opened first, its record would be missing here although it reported success.
    ASSERT_EQ(recs.size(), 2u);
    EXPECT_EQ(recs[0].record.eventId, 2u);
    EXPECT_EQ(recs[1].record.args[0], "late");
}

} // namespace
