// The auto-block list: the deny file's records as adders leave them, the
// chunked walk and its operations, the rule keys, and what a newly blocked
// address announces.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <set>
#include <string>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "testing/support/compare/event_log.h"
#include "testing/support/fixtures/notify.h"
#include "testing/support/root/child.h"
#include "testing/support/root/fixture.h"
#include "testing/support/root/lock_holder.h"
#include "testing/support/standins/standin_services.h"
#include "ylib_error.h"
#include "ylib_lock.h"
#include "zelk_autoblock.h"
#include "zelk_log.h"

namespace {

using namespace ylib_testing;

constexpr const char *kDeny = ZELK_AUTOBLOCK_FILE;

struct Rec {
    uint32_t time;
    std::string ip;
};

// Value-initialising each record fills the rest of the address field with NUL, which lets a test
// compare whole files byte for byte. The copy stops at the size of the field, so an overlong text
// is cut and then has no NUL after it.
std::string encode(const std::vector<Rec> &recs)
{
    std::string bytes;
    for (const Rec &r : recs) {
        ZELKAUTOBLOCKREC rec{};
        rec.blockTime = r.time;
        std::memcpy(rec.szIP, r.ip.data(), std::min(r.ip.size(), sizeof rec.szIP));
        bytes.append(reinterpret_cast<const char *>(&rec), sizeof rec);
    }
    return bytes;
}

// Steps in whole records of 44 bytes and leaves out a shorter tail: 64 bytes give one record. The
// literal 44 also pins the file layout independently of the struct's size.
std::vector<Rec> decode(const std::string &bytes)
{
    std::vector<Rec> recs;
    for (std::size_t off = 0; off + 44 <= bytes.size(); off += 44) {
        ZELKAUTOBLOCKREC rec;
        std::memcpy(&rec, bytes.data() + off, sizeof rec);
        // strnlen bounds the read, because a text that fills the field has no terminating NUL.
        recs.push_back({rec.blockTime, std::string(rec.szIP, strnlen(rec.szIP, sizeof rec.szIP))});
    }
    return recs;
}

std::vector<std::string> ips(const std::vector<Rec> &recs)
{
    std::vector<std::string> out;
    for (const Rec &r : recs)
        out.push_back(r.ip);
    return out;
}

uint32_t now() { return static_cast<uint32_t>(time(nullptr)); }

// Keeps only events with the auto-block id, so other entries in the system log do not disturb the
// counts. A log that does not exist yet gives an empty list, which the tests for silent adds rely
// on.
std::vector<ylib_testing::Record> blockEvents()
{
    std::vector<ylib_testing::Record> events;
    struct stat st;
    if (stat(ZELK_LOG_SYS_FILE, &st) != 0)
        return events;
    for (const ylib_testing::Placed &p : ylib_testing::records(readFile(ZELK_LOG_SYS_FILE)))
        if (p.record.eventId == ZELK_AUTOBLOCK_EVENT_ID)
            events.push_back(p.record);
    return events;
}

class AutoBlock : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The expiry of one day holds for the tests that do not write this file again; the ages in
        // their records are chosen around 86400 seconds.
        writeFile("/etc/zelkinfo.conf", "autoblock_attempts=\"10\"\nautoblock_attempt_min=\"5\"\n"
                                        "autoblock_expriedday=\"1\"\nlanguage=\"enu\"\n");
        ylib_testing::Setup setup;
        setup.syncedFilter = "AutoBlockAdd=\"\"\n";
        ylib_testing::installNotifyStandins(setup);
    }
};

