// The share database: the stored record bytes, the open that builds and
// rebuilds from the Samba configuration, look-ups by name and by path,
// kinds, recycle bins and changes that must never lose a share.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "testing/support/compare/list_items.h"
#include "testing/support/fixtures/accounts.h"
#include "testing/support/fixtures/shares.h"
#include "testing/support/fixtures/table_damage.h"
#include "testing/support/root/child.h"
#include "testing/support/root/fixture.h"
#include "ylib_bdb.h"
#include "ylib_error.h"
#include "zelk_share.h"

namespace {

using namespace ylib_testing;
using Bytes = std::vector<unsigned char>;
using Db = ShareDb;
using Spec = ShareSpec;

// The copy lets a caller release the source buffer before comparing: the packed block is freed,
// and only then checked against encodeShare.
Bytes bytesOf(const void *p, size_t cb)
{
    const auto *b = static_cast<const unsigned char *>(p);
    return Bytes(b, b + cb);
}

// Shifts of 24, 16, 8 and 0 put the high byte first whatever the host's own byte order, so 0x120
// goes out as 00 00 01 20.
void putBe(Bytes &out, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<unsigned char>(v >> shift));
}

// The stored form written out by hand: a zero word, 13 big-endian words
// (string offsets from the 52-byte header), then the strings as the record
// lays them out: the read list lowest, the name highest, an empty string
// at the last byte.
Bytes encodeShare(const Spec &s)
{
    const std::string *order[6] = {&s.read, &s.write, &s.deny, &s.path, &s.comment, &s.name};
    std::string area;
    // Zero can mean "not placed yet" because a real string offset is at least 52.
    uint32_t at[6] = {};
    for (int i = 0; i < 6; ++i) {
        if (order[i]->empty())
            continue;
        at[i] = static_cast<uint32_t>(52 + area.size());
        area += *order[i] + '\0';
    }
    const uint32_t last = static_cast<uint32_t>(52 + area.size() - 1);
    for (auto &a : at)
        if (a == 0)
            a = last;
    Bytes out;
    putBe(out, 0);
    // Header order: name, comment, path, deny, write, read.
    for (const int i : {5, 4, 3, 2, 1, 0})
        putBe(out, at[i]);
    putBe(out, static_cast<uint32_t>(s.fType));
    putBe(out, static_cast<uint32_t>(s.browseable));
    putBe(out, static_cast<uint32_t>(s.ftpDisable));
    putBe(out, s.flags);
    // This word is the length of the whole value: the leading zero word, the 52-byte header and
    // the strings. The next word leaves out the leading word, which is also where the string
    // offsets start counting, so it is one past the highest valid offset.
    putBe(out, static_cast<uint32_t>(56 + area.size()));
    putBe(out, static_cast<uint32_t>(52 + area.size()));
    putBe(out, static_cast<uint32_t>(s.lenEncKey));
    out.insert(out.end(), area.begin(), area.end());
    return out;
}

// A null record ends only this helper, not the test that called it, so a caller that goes on to
// use the record needs a check of its own.
void expectShareIs(const ZELKSHARE *got, const Spec &want)
{
    ASSERT_NE(got, nullptr);
    EXPECT_STREQ(got->szName, want.name.c_str());
    EXPECT_STREQ(got->szComment, want.comment.c_str());
    EXPECT_STREQ(got->szPath, want.path.c_str());
    EXPECT_STREQ(got->szDenyList, want.deny.c_str());
    EXPECT_STREQ(got->szWriteList, want.write.c_str());
    EXPECT_STREQ(got->szReadList, want.read.c_str());
    EXPECT_EQ(got->fType, want.fType);
    EXPECT_EQ(got->browseable, want.browseable);
    EXPECT_EQ(got->ftpDisable, want.ftpDisable);
    EXPECT_EQ(got->flags, want.flags) << want.name;
    EXPECT_EQ(got->lenEncKey, want.lenEncKey);
}

// The music section fills both lists and the comment, so a look-up can show that each value came
// through, while video has nothing but a path. The tests count on the lower-case spelling of the
// names.
const char kBaseConf[] = "[global]\n"
                         "\tworkgroup=WORKGROUP\n"
                         "[music]\n"
                         "\tpath=/volume1/music\n"
                         "\tcomment=\"Tunes\"\n"
                         "\tread list=bob\n"
                         "\twrite list=alice\n"
                         "\tguest ok=yes\n"
                         "\twriteable=no\n"
                         "[video]\n"
                         "\tpath=/volume1/video\n";

