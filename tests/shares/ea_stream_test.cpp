// The extended-attribute stream file against bytes laid out here from the
// format (big-endian fields, entries padded to multiples of 4, values back
// to back after the table), through the real open, write, search and close
// on files of the throw-away root.
#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <tuple>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "testing/support/compare/byte_compare.h"
#include "testing/support/fixtures/shares.h"
#include "testing/support/root/child.h"
#include "testing/support/root/fixture.h"
#include "testing/support/standins/standin.h"
#include "ylib_error.h"
#include "zelk_ea.h"

namespace {

using namespace ylib_testing;

// Sits in the @eaDir folder and is named after the file f plus the stream suffix. The tests reach
// it by this one path, and the write faults further down are matched against the same path.
const char kFileStream[] = "/volume1/share/@eaDir/f@ZelkEAStream";


// One attribute as a test expects it in the file. In a vector of these the order matters: it is
// the order of the entries and of the values alike.
struct Attr {
    std::string name;
    std::string value;
};

// A stream file as the format describes it.
std::string StreamBytes(const std::vector<Attr> &attrs)
{
    uint32_t table = 0, dataLength = 0;
    for (const Attr &a : attrs) {
        // An entry is 4 + 4 + 2 + 1 fixed bytes, the name and its NUL, rounded up to a multiple of
        // 4. For "a" that is 13 bytes, and (1 + 1 + 14) / 4 * 4 gives 16; for "first" it is 17,
        // and (5 + 1 + 14) / 4 * 4 gives 20.
        table += (static_cast<uint32_t>(a.name.size()) + 1 + 14) / 4 * 4;
        dataLength += static_cast<uint32_t>(a.value.size());
    }
    // The fixed part is 120 bytes: 50 up to the end of the descriptors, 34 of zeros, 4 for ATTR,
    // 16 for the four fields after it, 14 reserved and 2 for the count. Both sums are needed
    // before the first byte goes out, because the header states them.
    const uint32_t dataStart = 120 + table, total = dataStart + dataLength;
    std::string out;
    appendBe32(out, 0x00051607);
    appendBe32(out, 0x00020000);
    out += "Mac OS X        ";
    appendBe16(out, 2);
    // Two descriptors of three fields. The first covers the bytes from 50 to the end of the file,
    // hence total - 50; the second starts at the end and has length 0.
    for (uint32_t v : {9u, 50u, total - 50, 2u, total, 0u})
        appendBe32(out, v);
    out += std::string(34, '\0'); // Finder information and padding
    out += "ATTR";
    for (uint32_t v : {0u, total, dataStart, dataLength})
        appendBe32(out, v);
    out += std::string(14, '\0'); // reserved and flags
    appendBe16(out, static_cast<uint16_t>(attrs.size()));
    // Offsets count from the start of the file, not of the data area: the first value gets
    // dataStart, a later one dataStart plus the lengths before it.
    uint32_t offset = dataStart;
    for (const Attr &a : attrs) {
        const size_t start = out.size();
        appendBe32(out, offset);
        appendBe32(out, static_cast<uint32_t>(a.value.size()));
        appendBe16(out, 0);
        // The length byte counts the NUL as well, so 254 is the longest name it can describe.
        out += static_cast<char>(a.name.size() + 1);
        out += a.name;
        out += '\0';
        // Measured from the start of the entry. A name of 4 letters ends at 11 + 4 + 1 = 16 and
        // gets no padding at all.
        while ((out.size() - start) % 4 != 0)
            out += '\0';
        offset += static_cast<uint32_t>(a.value.size());
    }
    for (const Attr &a : attrs)
        out += a.value;
    return out;
}

// Holds one descriptor and one stream handle opened on it. The descriptor stays the fixture's to
// close, after the stream.
class EaStream : public ::testing::Test {
protected:
    void SetUp() override { writeFile(kFileStream, ""); }
    void TearDown() override
    {
        // The stream goes first, since it works on the descriptor. Either may be missing: a
        // refused open leaves stream_ null while fd_ is set.
        if (stream_)
            ZELKEASClose(stream_);
        if (fd_ >= 0)
            close(fd_);
    }
    PZELKEASTREAM Open(int lockMode)
    {
        fd_ = open(kFileStream, O_RDWR);
        // EXPECT and not ASSERT, because a fatal gtest assertion returns without a value and does
        // not compile in a function that returns a handle. Callers check the result instead.
        EXPECT_GE(fd_, 0);
        stream_ = ZELKEASOpen(fd_, lockMode);
        return stream_;
    }
    // Passes on the result of ZELKEASWrite: the number of value bytes given, or -1. With the
    // default flags a missing name is created and a present one replaced.
    int Write(const std::string &name, const std::string &value, uint32_t position = 0,
              int flags = ZELK_EAS_REPLACE)
    {
        return ZELKEASWrite(stream_, name.c_str(), value.data(), value.size(), position, flags);
    }
    void CloseAll()
    {
        ASSERT_EQ(ZELKEASClose(stream_), 0);
        // Both members are reset so that TearDown does not close them a second time and the test
        // can call Open again.
        stream_ = nullptr;
        close(fd_);
        fd_ = -1;
    }