TEST_F(AutoBlock, NewAddressMakesOneRecordOneEventOneNotification)
{
    // Taken before the add, so that the stored time can be bracketed between two clock readings
    // instead of being compared with one.
    const uint32_t before = now();
    ASSERT_EQ(ZELKAutoBlockIPAdd("192.0.2.7"), 0);
    struct stat st;
    ASSERT_EQ(stat(kDeny, &st), 0);
    // Four bytes of time and 40 of address make one record.
    EXPECT_EQ(st.st_size, 44);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    const std::vector<Rec> recs = decode(readFile(kDeny));
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_EQ(recs[0].ip, "192.0.2.7");
    EXPECT_GE(recs[0].time, before);
    EXPECT_LE(recs[0].time, now());
    // Padding is NUL: the record is exactly what another reader expects.
    EXPECT_EQ(readFile(kDeny), encode({{recs[0].time, "192.0.2.7"}}));

    const auto events = blockEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].level, ZELK_LOG_WARN);
    EXPECT_EQ(events[0].args[0], "192.0.2.7");
    char timeText[64];
    // The expected text is built from the time in the record, so the event and the deny file must
    // agree on the same second. ctime_r ends its text with a newline, which the event argument
    // does not have.
    const time_t t = recs[0].time;
    ctime_r(&t, timeText);
    timeText[std::strcspn(timeText, "\n")] = '\0';
    EXPECT_EQ(events[0].args[1], timeText);

    char host[256] = {};
    gethostname(host, sizeof host);
    // The subject carries the short host name, so everything from the first dot on is cut.
    host[std::strcspn(host, ".")] = '\0';
    // The subject keeps the blank after "Subject:", as the template reader
    // gives it.
    EXPECT_EQ(ylib_testing::desktopSubjects(), std::vector<std::string>{std::string(" 192.0.2.7 blocked on ") + host});
    struct stat tmp;
    for (const auto &entry : std::vector<std::string>{"/etc/zelkIPs.deny.tmp"})
        EXPECT_NE(stat(entry.c_str(), &tmp), 0) << entry;
}

// Adding an address that is still listed replaces its record instead of adding a second one. The
// new time goes to the end of the file, the other records keep their order, and neither an event
// nor a notification follows.
TEST_F(AutoBlock, RefreshMovesTheRecordToTheEndSilently)
{
    const uint32_t t = now();
    writeFile(kDeny, encode({{t - 100, "10.0.0.1"}, {t - 50, "10.0.0.2"}, {t - 10, "10.0.0.3"}}), 0644);
    ASSERT_EQ(ZELKAutoBlockIPAdd("10.0.0.1"), 0);
    const std::vector<Rec> recs = decode(readFile(kDeny));
    EXPECT_EQ(ips(recs), (std::vector<std::string>{"10.0.0.2", "10.0.0.3", "10.0.0.1"}));
    ASSERT_EQ(recs.size(), 3u);
    EXPECT_EQ(recs[0].time, t - 50) << "others keep their times";
    EXPECT_GE(recs[2].time, t);
    EXPECT_TRUE(blockEvents().empty());
    EXPECT_TRUE(ylib_testing::desktopSubjects().empty());
}

TEST_F(AutoBlock, ExpiredRecordsAndHolesAreDroppedAtTheNextAdd)
{
    // With one day the record aged exactly 86400 seconds is already expired, while the one aged
    // 86000 has 400 seconds left and stays. With 0 nothing expires, so both stay. The record with
    // time 0 and the one with an empty address go in both cases.
    struct Case {
        const char *expireDays;
        std::vector<std::string> kept;
    } cases[] = {
        {"1", {"10.0.0.2", "10.0.0.9"}},
        {"0", {"10.0.0.1", "10.0.0.2", "10.0.0.9"}},
    };
    for (const Case &c : cases) {
        writeFile("/etc/zelkinfo.conf", std::string("autoblock_expriedday=\"") + c.expireDays + "\"\n");
        const uint32_t t = now();
        writeFile(kDeny,
                  encode({{t - 86400, "10.0.0.1"}, {0, "10.0.0.5"}, {t - 1, ""}, {t - 86000, "10.0.0.2"}}), 0644);
        ASSERT_EQ(ZELKAutoBlockIPAdd("10.0.0.9"), 0);
        EXPECT_EQ(ips(decode(readFile(kDeny))), c.kept) << "expireDays " << c.expireDays;
    }
}