// The accounts come first because the lists in the configuration name alice and bob, and a
// database build checks lists against the user database.
void baseAppliance(const std::string &conf = kBaseConf)
{
    writeShareAccounts({"alice", "bob", "eve"}, {{"users", {}}, {"staff", {"alice"}}});
    writeSmbConf(conf);
}

// The check is an EXPECT because a fatal ASSERT needs a function that returns void. A failed open
// therefore still returns null, and tests that go on to use the handle assert on it where that
// matters.
Db openDb()
{
    Db db(ZELKShareDBOpen());
    EXPECT_NE(db, nullptr) << std::hex << YLIBCErrorGetCode();
    return db;
}

// A record the live file holds only until the next rebuild.
void markLiveFile()
{
    PYLIBBDB raw = YLIBCBdbOpen(ZELK_SHARE_DB_PATH, O_RDWR, 0);
    ASSERT_NE(raw, nullptr);
    ASSERT_EQ(YLIBCBdbSet(raw, "#MARK", 6, "x", 1), 0);
    ASSERT_EQ(YLIBCBdbClose(raw), 0);
}

// Looks through the handle it is given and not by path, so it tells which file that handle reads,
// even after the live file has been replaced by another.
bool hasMark(PZELKSHAREDB db)
{
    void *data = nullptr;
    size_t cb = 0;
    const bool found = YLIBCBdbGet(db->pBdb, "#MARK", 6, &data, &cb) == 0;
    YLIBCBdbFree(data);
    return found;
}

TEST(ShareDbRecord, PackedBytesAreTheBigEndianStoredForm)
{
    baseAppliance();
    // The numbers differ from one another so that two swapped words would show. The strings take
    // 37 bytes, making a value of 93: the path is at offset 62, the comment at 77, the name at 83,
    // and the one empty list points at 88, the final NUL.
    const Spec spec{"Tunes", "songs", "/volume1/tunes", "", "alice", "bob", 2, 1, 5, 0x120, 32};
    const ZELKSHARE t = spec.templ();
    Share built(ZELKShareAlloc(&t));
    ASSERT_NE(built, nullptr);
    size_t cb = 0;
    void *packed = ZELKShareDBPack(built.get(), &cb);
    ASSERT_NE(packed, nullptr);
    const Bytes got = bytesOf(packed, cb);
    std::free(packed);
    EXPECT_EQ(got, encodeShare(spec));

    // What the database holds under the upper-cased key with its NUL is
    // the same bytes, and they read back as the record.
    Db db = openDb();
    // A null old name makes this an add and not a change of an existing record.
    ASSERT_EQ(ZELKShareDBSet(db.get(), nullptr, &t), 0);
    void *data = nullptr;
    size_t cbData = 0;
    ASSERT_EQ(YLIBCBdbGet(db->pBdb, "TUNES", 6, &data, &cbData), 0);
    EXPECT_EQ(bytesOf(data, cbData), encodeShare(spec));
    YLIBCBdbFree(data);
    PZELKSHARE back = nullptr;
    ASSERT_EQ(ZELKShareDBGet(db.get(), "tunes", &back), 0);
    Share owner(back);
    expectShareIs(back, spec);
    // The strings live in the same block behind the structure, so the block must have room for the
    // 93 - 56 = 37 string bytes on top of it.
    EXPECT_GE(back->cbAlloc, static_cast<int>(sizeof(ZELKSHARE) + cbData - 56));
}

