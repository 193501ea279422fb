// The AppleDouble conversions between resource side files and "._"
// companions, against sources and results laid out here byte by byte.
#include <gtest/gtest.h>

#include <cerrno>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "testing/support/compare/byte_compare.h"
#include "testing/support/compare/file_state.h"
#include "testing/support/fixtures/shares.h"
#include "testing/support/root/fixture.h"
#include "zelk_ea.h"

namespace {

using namespace ylib_testing;

// Each field is written as four big-endian bytes, so one descriptor takes 12 bytes of the file.
struct Desc {
    uint32_t id, offset, length;
};

// Must be exactly 16 bytes long: together with the magic, the version and the two-byte count it
// makes the 26-byte header that every offset below is worked out from.
const std::string kFiller = "Source filler 16";

// An AppleDouble file: header, descriptors, then each piece of data at its
// offset (zeros between).
std::string Adouble(uint32_t version, const std::vector<Desc> &descs,
                    const std::map<uint32_t, std::string> &data, const std::string &filler = kFiller)
{
    // Descriptors start at byte 26 and take 12 bytes each, so data can begin at 50 with two
    // entries, 86 with five and 182 with thirteen. A smaller offset in the data map would
    // overwrite descriptors. Nothing ties the map to the descriptors, which lets a test plant
    // bytes that no descriptor claims.
    std::string out;
    appendBe32(out, 0x00051607);
    appendBe32(out, version);
    out += filler;
    out += static_cast<char>(descs.size() >> 8);
    out += static_cast<char>(descs.size() & 0xff);
    for (const Desc &d : descs) {
        appendBe32(out, d.id);
        appendBe32(out, d.offset);
        appendBe32(out, d.length);
    }
    // The gap is filled first because replace() throws when its position lies past the end; at
    // exactly the end it appends.
    for (const auto &[offset, bytes] : data) {
        if (out.size() < offset)
            out.resize(offset, '\0');
        out.replace(offset, bytes.size(), bytes);
    }
    return out;
}

// The run repeats every 23 bytes, so a block copied from the wrong offset compares unequal unless
// the shift is a multiple of 23.
std::string Pattern(size_t n, char first)
{
    std::string s;
    for (size_t i = 0; i < n; ++i)
        s += static_cast<char>(first + i % 23);
    return s;
}

const std::string kFinder = Pattern(32, 'F');
const std::string kFork100 = Pattern(100, 'a');
const std::string kFork10 = Pattern(10, 'k');

// The thirteen-entry layout of native resource side files.
std::string ThirteenEntrySource()
{
    // The Finder information's descriptor before the fork's, as the result
    // lists them; the others are of no interest to the conversion.
    std::vector<Desc> descs = {{9, 653, 32}, {2, 741, 100}};
    // Eleven filler entries, ids 20 to 30, bring the count to thirteen. They point at offsets 200
    // to 210, past the descriptors' end at 26 + 13 * 12 = 182.
    for (uint32_t id = 20; id < 31; ++id)
        descs.push_back({id, 180 + id, 1});
    return Adouble(0x00020000, descs, {{214, "stray bytes"}, {653, kFinder}, {741, kFork100}});
}

std::string FiveEntrySource()
{
    // The pieces up to 541 hold real bytes, so a conversion that carries them over shows up
    // against the zeros expected of it. The fork ends the file at 589 + 10 = 599 bytes.
    return Adouble(0x00010000, {{3, 86, 8}, {4, 341, 5}, {7, 541, 16}, {9, 557, 32}, {2, 589, 10}},
                   {{86, "realname"}, {341, "notes"}, {541, Pattern(16, '0')}, {557, kFinder},
                    {589, kFork10}});
}

class EaAdouble : public ::testing::Test {
protected:
    void SetUp() override
    {
        makeDir("/volume1/share/@eaDir", 0777);
        makeDir("/volumeUSB1/usbshare", 0777);
    }
    const std::string src_ = "/volume1/share/@eaDir/f@ZelkResource";
    const std::string dst_ = "/volumeUSB1/usbshare/._f";
};

// The expected files are built by hand rather than with Adouble(), so that a mistake in the helper
// cannot hide in both source and result. The mode argument picks the conversion: 0 gives two
// entries, 1 keeps the five-entry version 1 layout, 2 copies the bytes.
TEST_F(EaAdouble, ConvertedLayoutsHoldTheFinderInformationAndTheFork)
{
    std::string twoEntry182;
    appendBe32(twoEntry182, 0x00051607);
    appendBe32(twoEntry182, 0x00020000);
    // The explicit length is needed because the count's first byte is a NUL, which would otherwise
    // end the literal at once.
    twoEntry182 += kFiller + std::string("\0\x02", 2);
    // Two descriptors in id, offset, length order: Finder information at 26 + 2 * 12 = 50, and the
    // fork right behind it at 50 + 32 = 82.
    for (uint32_t v : {9u, 50u, 32u, 2u, 82u, 100u})
        appendBe32(twoEntry182, v);
    twoEntry182 += kFinder + kFork100;
    ASSERT_EQ(twoEntry182.size(), 182u);

    // The same header and descriptors up to the fork's length.
    std::string twoEntry92 = twoEntry182.substr(0, 26 + 20);
    // The cut at 46 drops the fork's old length of 100; the new one completes the descriptor,
    // giving 46 + 4 + 32 + 10 = 92 bytes.
    appendBe32(twoEntry92, 10);
    twoEntry92 += kFinder + kFork10;
    ASSERT_EQ(twoEntry92.size(), 92u);

    std::string version1;
    appendBe32(version1, 0x00051607);
    appendBe32(version1, 0x00010000);
    version1 += kFiller + std::string("\0\x05", 2);
    // Entries 3, 4 and 7 keep their offsets but get length 0; the area they pointed to, from 86 to
    // 557, becomes zeros.
    for (uint32_t v : {3u, 86u, 0u, 4u, 341u, 0u, 7u, 541u, 0u, 9u, 557u, 32u, 2u, 589u, 10u})
        appendBe32(version1, v);
    version1 += std::string(557 - 86, '\0') + kFinder + kFork10;

    const std::string mac = Adouble(0x00020000, {{9, 50, 32}, {2, 82, 4}}, {{50, kFinder}, {82, "fork"}});
    const struct {
        const char *what;
        std::string source;
        int mode;
        std::string expected;
    } cases[] = {
        {"thirteen entries to the companion", ThirteenEntrySource(), 0, twoEntry182},
        {"five entries to the companion", FiveEntrySource(), 0, twoEntry92},
        {"five entries towards the native side file", FiveEntrySource(), 1, version1},
        {"a companion already in two entries", mac, 0, mac},
        {"a version 2 companion towards the native side file", mac, 1, mac},
        {"a plain copy", "any bytes at all", 2, "any bytes at all"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(src_, c.source, 0640);
        ASSERT_EQ(EACopyAdouble(src_.c_str(), dst_.c_str(), c.mode), 0);
        const std::string got = readFile(dst_);
        EXPECT_EQ(got, c.expected) << firstDifference(got, c.expected);
        // Conversion must leave the side file as it was.
        EXPECT_EQ(readFile(src_), c.source);
        struct stat st {};
        ASSERT_EQ(stat(dst_.c_str(), &st), 0);
        // Converted files are open to all as the file services expect;
        // copies keep the source's bits.
        const bool converted = c.mode < 2 && c.source != mac;
        EXPECT_EQ(st.st_mode & 07777, converted ? 0777u : 0640u);
        // Each case has to start without a destination, or a result left by the previous one could
        // pass for its own.
        unlink(dst_.c_str());
    }
}

TEST_F(EaAdouble, RefusedNamesVersionsAndMissingSourcesLeaveNothing)
{
    writeFile(src_, ThirteenEntrySource());
    const std::string folder = "/volumeUSB1/usbshare/";
    // Names are refused in modes 0 and 3, with -32 for the icon name in either case of letters and
    // -33 for a reserved character. A missing source counts as success in mode 0 but fails a plain
    // copy.
    const struct {
        const char *what;
        std::string src, dst;
        int mode, result;
        bool written;
    } cases[] = {
        {"a folder icon's companion", src_, folder + "._ICON\r", 0, -32, false},
        {"a folder icon's companion, checked copy", src_, folder + "._icon\r", 3, -32, false},
        {"a colon", src_, folder + "._a:b", 0, -33, false},
        {"a question mark, checked copy", src_, folder + "._a?b", 3, -33, false},
        {"a line feed", src_, folder + "._a\nb", 0, -33, false},
        {"a plain copy checks no name", src_, folder + "._a:b", 2, 0, true},
        {"a missing source", "/volume1/share/@eaDir/none@ZelkResource", dst_, 0, 0, false},
        {"a missing source, plain copy", "/volume1/share/@eaDir/none", dst_, 2, -1, false},
        {"no source", "", dst_, 0, -1, false},
        {"an unknown mode", src_, dst_, 4, -1, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // An empty source in the table stands for a null pointer.
        EXPECT_EQ(EACopyAdouble(c.src.empty() ? nullptr : c.src.c_str(), c.dst.c_str(), c.mode),
                  c.result);
        EXPECT_EQ(exists(c.dst), c.written);
        unlink(c.dst.c_str());
    }
    // An empty source is treated like a missing one in mode 0: success, with nothing written.
    writeFile(src_, "");
    EXPECT_EQ(EACopyAdouble(src_.c_str(), dst_.c_str(), 0), 0);
    EXPECT_FALSE(exists(dst_));
    // The layout is otherwise well formed, so the version number alone causes this refusal.
    writeFile(src_, Adouble(0x00030000, {{9, 50, 32}}, {{50, kFinder}}));
    EXPECT_EQ(EACopyAdouble(src_.c_str(), dst_.c_str(), 0), -1);
    EXPECT_FALSE(exists(dst_));
    // Five bytes end before the 26-byte header does.
    writeFile(src_, "short");
    EXPECT_EQ(EACopyAdouble(src_.c_str(), dst_.c_str(), 0), -5);
    EXPECT_FALSE(exists(dst_));
    // A version 1 source whose fork is shorter than it says fails whole.
    writeFile(src_, FiveEntrySource().substr(0, 595));
    // Cut at 595 of 599 bytes, the fork has 6 of its 10 bytes.
    EXPECT_EQ(EACopyAdouble(src_.c_str(), dst_.c_str(), 0), -5);
    EXPECT_FALSE(exists(dst_));
}

TEST_F(EaAdouble, AFullVolumeLeavesNoPartialCompanion)
{
    // The volume holds 64 KiB and the fork is four times that, so writing must run out of space
    // partway.
    Volume usb("/volumeUSB2", 64 * 1024);
    const std::string dst = "/volumeUSB2/._big";
    std::vector<Desc> descs;
    // Still thirteen entries, but here the fork's descriptor (2) comes before the Finder
    // information's (9); the others have no length.
    for (uint32_t id = 1; id <= 13; ++id)
        descs.push_back(id == 9 ? Desc{9, 653, 32} : id == 2 ? Desc{2, 741, 256 * 1024} : Desc{id + 20, 0, 0});
    writeFile(src_, Adouble(0x00020000, descs, {{653, kFinder}, {741, Pattern(256 * 1024, 'A')}}));
    EXPECT_EQ(EACopyAdouble(src_.c_str(), dst.c_str(), 0), -9);
    EXPECT_FALSE(exists(dst));
    writeFile(src_, Adouble(0x00010000, {{9, 557, 32}, {2, 589, 256 * 1024}},
                            {{557, kFinder}, {589, Pattern(256 * 1024, 'B')}}));
    // Mode 1 takes the version 1 path, which has to clean up after a failed write as well.
    EXPECT_EQ(EACopyAdouble(src_.c_str(), dst.c_str(), 1), -9);
    EXPECT_FALSE(exists(dst));
}

TEST_F(EaAdouble, ALinkAtTheDestinationIsReplacedAndItsTargetKept)
{
    writeFile("/etc/zelk-target", "root's file\n", 0600);
    const std::string mac =
        Adouble(0x00020000, {{9, 50, 32}, {2, 82, 4}}, {{50, kFinder}, {82, "fork"}});
    const struct {
        const char *what;
        std::string source;
        int mode;
    } cases[] = {
        {"conversion", ThirteenEntrySource(), 0},
        {"version 1 conversion", FiveEntrySource(), 1},
        {"two-entry copy", mac, 0},
        {"plain copy", mac, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(src_, c.source);
        ASSERT_EQ(symlink("/etc/zelk-target", dst_.c_str()), 0);
        EXPECT_EQ(EACopyAdouble(src_.c_str(), dst_.c_str(), c.mode), 0);
        EXPECT_EQ(readFile("/etc/zelk-target"), "root's file\n");
        struct stat st {};
        // lstat looks at the name itself; stat would report a regular file even if the link were
        // still there.
        ASSERT_EQ(lstat(dst_.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        unlink(dst_.c_str());
    }
    // A link as the source is not followed either.
    unlink(src_.c_str());
    ASSERT_EQ(symlink("/etc/zelk-target", src_.c_str()), 0);
    EXPECT_EQ(EACopyAdouble(src_.c_str(), dst_.c_str(), 2), -1);
    // The link's target exists, so these results come from the link itself. In mode 0 it gives -2,
    // unlike a missing source, which gives 0.
    EXPECT_EQ(EACopyAdouble(src_.c_str(), dst_.c_str(), 0), -2);
    EXPECT_FALSE(exists(dst_));
}

} // namespace