TEST_F(AutoBlock, ExpiredAddressIsAnnouncedAgain)
{
    // At 90000 seconds the record is past the one-day limit, so the address counts as new: it is
    // announced, unlike a refresh, and the old record does not remain beside the new one.
    writeFile(kDeny, encode({{now() - 90000, "10.0.0.1"}}), 0644);
    ASSERT_EQ(ZELKAutoBlockIPAdd("10.0.0.1"), 0);
    EXPECT_EQ(blockEvents().size(), 1u);
    EXPECT_EQ(decode(readFile(kDeny)).size(), 1u);
}

TEST_F(AutoBlock, TrailingBytesAreIgnored)
{
    const uint32_t t = now();
    // The file has 64 bytes, one record and 20 stray ones. The next add must not carry the tail
    // along, or the new record would start off the 44-byte grid; two clean records make 88 bytes.
    writeFile(kDeny, encode({{t - 5, "10.0.0.1"}}) + std::string(20, 'x'), 0644);
    ASSERT_EQ(ZELKAutoBlockIPAdd("10.0.0.2"), 0);
    const std::string bytes = readFile(kDeny);
    EXPECT_EQ(bytes.size(), 88u);
    EXPECT_EQ(ips(decode(bytes)), (std::vector<std::string>{"10.0.0.1", "10.0.0.2"}));
}

TEST_F(AutoBlock, OnlyAddressTextsAreAccepted)
{
    const std::string before = encode({{now(), "10.0.0.1"}});
    writeFile(kDeny, before, 0644);
    // One character more than the 45 that the longest IPv6 text can have.
    const std::string longest(46, '1');
    // Near misses count as well: a trailing newline or blank after a valid address is refused, not
    // trimmed. A refused text must leave the deny file byte for byte as it was and send no
    // notification.
    for (const char *bad : {"1.2.3.4\n", "%HOSTNAME%", "", "1.2.3.4 ", "10.0.0.1\"},\"x\":\"", "host.example",
                            longest.c_str(), static_cast<const char *>(nullptr)}) {
        YLIBCErrorSet(0, "", 0);
        EXPECT_EQ(ZELKAutoBlockIPAdd(bad), -1) << (bad ? bad : "NULL");
        EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_BAD_PARAM) << (bad ? bad : "NULL");
    }
    EXPECT_EQ(readFile(kDeny), before);
    EXPECT_TRUE(ylib_testing::desktopSubjects().empty());

    // IPv6 texts are addresses too; one past 39 characters is stored in its
    // canonical form, which its next add finds again.
    const std::string mapped = "0000:0000:0000:0000:0000:ffff:192.168.100.200"; // 45
    ASSERT_EQ(ZELKAutoBlockIPAdd("2001:db8::1"), 0);
    ASSERT_EQ(ZELKAutoBlockIPAdd(mapped.c_str()), 0);
    ASSERT_EQ(ZELKAutoBlockIPAdd(mapped.c_str()), 0);
    EXPECT_EQ(ips(decode(readFile(kDeny))),
              (std::vector<std::string>{"10.0.0.1", "2001:db8::1", "::ffff:192.168.100.200"}));
    // Three adds but two notifications: the second add of the mapped address finds the canonical
    // text stored by the first and only refreshes it.
    EXPECT_EQ(ylib_testing::desktopSubjects().size(), 2u);
}