TEST(ShareDbRecord, DamagedValuesAreRefusedNotRepaired)
{
    const Spec spec{"music", "", "/volume1/music", "", "", "", 1, 1, 0, 0, 32};
    const Bytes good = encodeShare(spec);
    // The offsets pick the low byte of a big-endian word, so a single changed byte is enough. In
    // the 77-byte good value the length word becomes 127, the name offset goes from 67 to 240 and
    // the path offset from 52 to 8. The cut leaves 40 bytes, fewer than the 56 that come before
    // the strings.
    struct Case {
        const char *what;
        size_t at;       // byte to change
        unsigned char to;
        size_t cut;      // bytes taken off the end
    } cases[] = {
        {"leading word not zero", 3, 1, 0},
        {"length word differs", 4 + 10 * 4 + 3, 0x7F, 0},
        {"name offset past the end", 4 + 3, 0xF0, 0},
        {"path offset inside the header", 4 + 2 * 4 + 3, 8, 0},
        {"last byte not a NUL", good.size() - 1, 'x', 0},
        {"value shorter than its header", 0, 0, good.size() - 40},
    };
    for (const auto &c : cases) {
        // Each case starts from a fresh copy, so just one thing is wrong with the value and the
        // refusal can be put down to it.
        Bytes bad = good;
        if (c.cut == 0)
            bad[c.at] = c.to;
        else
            bad.resize(bad.size() - c.cut);
        PZELKSHARE out = nullptr;
        EXPECT_EQ(ZELKShareDBUnPack(bad.data(), bad.size(), &out), -1) << c.what;
        EXPECT_EQ(YLIBCErrorGetCode(), 0x0D00) << c.what;
        ZELKShareFree(out);
    }
    // A reused block is grown and keeps nothing of the record before.
    PZELKSHARE block = nullptr;
    // Its strings need 47 bytes against 21 for the first record, which forces the block to grow.
    // Its write and read lists are empty, so text left over from the earlier record would show
    // there.
    const Spec longer{"photo", "a much longer comment", "/volume1/photo", "eve", "", "",
                      1, 0, 0, 0, 16};
    const Bytes big = encodeShare(longer);
    ASSERT_EQ(ZELKShareDBUnPack(good.data(), good.size(), &block), 0);
    ASSERT_EQ(ZELKShareDBUnPack(big.data(), big.size(), &block), 0);
    // Ownership is taken only after the second call, because growing may move the block and change
    // the pointer.
    Share owner(block);
    expectShareIs(block, longer);
}