    int fd_ = -1;
    PZELKEASTREAM stream_ = nullptr;
};

// Spells out the file without the help of StreamBytes and holds StreamBytes to the same bytes at
// the end. The other tests take their expected files from StreamBytes, so their worth rests on
// this one.
TEST_F(EaStream, OneAttributeOfThreeBytesMakesTheWholeFile)
{
    ASSERT_NE(Open(ZELK_EAS_LOCK_WRITE), nullptr);
    ASSERT_EQ(Write("a", "xyz"), 3);
    const std::string bytes = readFile(kFileStream);
    ASSERT_EQ(bytes.size(), 139u);
    // The figures of the format, written out: descriptors {9, 50, 89} and
    // {2, 139, 0}, total 139, data start 136, data length 3, one entry
    // {136, 3, 0, 2, "a"} padded to 16 bytes, then the value.
    std::string expected;
    appendBe32(expected, 0x00051607);
    appendBe32(expected, 0x00020000);
    expected += "Mac OS X        ";
    appendBe16(expected, 2);
    for (uint32_t v : {9u, 50u, 89u, 2u, 139u, 0u})
        appendBe32(expected, v);
    expected += std::string(34, '\0') + "ATTR";
    for (uint32_t v : {0u, 139u, 136u, 3u})
        appendBe32(expected, v);
    expected += std::string(14, '\0');
    appendBe16(expected, 1);
    for (uint32_t v : {136u, 3u})
        appendBe32(expected, v);
    // The literal is split after \x02 because the hex escape would otherwise take in the letter a.
    // The length 8 is given because the text holds NULs: two flag bytes, the length 2, "a", its
    // NUL and three bytes of padding.
    expected += std::string("\0\0\x02" "a\0\0\0\0\0", 8) + "xyz";
    EXPECT_EQ(bytes, expected) << firstDifference(bytes, expected);
    EXPECT_EQ(bytes, StreamBytes({{"a", "xyz"}}));
}

TEST_F(EaStream, WritesLeaveTheFileAndTheHandleAsTheFormatSays)
{
    struct Step {
        std::string name, value;
        uint32_t position;
    };
    // Each case replays its steps on an empty file and lists the attributes in the order they must
    // have there. A write lays its bytes over the old value: "XYZ" at position 1 over "ab" keeps
    // the "a", runs past the old end and gives the four bytes "aXYZ".
    const struct {
        const char *what;
        std::vector<Step> steps;
        std::vector<Attr> result;
    } cases[] = {
        {"a second attribute shifts the first by its entry and follows it",
         {{"a", "xyz", 0}, {"bb", "12345", 0}},
         {{"a", "xyz"}, {"bb", "12345"}}},
        {"a rewrite moves its entry last and keeps the old tail",
         {{"a", "abcdef", 0}, {"b", "12", 0}, {"a", "XY", 0}},
         {{"b", "12"}, {"a", "XYcdef"}}},
        {"position 8 stores eight zero bytes first",
         {{"c", "wxyz", 8}},
         {{"c", std::string(8, '\0') + "wxyz"}}},
        {"a longer rewrite grows the value in place",
         {{"first", "1", 0}, {"a", "ab", 0}, {"a", "XYZ", 1}},
         {{"first", "1"}, {"a", "aXYZ"}}},
        {"a rewrite of the middle entry of three",
         {{"x", "111", 0}, {"y", "22", 0}, {"z", "3", 0}, {"y", "Q", 0}},
         {{"x", "111"}, {"z", "3"}, {"y", "Q2"}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(kFileStream, "");
        ASSERT_NE(Open(ZELK_EAS_LOCK_WRITE), nullptr);
        // The result counts the bytes handed in, not the stored value: "wxyz" at position 8
        // returns 4 although 12 bytes are stored.
        for (const Step &s : c.steps)
            ASSERT_EQ(Write(s.name, s.value, s.position), static_cast<int>(s.value.size()));
        const std::string expected = StreamBytes(c.result);
        const std::string bytes = readFile(kFileStream);
        EXPECT_EQ(bytes, expected) << firstDifference(bytes, expected);
        // The handle mirrors the file: a fresh read gives the same table.
        std::vector<std::pair<uint32_t, std::string>> written, reread;
        // Copied out before CloseAll gives up the handle. The names become strings, so the
        // comparison is by text and not by pointer.
        for (int i = 0; i < stream_->header.numAttrs; ++i)
            written.emplace_back(stream_->entries[i].offset, stream_->entries[i].name);
        CloseAll();
        ASSERT_NE(Open(ZELK_EAS_LOCK_READ), nullptr);
        for (int i = 0; i < stream_->header.numAttrs; ++i)
            reread.emplace_back(stream_->entries[i].offset, stream_->entries[i].name);
        EXPECT_EQ(written, reread);
        CloseAll();
    }
}

TEST_F(EaStream, FlagsRefuseAWriteAndChangeNothing)
{
    ASSERT_NE(Open(ZELK_EAS_LOCK_WRITE), nullptr);
    ASSERT_EQ(Write("present", "old"), 3);
    const std::string before = readFile(kFileStream);

    // Cleared so that an older errno cannot satisfy the check after the call.
    errno = 0;
    // REPLACE alone would create the name; MUST_EXIST turns its absence into an error.
    EXPECT_EQ(Write("absent", "v", 0, ZELK_EAS_MUST_EXIST | ZELK_EAS_REPLACE), -1);
    EXPECT_EQ(errno, ENOENT);
    errno = 0;
    // Flags of 0 let a write create but not replace, so a name already there gives EEXIST.
    EXPECT_EQ(Write("present", "new", 0, 0), -1);
    EXPECT_EQ(errno, EEXIST);
    // An empty value over a present name is no failure.
    EXPECT_EQ(Write("present", "", 0, 0), 0);
    EXPECT_EQ(stream_->header.numAttrs, 1);
    // One comparison covers the three calls above, the two refused ones and the empty one.
    EXPECT_EQ(readFile(kFileStream), before);
    // Must exist and is there: replaced.
    EXPECT_EQ(Write("present", "NEW", 0, ZELK_EAS_MUST_EXIST | ZELK_EAS_REPLACE), 3);
    EXPECT_EQ(readFile(kFileStream), StreamBytes({{"present", "NEW"}}));
}

TEST_F(EaStream, ArgumentsAndTheReadLockAreRefused)
{
    writeFile(kFileStream, StreamBytes({{"a", "1"}}));
    ASSERT_NE(Open(ZELK_EAS_LOCK_READ), nullptr);
    // The code read below has to come from this call, so any earlier one is wiped first.
    YLIBCErrorSetCode(0);
    EXPECT_EQ(Write("b", "2"), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), 0x0300);
    EXPECT_EQ(readFile(kFileStream), StreamBytes({{"a", "1"}}));
    ASSERT_EQ(ZELKEASClose(stream_), 0);
    stream_ = nullptr;

    ASSERT_NE(Open(ZELK_EAS_LOCK_WRITE), nullptr);
    const struct {
        const char *what;
        std::string name;
        const void *value;
        size_t size;
    } refused[] = {
        {"a name of 255 bytes", std::string(255, 'n'), "v", 1},
        {"a value of NULL with a length", "b", nullptr, 4},
    };
    for (const auto &r : refused) {
        SCOPED_TRACE(r.what);
        YLIBCErrorSetCode(0);
        // Calls the library directly, as the Write helper takes its value from a string and cannot
        // pass NULL with a length. The name of 255 bytes would need 256 with its NUL, one more
        // than the length byte holds.
        EXPECT_EQ(ZELKEASWrite(stream_, r.name.c_str(), r.value, r.size, 0, 1), -1);
        EXPECT_EQ(YLIBCErrorGetCode(), 0x0D00);
    }
    // 254 bytes still fit the name length byte with the NUL.
    EXPECT_EQ(Write(std::string(254, 'n'), "v"), 1);
    EXPECT_EQ(ZELKEASOpen(-1, 1), nullptr);
    EXPECT_EQ(YLIBCErrorGetCode(), 0x0D00);
    EXPECT_EQ(ZELKEASClose(nullptr), -1);
}

TEST_F(EaStream, ASecondProcessIsRefusedAtOnceWhileTheWriteLockIsHeld)
{
    writeFile(kFileStream, StreamBytes({{"a", "1"}}));
    ASSERT_NE(Open(ZELK_EAS_LOCK_WRITE), nullptr);
    for (int mode : {ZELK_EAS_LOCK_WRITE, ZELK_EAS_LOCK_READ}) {
        SCOPED_TRACE(mode == ZELK_EAS_LOCK_WRITE ? "write lock" : "read lock");
        // The child opens the file for itself and answers 0 when it is refused with 0x0400. An
        // open that waited for the lock would hang here, because the parent keeps it until
        // CloseAll below.
        EXPECT_EQ(inChild([mode] {
                      const int fd = open(kFileStream, O_RDWR);
                      PZELKEASTREAM other = ZELKEASOpen(fd, mode);
                      return other == nullptr && YLIBCErrorGetCode() == 0x0400 ? 0 : 1;
                  }),
                  0);
    }
    // Once it is dropped the other process gets it.
    CloseAll();
    EXPECT_EQ(inChild([] {
                  const int fd = open(kFileStream, O_RDWR);
                  return ZELKEASOpen(fd, ZELK_EAS_LOCK_WRITE) != nullptr ? 0 : 1;
              }),
              0);
}

TEST_F(EaStream, SearchFindsTheLaterOfEqualNames)
{
    // Laid out by StreamBytes because Write would replace the first "x" instead of adding a
    // second. The entries have the indexes 0, 1 and 2, so a result of 2 rather than 0 shows that
    // the later one wins.
    writeFile(kFileStream, StreamBytes({{"x", "first"}, {"y", "-"}, {"x", "second"}}));
    ASSERT_NE(Open(ZELK_EAS_LOCK_READ), nullptr);
    EXPECT_EQ(EASSearch(stream_, "x"), 2);
    EXPECT_EQ(EASSearch(stream_, "y"), 1);
    YLIBCErrorSetCode(0);
    EXPECT_EQ(EASSearch(stream_, "X"), -1); // case counts
    EXPECT_EQ(YLIBCErrorGetCode(), 0x2000);
}

TEST_F(EaStream, TheTableGrowsByFiveSlots)
{
    // A file holding no attribute (its header only) starts with five slots.
    writeFile(kFileStream, StreamBytes({}));
    ASSERT_NE(Open(ZELK_EAS_LOCK_WRITE), nullptr);
    EXPECT_EQ(stream_->allocated, 5);
    std::vector<Attr> attrs;
    // The value of round i is i bytes long, so the expected result is i itself. Five writes fill
    // the first slots; the sixth raises allocated from 5 to 10.
    for (int i = 1; i <= 6; ++i) {
        attrs.push_back({"attr" + std::to_string(i), std::string(static_cast<size_t>(i), 'v')});
        ASSERT_EQ(Write(attrs.back().name, attrs.back().value), i);
        EXPECT_EQ(stream_->allocated, i <= 5 ? 5 : 10) << i;
    }
    // Slots 6 to 9 are allocated but hold no attribute, which a null name marks.
    for (int i = 6; i < 10; ++i)
        EXPECT_EQ(stream_->entries[i].name, nullptr);
    EXPECT_EQ(readFile(kFileStream), StreamBytes(attrs));
    // An empty file opened and closed without a write stays empty.
    CloseAll();
    writeFile(kFileStream, "");
    ASSERT_NE(Open(ZELK_EAS_LOCK_WRITE), nullptr);
    CloseAll();
    EXPECT_EQ(readFile(kFileStream), "");
}

TEST_F(EaStream, DamagedFilesAreRefusedAndLeftAsTheyAre)
{
    // The entries lie at 120 and 136 and the data starts at 152: a's 20 bytes at 152 to 171, b's
    // 12 at 172 to 183, 184 bytes in all. The patches below are aimed at these places.
    const std::string sound =
        StreamBytes({{"a", std::string(20, '\0')}, {"b", std::string(12, 'y')}});
    // Overwrites one 4-byte field in a copy of the sound file. The places used are 100 for the
    // header's data length, 120 and 124 for a's offset and length, and 136 for b's offset.
    auto patched = [&](size_t at, uint32_t v) {
        std::string bytes = sound;
        std::string field;
        appendBe32(field, v);
        bytes.replace(at, 4, field);
        return bytes;
    };
    // The count is the 16-bit field at 118, right before the table, high byte first.
    auto count = [&](uint16_t n) {
        std::string bytes = sound;
        bytes[118] = static_cast<char>(n >> 8);
        bytes[119] = static_cast<char>(n & 0xff);
        return bytes;
    };
    const uint32_t dataStart = 120 + 16 + 16;
    // Worked out: a at 172 with 20 bytes ends at 192, past 184. With length 24 it ends at 176,
    // inside b; with 16 it ends at 168, four bytes short of b. Forty entries need at least 480
    // bytes. A file of 100 bytes lacks part of the 120-byte header and gets a code of its own.
    const struct {
        const char *what;
        std::string bytes;
        int code;
    } cases[] = {
        {"an entry's value past the data area", patched(120, dataStart + 20), 0x4000},
        {"an entry's length past the data area", patched(124, 200), 0x4000},
        {"an entry before the data start", patched(136, 120), 0x4000},
        {"a data length past the end of the file", patched(100, 4096), 0x4000},
        {"a count one below the entries", count(1), 0x4000},
        {"a count one above the entries", count(3), 0x4000},
        {"a count whose table runs past the end", count(40), 0x4000},
        {"values that overlap", patched(124, 24), 0x4000},
        {"a gap between values", patched(124, 16), 0x4000},
        {"a header cut short", sound.substr(0, 100), 0x0A00},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(kFileStream, c.bytes);
        YLIBCErrorSetCode(0);
        EXPECT_EQ(Open(ZELK_EAS_LOCK_WRITE), nullptr);
        EXPECT_EQ(YLIBCErrorGetCode(), c.code);
        // Open has stored the descriptor although the stream was refused, so it is closed by hand
        // and reset for the next case; stream_ is null already.
        close(fd_);
        fd_ = -1;
        EXPECT_EQ(readFile(kFileStream), c.bytes);
    }
    // The refused open dropped its lock: another process can take it.
    EXPECT_EQ(inChild([&] {
                  // The last case left a file of 100 bytes. The child puts the sound one back
                  // first, or the open would fail whatever the lock.
                  writeFile(kFileStream, sound);
                  const int fd = open(kFileStream, O_RDWR);
                  return ZELKEASOpen(fd, ZELK_EAS_LOCK_WRITE) != nullptr ? 0 : 1;
              }),
              0);
}

TEST_F(EaStream, AWriteThatFailsBeforeItsFirstByteLeavesTheHandleAsItWas)
{
    writeFile(kFileStream, StreamBytes({{"a", "xyz"}, {"b", "12"}}));
    ASSERT_NE(Open(ZELK_EAS_LOCK_WRITE), nullptr);
    // A copy by value, so that what the writes do to the handle cannot change it.
    const ZELKEASHEADER header = stream_->header;
    std::vector<std::tuple<uint32_t, uint32_t, std::string>> before;
    for (int i = 0; i < stream_->header.numAttrs; ++i)
        before.emplace_back(stream_->entries[i].offset, stream_->entries[i].length,
                            stream_->entries[i].name);
    // The values are gone under the handle: every write's read of the data
    // area comes up short.
    ASSERT_EQ(ftruncate(fd_, 140), 0);
    // The whole file had 157 bytes with its values from 152 on, so a cut at 140 takes part of the
    // second entry too. The handle still lists both attributes.
    const std::string cut = readFile(kFileStream);
    // "new" would add an entry and "a" would replace one, so both ways through a write are tried.
    for (const char *name : {"new", "a"}) {
        SCOPED_TRACE(name);
        YLIBCErrorSetCode(0);
        EXPECT_EQ(Write(name, "value"), -1);
        EXPECT_EQ(YLIBCErrorGetCode(), 0x0A00);
        std::vector<std::tuple<uint32_t, uint32_t, std::string>> after;
        for (int i = 0; i < stream_->header.numAttrs; ++i)
            after.emplace_back(stream_->entries[i].offset, stream_->entries[i].length,
                               stream_->entries[i].name);
        EXPECT_EQ(after, before);
        EXPECT_EQ(stream_->header.numAttrs, header.numAttrs);
        EXPECT_EQ(stream_->header.dataStart, header.dataStart);
        EXPECT_EQ(stream_->header.dataLength, header.dataLength);
        EXPECT_EQ(stream_->header.totalSize, header.totalSize);
        // Two entries are live, so slot 2 is where "new" would have gone.
        EXPECT_EQ(stream_->entries[2].name, nullptr);
        EXPECT_EQ(readFile(kFileStream), cut);
    }
}

// Every write of the stream file failed in turn (the stand-in's fault
// rule on its path): the file reads back as it was and the handle is as
// it was, so the same write then succeeds and gives the file an unbroken
// write gives.
TEST_F(EaStream, AWriteFailingAtAnyOfItsWritesLeavesTheFileAndTheHandleAsTheyWere)
{
    ASSERT_TRUE(ylib_testing::loaded());
    const std::string before = StreamBytes({{"a", "xyz"}, {"b", "12"}});
    struct Case {
        const char *name, *value;
        uint32_t position;
    };
    // A new name, a value that grows from 3 to 12 bytes, and one that keeps its length: "3" at
    // position 1 turns "12" into "13".
    const Case cases[] = {{"new", "value", 0}, {"a", "longer value", 0}, {"b", "3", 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Restores the file and opens a new handle, so that no round builds on the one before. The
        // old stream and descriptor are released first, and their lock with them.
        auto fresh = [&] {
            if (stream_)
                ZELKEASClose(stream_);
            if (fd_ >= 0)
                close(fd_);
            stream_ = nullptr;
            writeFile(kFileStream, before);
            return Open(ZELK_EAS_LOCK_WRITE) != nullptr;
        };
        ASSERT_TRUE(fresh());
        // Not meant to strike: its nth is out of reach, and the rule serves to count the writes of
        // an undisturbed run.
        ylib_testing::Fault counter{.call = "write", .device = kFileStream, .nth = UINT_MAX};
        ylib_testing::addFault(counter);
        ASSERT_EQ(Write(c.name, c.value, c.position), static_cast<int>(std::strlen(c.value)));
        // Taken before clearFaults; index 0 is the one rule just added.
        const unsigned writes = static_cast<unsigned>(ylib_testing::faultCalls(0));
        ylib_testing::clearFaults();
        const std::string after = readFile(kFileStream);
        // With no writes counted the loop below would not run and the test would pass without a
        // check.
        ASSERT_GE(writes, 1u);
        for (unsigned n = 1; n <= writes; ++n) {
            SCOPED_TRACE("write " + std::to_string(n) + " of " + std::to_string(writes));
            ASSERT_TRUE(fresh());
            ylib_testing::addFault({.call = "write", .device = kFileStream, .nth = n, .error = ENOSPC});
            YLIBCErrorSetCode(0);
            EXPECT_EQ(Write(c.name, c.value, c.position), -1);
            // Lifted before the retry below, which has to run undisturbed on the same handle.
            ylib_testing::clearFaults();
            EXPECT_EQ(YLIBCErrorGetCode(), 0x0B00);
            // From n = 2 on, earlier writes have gone through by now, so equality with before also
            // shows that their bytes were taken back.
            const std::string now = readFile(kFileStream);
            EXPECT_EQ(now, before) << firstDifference(now, before);
            EXPECT_EQ(Write(c.name, c.value, c.position), static_cast<int>(std::strlen(c.value)));
            EXPECT_EQ(readFile(kFileStream), after);
        }
    }
}

} // namespace