// The deny file as a reader of our own in Python sees it: per record the
// time and the address text, and whether that text is the address given.
TEST_F(AutoBlock, RecordsHoldTheAddressesGiven)
{
    struct Case {
        const char *given;
        const char *stored; // nullptr: refused
    };
    // The 39-character text fits the 40-byte field with its NUL and is kept as given, not
    // shortened. The 45-character one is stored in its canonical 22 characters. The text ending in
    // 300 has the same length but an octet above 255, so length alone does not decide.
    const Case kCases[] = {
        {"0000:0000:0000:0000:0000:ffff:192.168.100.200", "::ffff:192.168.100.200"}, // 45
        {"2001:0db8:0000:0000:0000:0000:0000:0001", "2001:0db8:0000:0000:0000:0000:0000:0001"}, // 39
        {"0000:0000:0000:0000:0000:ffff:192.168.100.300", nullptr}, // 45, no address
        {"2001:db8::1::2", nullptr},
    };
    std::string given, stored;
    for (const Case &c : kCases) {
        YLIBCErrorSet(0, "", 0);
        EXPECT_EQ(ZELKAutoBlockIPAdd(c.given), c.stored ? 0 : -1) << c.given;
        if (c.stored == nullptr) {
            EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_BAD_PARAM) << c.given;
            continue;
        }
        // Both lists grow in the order of the adds, which is the order of the records, because a
        // new address goes to the end of the file.
        given += std::string(c.given) + "\n";
        stored += std::string(c.stored) + "\n";
    }
    // The script compares parsed addresses, so a canonical text equals the long one it came from,
    // and it also checks the NUL padding and the time. A failed assertion gives a non-zero status
    // with its message in read.err; the printed texts are then compared with the stored column.
    const auto read = ylib_testing::run(
        {"/usr/bin/python3", "-c",
         "import ipaddress, struct, sys, time\n"
         "data = open(sys.argv[1], 'rb').read()\n"
         "given = sys.argv[2].split()\n"
         "assert len(data) == 44 * len(given), len(data)\n"
         "for i, (t, ip) in enumerate(struct.iter_unpack('=I40s', data)):\n"
         "    text = ip.rstrip(b'\\0').decode('ascii')\n"
         "    assert ip[len(text):] == bytes(40 - len(text)), ip\n"
         "    assert abs(t - time.time()) < 600, t\n"
         "    assert ipaddress.ip_address(text) == ipaddress.ip_address(given[i]), text\n"
         "    print(text)\n",
         kDeny, given});
    EXPECT_EQ(read.status, 0) << read.err;
    EXPECT_EQ(read.out, stored);
}

TEST_F(AutoBlock, ConcurrentAddersLoseNoRecord)
{
    // Without SMS settings the dispatcher stops before it runs anything:
    // the adders race on the deny file alone.
    ylib_testing::Setup quiet;
    quiet.smsSettings = false;
    ylib_testing::removeTree("/usr/zelk/etc/zelksms.conf");
    ylib_testing::installNotifyStandins(quiet);
    std::vector<ylib_testing::Child> adders;
    for (int p = 0; p < 2; ++p)
        adders.emplace_back([p] {
            int failed = 0;
            for (int i = 0; i < 200; ++i) {
                const std::string ip = "10." + std::to_string(p + 1) + "." + std::to_string(i / 250) + "." +
                                       std::to_string(i % 250 + 1);
                failed += ZELKAutoBlockIPAdd(ip.c_str()) != 0;
            }
            return failed == 0 ? 0 : 1;
        });
    // Both processes must have ended before the file is read.
    for (ylib_testing::Child &adder : adders)
        EXPECT_EQ(adder.wait(), 0);
    const std::vector<Rec> recs = decode(readFile(kDeny));
    const std::vector<std::string> all = ips(recs);
    EXPECT_EQ(recs.size(), 400u);
    // Counting distinct addresses as well keeps a duplicate from hiding a lost record.
    EXPECT_EQ(std::set<std::string>(all.begin(), all.end()).size(), 400u);
    // No temporary file is left beside the deny file.
    const auto listing = ylib_testing::run({"sh", "-c", "ls /etc | grep zelkIPs"});
    EXPECT_EQ(listing.out, "zelkIPs.deny\n");
}

// ---- The walk ----

int countRecords(int, ZELKAUTOBLOCKREC *pRec, void *pArgs)
{
    // pArgs is the last argument given to AutoBlockIMmapProcess, here the vector that collects the
    // texts. Returning ZELK_AUTOBLOCK_GO_ON lets the walk continue to the next record.
    auto *seen = static_cast<std::vector<std::string> *>(pArgs);
    seen->emplace_back(pRec->szIP);
    return ZELK_AUTOBLOCK_GO_ON;
}