TEST(ShareDbOpen, BuildsOnceAndRebuildsWhenTheFileIsGoneDamagedOrOutOfDate)
{
    // An ASSERT inside one of these functions ends only that function; the failure is recorded,
    // but the loop body carries on after the change.
    struct Case {
        const char *what;
        void (*change)();
    } cases[] = {
        {"live file deleted", [] { ASSERT_EQ(unlink(ZELK_SHARE_DB_PATH), 0); }},
        {"live file truncated", [] { ASSERT_EQ(truncate(ZELK_SHARE_DB_PATH, 100), 0); }},
        {"live file with a page link past its end",
         [] { damageTable(ZELK_SHARE_DB_PATH, TableDamage::LinkPastEnd); }},
        {"live file with a page linked to itself",
         [] { damageTable(ZELK_SHARE_DB_PATH, TableDamage::SelfLink); }},
        {"live file with a wrong page size",
         [] { damageTable(ZELK_SHARE_DB_PATH, TableDamage::WrongPageSize); }},
        {"configuration touched", [] { shiftMtime(ZELK_SMB_CONF, 5); }},
        {"live file of another owner",
         [] { ASSERT_EQ(chown(ZELK_SHARE_DB_PATH, 1026, 100), 0); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        baseAppliance();
        // Removing the file makes the first open of each case a real build, whatever the case
        // before it left behind.
        unlink(ZELK_SHARE_DB_PATH);
        {
            // The inner scope closes this handle before markLiveFile opens the same file for
            // writing.
            Db db = openDb();
            ASSERT_NE(db, nullptr);
            EXPECT_EQ(YLIBCBdbIsNeedToRebuild(db->pBdb, mtimeOf(ZELK_SMB_CONF)), 0);
        }
        markLiveFile();
        {
            // Nothing changed: the same file, no rebuild.
            Db db = openDb();
            // This is the control for the check after the change: the mark survives an ordinary
            // open, so its absence later can only come from the rebuild.
            EXPECT_TRUE(hasMark(db.get()));
        }
        c.change();
        Db db = openDb();
        ASSERT_NE(db, nullptr);
        EXPECT_FALSE(hasMark(db.get()));
        PZELKSHARE s = nullptr;
        // A missing mark alone would also fit an empty table, so a share from the configuration
        // has to be there as well.
        EXPECT_EQ(ZELKShareDBGet(db.get(), "music", &s), 0);
        ZELKShareFree(s);
        struct stat st {};
        ASSERT_EQ(stat(ZELK_SHARE_DB_PATH, &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0644u);
    }
}

TEST(ShareDbOpen, ABuildThatCannotRunLeavesNoDatabaseAndKeepsTheOldOne)
{
    baseAppliance();
    // No configuration: no database, and no temporary file left behind.
    ASSERT_EQ(unlink(ZELK_SMB_CONF), 0);
    EXPECT_EQ(ZELKShareDBOpen(), nullptr);
    EXPECT_NE(access(ZELK_SHARE_DB_PATH, F_OK), 0);
    // With no match, ls complains only on the discarded error stream, so empty output means that
    // no temporary file exists.
    EXPECT_EQ(run({"sh", "-c", "ls /tmp/.db.zelkshare.tmp* 2>/dev/null"}).out, "");

    // Without the user database no list can be checked: an empty database
    // never stands in for the configuration, and the one there stays.
    writeSmbConf(kBaseConf);
    // The handle is a temporary and closes at the end of this statement; what stays is the built
    // file, which the steps below rely on.
    ASSERT_NE(openDb(), nullptr);
    ASSERT_EQ(run({"sh", "-c", "rm /etc/passwd /tmp/.db.user.*"}).status, 0);
    // The configuration now no longer matches the time the database was built for, so the next
    // open wants a rebuild, and that rebuild cannot run without the users.
    shiftMtime(ZELK_SMB_CONF, 5);
    PZELKSHARE s = nullptr;
    ASSERT_EQ(ZELKShareGet("music", &s), 0);
    Share owner(s);
    EXPECT_STREQ(s->szReadList, "bob");
    EXPECT_EQ(run({"sh", "-c", "ls /tmp/.db.zelkshare.tmp* 2>/dev/null"}).out, "");
    // With the old file gone too there is nothing to fall back on, so the open has to fail and not
    // hand out a database without shares.
    ASSERT_EQ(unlink(ZELK_SHARE_DB_PATH), 0);
    EXPECT_EQ(ZELKShareDBOpen(), nullptr);
}

TEST(ShareDbOpen, AHolderOfAReplacedFileReopensWithoutRebuilding)
{
    baseAppliance();
    Db held = openDb();
    ASSERT_NE(held, nullptr);
    // Another process finds the configuration changed and rebuilds.
    shiftMtime(ZELK_SMB_CONF, 5);
    // The child opens and closes a handle of its own, so the rebuild replaces the file while the
    // parent's handle still refers to the old one.
    ASSERT_EQ(inChild([] {
                  PZELKSHAREDB db = ZELKShareDBOpen();
                  return db != nullptr && ZELKShareDBClose(db) == 0 ? 0 : 1;
              }),
              0);
    // The mark goes into the new file, after the child's rebuild. Seeing it through the held
    // handle below proves both that the handle moved to the new file and that it did not build the
    // file again.
    markLiveFile();
    // The check may close the handle and put another in its place, so the owner lets go of it
    // first and takes back whatever pointer results.
    PZELKSHAREDB raw = held.release();
    // A result of 1 means the handle was exchanged; the second call below gives 0 because the
    // handle is up to date by then.
    EXPECT_EQ(ZELKShareDBCheckAndRebuild(&raw), 1);
    held.reset(raw);
    EXPECT_TRUE(hasMark(held.get()));
    EXPECT_EQ(YLIBCBdbDeprecatedGet(held->pBdb), 0);
    EXPECT_EQ(ZELKShareDBCheckAndRebuild(&raw), 0);
}

TEST(ShareDbLookup, NamesIgnoreCaseKeepTheirSpellingAndAreNeverTakenTwice)
{
    baseAppliance();
    PZELKSHARE s = nullptr;
    ASSERT_EQ(ZELKShareGet("MUSIC", &s), 0);
    Share owner(s);
    // The look-up used MUSIC, yet the name comes back as the configuration spells it: the
    // upper-casing applies to the key and not to the stored name.
    EXPECT_STREQ(s->szName, "music");
    EXPECT_STREQ(s->szComment, "Tunes");
    EXPECT_STREQ(s->szReadList, "bob");
    EXPECT_STREQ(s->szWriteList, "alice");
    EXPECT_EQ(s->fType, 1);

    PZELKSHARE none = nullptr;
    EXPECT_EQ(ZELKShareGet("nothing", &none), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), ZELK_ERR_SHARE_NOT_FOUND);
    ZELKShareFree(none);

    Db db = openDb();
    // Music and music share the key MUSIC. Adding with a null old name must fail here, since
    // storing it would silently replace the path of the existing share.
    const Spec other{"Music", "", "/volume1/other", "", "", "", 1, 1, 0, 0, 32};
    const ZELKSHARE t = other.templ();
    EXPECT_EQ(ZELKShareDBSet(db.get(), nullptr, &t), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), ZELK_ERR_SHARE_EXISTS);
    EXPECT_EQ(ZELKShareDBCheckExists(db.get(), "MUSIC", 5), 1);
    PZELKSHARE kept = nullptr;
    ASSERT_EQ(ZELKShareDBGet(db.get(), "music", &kept), 0);
    Share keptOwner(kept);
    EXPECT_STREQ(kept->szPath, "/volume1/music");
}

TEST(ShareDbLookup, ASetThatCannotBeStoredKeepsTheOldRecord)
{
    baseAppliance();
    Db db = openDb();
    struct Case {
        const char *what;
        Spec spec;
        int code;
    } cases[] = {
        {"bad new name", {"bad/name", "", "/volume1/music", "", "", "", 1, 1, 0, 0, 32}, 0x1200},
        {"relative path", {"tunes", "", "volume1/music", "", "", "", 1, 1, 0, 0, 32}, 0x9A00},
        {"line break in the comment",
         {"tunes", "one\ntwo", "/volume1/music", "", "", "", 1, 1, 0, 0, 32}, 0x0D00},
    };
    // Each change names music as the old record. If the old key were removed before the new record
    // had been accepted, the look-up at the end of the round would fail.
    for (const auto &c : cases) {
        const ZELKSHARE t = c.spec.templ();
        EXPECT_EQ(ZELKShareDBSet(db.get(), "music", &t), -1) << c.what;
        EXPECT_EQ(YLIBCErrorGetCode(), c.code) << c.what;
        PZELKSHARE s = nullptr;
        EXPECT_EQ(ZELKShareDBGet(db.get(), "music", &s), 0) << c.what;
        ZELKShareFree(s);
    }
    // A good rename moves the record.
    const Spec renamed{"tunes", "", "/volume1/music", "", "", "", 2, 1, 0, 0, 32};
    const ZELKSHARE t = renamed.templ();
    ASSERT_EQ(ZELKShareDBSet(db.get(), "MUSIC", &t), 0);
    PZELKSHARE s = nullptr;
    EXPECT_EQ(ZELKShareDBGet(db.get(), "music", &s), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), ZELK_ERR_SHARE_NOT_FOUND);
    ASSERT_EQ(ZELKShareDBGet(db.get(), "Tunes", &s), 0);
    Share owner(s);
    expectShareIs(s, renamed);
    EXPECT_EQ(ZELKShareDBDelete(db.get(), "TUNES"), 0);
    // The first delete already matched without regard to case, so the same name in another case
    // finds nothing, and this is reported as an error and not as a success.
    EXPECT_EQ(ZELKShareDBDelete(db.get(), "tunes"), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), 0x2000);
}

// One share for each kind: the volume part of the path separates internal, USB and SATA shares,
// while the encryption value separates locked (show) from mounted (yes).
const char kKindsConf[] = "[global]\n"
                          "\tworkgroup=WORKGROUP\n"
                          "[music]\n\tpath=/volume1/music\n"
                          "[locked]\n\tpath=/volume1/locked\n\tencryption=show\n"
                          "[mounted]\n\tpath=/volume1/mounted\n\tencryption=yes\n"
                          "[usbshare1]\n\tpath=/volumeUSB1/usbshare1\n"
                          "[satashare1]\n\tpath=/volumeSATA1/satashare1\n";

TEST(ShareDbEnum, KindMasksSelectTheirShares)
{
    baseAppliance(kKindsConf);
    using Names = std::vector<std::string>;
    // Encrypted shares are left out of mask 0x1 even though they lie on the internal volume. 775
    // is 0x307, the five kind bits together. 776 is 0x308: its bit 0x8 belongs to no kind, and the
    // whole mask is refused although 0x300 alone would select two shares.
    const struct {
        unsigned int mask;
        Names names;
    } cases[] = {
        {0x1, {"music"}},
        {0x2, {"usbshare1"}},
        {0x4, {"satashare1"}},
        {0x100, {"locked"}},
        {0x200, {"mounted"}},
        {0x300, {"locked", "mounted"}},
        {0x3, {"music", "usbshare1"}},
        {775, {"locked", "mounted", "music", "satashare1", "usbshare1"}},
        {0, {}},
        {776, {}},
    };
    for (const auto &c : cases) {
        SzList list(YLIBCSzListAlloc(512));
        // The enumeration takes the address of the list pointer so that it can replace a list that
        // has to grow; the owner gives the pointer up for the call and takes back the result.
        PYLIBSZLIST raw = list.release();
        const int n = ZELKShareEnum(&raw, c.mask);
        list.reset(raw);
        EXPECT_EQ(n, static_cast<int>(c.names.size())) << std::hex << c.mask;
        EXPECT_EQ(listItems(list.get()), c.names) << std::hex << c.mask;
        if (c.names.empty()) {
            // A refused mask also returns 0, so the count cannot tell it from a valid mask without
            // shares; the error state does.
            EXPECT_EQ(YLIBCErrorGetCode(), 0x0D00) << std::hex << c.mask;
        }
    }
    EXPECT_EQ(BlShareIsOnUsb("USBSHARE1"), 1);
    EXPECT_EQ(BlShareIsOnUsb("music"), 0);
    EXPECT_EQ(BlShareIsOnSata("satashare1"), 1);
    EXPECT_EQ(BlShareIsOnSata("usbshare1"), 0);

    // The engine: begin and end come together, a begin that refuses stops
    // the enumeration, the filter picks.
    {
        Db db = openDb();
        struct Seen {
            int begun = 0, ended = 0;
        } seen;
        // Returning 0 lets the enumeration go on. The counters arrive through the untyped
        // argument, because functions without captures are what the callback table can hold.
        const auto begin = [](const ZELKSHAREENUMCB *, void *arg) {
            ++static_cast<Seen *>(arg)->begun;
            return 0;
        };
        const auto end = [](const ZELKSHAREENUMCB *, void *arg) {
            ++static_cast<Seen *>(arg)->ended;
            return 0;
        };
        // The filter's sense is reversed from a usual predicate: 0 takes the share and 1 passes
        // over it. Both the locked and the mounted share get through this flag test, hence the
        // count of 2.
        const auto encrypted = [](const ZELKSHAREENUMCB *, const ZELKSHARE *share, unsigned int) {
            return (share->flags & ZELKSHARE_FLAG_ENC_MOUNTED) ? 0 : 1;
        };
        SzList list(YLIBCSzListAlloc(512));
        PYLIBSZLIST raw = list.release();
        const ZELKSHAREENUMCB both{begin, encrypted, end};
        EXPECT_EQ(ZELKShareDBEnumInternal(db.get(), &raw, &both, &seen, 0), 2);
        EXPECT_EQ(seen.begun, 1);
        EXPECT_EQ(seen.ended, 1);
        // A begin without an end is refused as a bad argument, before a share is added.
        const ZELKSHAREENUMCB half{begin, encrypted, nullptr};
        EXPECT_EQ(ZELKShareDBEnumInternal(db.get(), &raw, &half, &seen, 0), -1);
        EXPECT_EQ(YLIBCErrorGetCode(), 0x0D00);
        const ZELKSHAREENUMCB refuse{[](const ZELKSHAREENUMCB *, void *) { return 1; }, encrypted,
                                     end};
        EXPECT_EQ(ZELKShareDBEnumInternal(db.get(), &raw, &refuse, &seen, 0), -1);
        list.reset(raw);
        // The same list went through all three calls and still holds just the two names of the
        // first, so the refused calls added nothing.
        EXPECT_EQ(listItems(list.get()), (Names{"locked", "mounted"}));
    }

    // The walk of the open database sees the shares in key order and
    // passes over the reserved section and the meta records.
    Db db = openDb();
    PZELKSHARE s = nullptr;
    Names walked;
    // One record pointer serves the whole walk and is freed once after it. The name is copied into
    // the vector each round because the next step reuses the record.
    while (ZELKShareDBCursorGet(db.get(), &s) == 0)
        walked.push_back(s->szName);
    ZELKShareFree(s);
    // The walk ends with a failed step, and this code marks the ordinary end, as distinct from a
    // real error.
    EXPECT_EQ(YLIBCErrorGetCode(), 0xB500);
    EXPECT_EQ(walked, (Names{"locked", "mounted", "music", "satashare1", "usbshare1"}));
}