// Builds a read-only request over the whole deny file. Fields not set here are zero, so the walk
// starts at the first record and there is no callback; a test that needs another start, a callback
// or write access sets it afterwards.
ZELKAUTOBLOCKPROC walkOf(int op, uint32_t size)
{
    ZELKAUTOBLOCKPROC proc{};
    proc.prot = PROT_READ;
    proc.mapFlags = MAP_SHARED;
    proc.op = op;
    // LOCK_NB asks for the lock without waiting for another holder.
    proc.lockOp = LOCK_EX | LOCK_NB;
    proc.openFlags = O_RDONLY;
    proc.size = size;
    proc.now = now();
    proc.szPath = kDeny;
    return proc;
}

TEST(AutoBlockWalk, TenThousandRecordsAcrossChunks)
{
    std::vector<Rec> recs;
    const uint32_t t = now();
    // The index is spread over the octets, so each text is unique: record 9999 is 10.0.39.15.
    // Find, copy and clear pick records by text and need that.
    for (int i = 0; i < 10000; ++i)
        recs.push_back({t, "10." + std::to_string(i / 65536) + "." + std::to_string(i / 256 % 256) + "." +
                               std::to_string(i % 256)});
    const std::string bytes = encode(recs);
    writeFile(kDeny, bytes, 0644);
    const auto size = static_cast<uint32_t>(bytes.size());

    std::vector<std::string> seen;
    ZELKAUTOBLOCKPROC proc = walkOf(ZELK_AUTOBLOCK_OP_CALLBACK, size);
    proc.pfnCallback = countRecords;
    ASSERT_EQ(AutoBlockIMmapProcess(&proc, -1, &seen), 0);
    EXPECT_EQ(seen, ips(recs)) << "every record once, in file order, over three chunks";

    // start skips the records that end at or before it.
    seen.clear();
    // This is 4097 records, or 180268 bytes, so records 0 to 4096 are skipped and 5903 remain,
    // beginning with index 4097.
    proc.start = 4096 * 44 + 44;
    ASSERT_EQ(AutoBlockIMmapProcess(&proc, -1, &seen), 0);
    ASSERT_EQ(seen.size(), 10000u - 4097u);
    EXPECT_EQ(seen.front(), recs[4097].ip);

    // Find: the last record, in the third chunk; a missing one.
    proc = walkOf(ZELK_AUTOBLOCK_OP_FIND, size);
    // Find returns 1 for a hit and 0 for a miss, while copying all but one returns 0 when it
    // dropped the address and 1 when it did not find it.
    EXPECT_EQ(AutoBlockIMmapProcess(&proc, -1, const_cast<char *>(recs.back().ip.c_str())), 1);
    EXPECT_EQ(AutoBlockIMmapProcess(&proc, -1, const_cast<char *>("192.0.2.1")), 0);

    // Copy all but a list, and all but one (1 when it is not there).
    const char *drop[] = {recs[0].ip.c_str(), recs[5000].ip.c_str(), recs[9999].ip.c_str(), nullptr};
    const int out = open("/tmp/walk.out", O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(out, 0);
    proc = walkOf(ZELK_AUTOBLOCK_OP_COPY_LIST, size);
    ASSERT_EQ(AutoBlockIMmapProcess(&proc, out, drop), 0);
    close(out);
    EXPECT_EQ(decode(readFile("/tmp/walk.out")).size(), 9997u);
    proc = walkOf(ZELK_AUTOBLOCK_OP_COPY_BUT, size);
    // Both copies go to the same descriptor, so the second is written after the first: 9999
    // records without the dropped one, then all 10000, since a miss still copies everything.
    const int out2 = open("/tmp/walk2.out", O_WRONLY | O_CREAT | O_TRUNC, 0600);
    EXPECT_EQ(AutoBlockIMmapProcess(&proc, out2, const_cast<char *>(recs[7000].ip.c_str())), 0);
    EXPECT_EQ(AutoBlockIMmapProcess(&proc, out2, const_cast<char *>("192.0.2.1")), 1);
    close(out2);
    EXPECT_EQ(decode(readFile("/tmp/walk2.out")).size(), 9999u + 10000u);

    // Clear in place needs a writable shared mapping.
    proc = walkOf(ZELK_AUTOBLOCK_OP_CLEAR, size);
    YLIBCErrorSet(0, "", 0);
    EXPECT_EQ(AutoBlockIMmapProcess(&proc, -1, const_cast<char *>(recs[8000].ip.c_str())), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_BAD_PARAM);
    // Protection and open flags have to change together: a writable shared mapping needs a
    // descriptor open for reading and writing.
    proc.prot = PROT_READ | PROT_WRITE;
    proc.openFlags = O_RDWR;
    ASSERT_EQ(AutoBlockIMmapProcess(&proc, -1, const_cast<char *>(recs[8000].ip.c_str())), 0);
    const std::vector<Rec> after = decode(readFile(kDeny));
    // Clearing fills the 44 bytes with zero and leaves the file's length alone, so later records
    // keep their offsets. The next add drops such a hole.
    EXPECT_EQ(after[8000].time, 0u);
    EXPECT_EQ(after[8000].ip, "");
    EXPECT_EQ(readFile(kDeny).substr(8000 * 44, 44), std::string(44, '\0'));
    EXPECT_EQ(after[8001].ip, recs[8001].ip);
}

TEST(AutoBlockWalk, BadRequestsAndMissingFile)
{
    writeFile(kDeny, encode({{now(), "10.0.0.1"}}), 0644);
    // The cases vary operation, size, output and argument. The copy without an address gets
    // descriptor 1, so the missing output is not what refuses it; the callback case relies on
    // walkOf leaving pfnCallback null.
    struct Case {
        const char *name;
        int op;
        uint32_t size;
        int fdOut;
        bool args;
    } cases[] = {
        {"size 0", ZELK_AUTOBLOCK_OP_FIND, 0, -1, true},
        {"op 5", 5, 44, -1, true},
        {"op -1", -1, 44, -1, true},
        {"copy without output", ZELK_AUTOBLOCK_OP_COPY_BUT, 44, -1, true},
        {"copy without address", ZELK_AUTOBLOCK_OP_COPY_BUT, 44, 1, false},
        {"find without address", ZELK_AUTOBLOCK_OP_FIND, 44, -1, false},
        {"callback missing", ZELK_AUTOBLOCK_OP_CALLBACK, 44, -1, false},
    };
    for (const Case &c : cases) {
        ZELKAUTOBLOCKPROC proc = walkOf(c.op, c.size);
        YLIBCErrorSet(0, "", 0);
        EXPECT_EQ(AutoBlockIMmapProcess(&proc, c.fdOut, c.args ? const_cast<char *>("10.0.0.1") : nullptr), -1)
            << c.name;
        EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_BAD_PARAM) << c.name;
    }
    EXPECT_EQ(AutoBlockIMmapProcess(nullptr, -1, nullptr), -1);

    // A size past the file's end walks what is there instead of faulting.
    ZELKAUTOBLOCKPROC proc = walkOf(ZELK_AUTOBLOCK_OP_FIND, 44 * 1000);
    EXPECT_EQ(AutoBlockIMmapProcess(&proc, -1, const_cast<char *>("10.0.0.1")), 1);

    unlink(kDeny);
    YLIBCErrorSet(0, "", 0);
    EXPECT_EQ(AutoBlockIFileOpen(kDeny, O_RDONLY, LOCK_EX | LOCK_NB), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_NOT_EXIST);
    // The -1 of a failed open may be passed on to the close.
    AutoBlockIFileClose(-1);
}

// ---- The rule ----

TEST(AutoBlockRule, ReadValuesAreClamped)
{
    // Values above the limit and negative ones both end at the maximum, so -1 attempts reads as
    // 9999. An absent key or a text without leading digits gives 0, and "7days" gives 7.
    struct Case {
        const char *conf;
        ZELKAUTOBLOCKCONF want;
    } cases[] = {
        {"", {0, 0, 0}},
        {"autoblock_attempts=\"12000\"\nautoblock_attempt_min=\"10000000\"\nautoblock_expriedday=\"10000\"\n",
         {9999, 9999999, 9999}},
        {"autoblock_attempts=\"-1\"\nautoblock_attempt_min=\"-5\"\nautoblock_expriedday=\"-2147483648\"\n",
         {9999, 9999999, 9999}},
        {"autoblock_attempts=\"9999\"\nautoblock_attempt_min=\"9999999\"\nautoblock_expriedday=\"9999\"\n",
         {9999, 9999999, 9999}},
        {"autoblock_attempts=\"3\"\nautoblock_attempt_min=\"abc\"\nautoblock_expriedday=\"7days\"\n", {3, 0, 7}},
    };
    for (const Case &c : cases) {
        writeFile("/etc/zelkinfo.conf", c.conf);
        // None of the cases expects -7, so a field the call leaves unwritten shows up.
        ZELKAUTOBLOCKCONF got{-7, -7, -7};
        ASSERT_EQ(ZELKAutoBlockConfGet(&got), 0) << c.conf;
        EXPECT_EQ(got.attempts, c.want.attempts) << c.conf;
        EXPECT_EQ(got.attemptMinutes, c.want.attemptMinutes) << c.conf;
        EXPECT_EQ(got.expireDays, c.want.expireDays) << c.conf;
    }
    EXPECT_EQ(ZELKAutoBlockConfGet(nullptr), -1);
}