TEST(ShareDbLookup, APathBelongsToTheShareWhoseFolderHoldsIt)
{
    baseAppliance("[music]\n\tpath=/volume1/music\n[homes]\n\tpath=/volume1/homes\n");
    // The match has to stop at a folder boundary: music2 starts with the same characters as music
    // but is another folder, and musi is only part of the name.
    const struct {
        const char *path;
        const char *share;  // nullptr: no share holds it
    } cases[] = {
        {"/volume1/music", "music"},
        {"/volume1/music/a/b", "music"},
        {"/volume1/music2/a", nullptr},
        {"/volume1/musi", nullptr},
        {"/volume2/music", nullptr},
    };
    for (const auto &c : cases) {
        PZELKSHARE s = nullptr;
        const int r = ZELKShareGetByAttrStr(c.path, ZELK_SHARE_ATTR_PATH, &s);
        if (c.share != nullptr) {
            ASSERT_EQ(r, 0) << c.path;
            EXPECT_STREQ(s->szName, c.share) << c.path;
        } else {
            EXPECT_EQ(r, -1) << c.path;
            EXPECT_EQ(YLIBCErrorGetCode(), ZELK_ERR_SHARE_NOT_FOUND) << c.path;
        }
        ZELKShareFree(s);
    }
    PZELKSHARE s = nullptr;
    // An attribute number that the look-up does not support is a bad argument, not a share that
    // was not found.
    EXPECT_EQ(ZELKShareGetByAttrStr("/volume1/music", 2, &s), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), 0x0D00);
    EXPECT_EQ(ZELKShareGetByAttrStr(nullptr, 1, &s), -1);
    ZELKShareFree(s);
}

TEST(ShareDbLookup, RecycleBinsLieAtTheTopOfAShareAndInHomeFolders)
{
    baseAppliance("[music]\n\tpath=/volume1/music\n[homes]\n\tpath=/volume1/homes\n");
    // In an ordinary share the bin counts only directly below the share's folder. In homes it also
    // counts inside a user's folder, either one level down or three levels down below an @ folder,
    // but not in a folder of the user's own such as docs. The name must match as a whole, so
    // #recyclebin is not a bin.
    const struct {
        const char *path;
        int inBin;
        int code;  // the error state after a 0, or -1 for "not looked at"
    } cases[] = {
        {"/volume1/homes/alice/#recycle/x", 1, -1},
        {"/volume1/homes/#recycle", 1, -1},
        {"/volume1/homes/@DH-CORP/12/bob/#recycle/f", 1, -1},
        {"/volume1/music/#recycle", 1, -1},
        {"/volume1/music/#recycle/a/b", 1, -1},
        {"/volume1/music/#recyclebin", 0, -1},
        {"/volume1/music/alice/#recycle", 0, -1},
        {"/volume1/homes/alice/docs/#recycle", 0, -1},
        {"/volume2/other/#recycle", 0, 0x0D00},
        {"music/#recycle", 0, 0x0D00},
        {"/", 0, 0x0D00},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(ZELKShareIsShareRecycle(c.path), c.inBin) << c.path;
        // The answer 0 stands both for "not in a bin" and for a path that cannot be judged, such
        // as one outside the shares or a relative one; only the error state separates them.
        if (c.code >= 0) {
            EXPECT_EQ(YLIBCErrorGetCode(), c.code) << c.path;
        }
    }
    EXPECT_EQ(ZELKShareIsShareRecycle(nullptr), 0);
}

// Three answers: 1 for a folder, 0 for a path that is well formed but leads to no folder, and -1
// for a path that is refused outright, which covers relative paths and the root.
TEST(ShareDbLookup, FolderStates)
{
    makeDir("/volume1/music");
    writeFile("/volume1/file", "");
    EXPECT_EQ(ZELKShareCheckFolderState("/volume1/music"), 1);
    EXPECT_EQ(ZELKShareCheckFolderState("/volume1/file"), 0);
    EXPECT_EQ(ZELKShareCheckFolderState("/volume1/missing"), 0);
    // Here a regular file stands in the middle of the path. The system reports this differently
    // from a missing name, but the answer must be the same 0.
    EXPECT_EQ(ZELKShareCheckFolderState("/volume1/file/below"), 0);
    EXPECT_EQ(ZELKShareCheckFolderState("relative"), -1);
    EXPECT_EQ(ZELKShareCheckFolderState("/"), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), 0x0D00);
}

}  // namespace