TEST(AutoBlockRule, WriterFreesZelkinfoBeforeTheReloadThatWaitsForSrvmgr)
{
    ylib_testing::installRcScripts();
    // The expiry key is missing at first, so its appearance with the value 2 tells the loop below
    // that the writer has stored the rule.
    writeFile("/etc/zelkinfo.conf", "runftpd=\"yes\"\nautoblock_attempts=\"10\"\nautoblock_attempt_min=\"5\"\n");
    ylib_testing::DaemonStandin ftpd({"ftpd", "", ""});
    ylib_testing::LockHolder srvmgr(YLIB_LOCK_SRVMGR | YLIB_LOCK_EX);
    ASSERT_TRUE(srvmgr.held());
    // The call blocks while srvmgr is held, so it runs in a child and leaves this process free to
    // look at the file and the lock.
    ylib_testing::Child writer([] {
        const ZELKAUTOBLOCKCONF conf{10, 30, 2};
        return ZELKAutoBlockConfSet(&conf) == 0 ? 0 : 1;
    });
    // The writer has stored its keys (only those that changed) and waits for
    // "srvmgr" in the reload; "zelkinfo" is free meanwhile.
    bool stored = false;
    for (int i = 0; i < 6000 && !stored; ++i) {
        stored = readFile("/etc/zelkinfo.conf").find("autoblock_expriedday=\"2\"") != std::string::npos;
        if (!stored)
            usleep(1000);
    }
    ASSERT_TRUE(stored);
    // With -n flock fails at once if the lock is taken, so status 0 proves that it is free while
    // the writer still waits.
    EXPECT_EQ(ylib_testing::run({"flock", "-n", "/tmp/lock/lock_zelkinfo", "true"}).status, 0);
    // No signal may arrive before the release; afterwards there is exactly one SIGHUP.
    EXPECT_TRUE(ftpd.settledSignals().empty());
    srvmgr.Release();
    EXPECT_EQ(writer.wait(), 0);
    EXPECT_EQ(ftpd.settledSignals(), std::vector<int>{SIGHUP});
    const std::string conf = readFile("/etc/zelkinfo.conf");
    EXPECT_NE(conf.find("autoblock_attempt_min=\"30\""), std::string::npos) << conf;
    EXPECT_NE(conf.find("autoblock_attempts=\"10\""), std::string::npos) << conf;

    // The same rule again still reloads.
    const ZELKAUTOBLOCKCONF same{10, 30, 2};
    ASSERT_EQ(ZELKAutoBlockConfSet(&same), 0);
    // The unchanged rule sends a second SIGHUP, although the file stays byte for byte the same.
    EXPECT_EQ(ftpd.settledSignals(), (std::vector<int>{SIGHUP, SIGHUP}));
    EXPECT_EQ(readFile("/etc/zelkinfo.conf"), conf);
}

} // namespace
