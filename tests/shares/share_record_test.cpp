// The shared-folder record, share names and their kinds, and the small
// conversions of share values (status words, volume paths, section names,
// user lists, access types).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "testing/support/fixtures/shares.h"
#include "testing/support/root/fixture.h"
#include "testing/support/standins/standin_services.h"
#include "ylib_error.h"
#include "ylib_info.h"
#include "zelk_share.h"

namespace {

using namespace ylib_testing;


// Runs the share functions of zelk_share.h over tables of inputs, with return value, output text
// and last error code written out for each row. Records are built from a zeroed template that one
// helper fills with name and path, and error codes are compared as hex text so that a mismatch
// reads like the constants. Two kinds of shared state matter: the last error code, which tests
// preset before a call to see whether the call changed it, and the defaults file, which has to be
// written before name kinds are asked for. For the user-list clean-up the expected order comes
// from a hash table modelled here, so the library is not checked against its own result.
ZELKSHARE shareTemplate(const char *name, const char *path)
{
    // Zeroing leaves the strings that a test does not set as null pointers and the numbers as 0,
    // which is how the tests get absent lists.
    ZELKSHARE t{};
    // The record's string fields are not const while the callers often pass literals, so a
    // template may only be read through these pointers.
    t.szName = const_cast<char *>(name);
    t.szPath = const_cast<char *>(path);
    return t;
}

// Used to build names of an exact length; the piece may be several bytes long, so n counts pieces,
// not bytes.
std::string repeat(const std::string &piece, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i)
        out += piece;
    return out;
}

std::string codeText(int code)
{
    // Sixteen bytes are enough for any 32-bit int: "0x", eight digits and the terminator take
    // eleven. Smaller codes are padded to four digits, so 5 reads 0x0005.
    char text[16];
    std::snprintf(text, sizeof text, "0x%04X", code);
    return text;
}

// The block is the header followed by the strings, with the name at the very end and the read list
// next to the header. Here the strings need 6+9+15+12+6+11 = 59 bytes with their terminators, so
// the name starts 53 bytes after the header, the comment 44, the path 29, the deny list 17, the
// write list 11 and the read list 0.
TEST(ShareRecord, StringsArePackedDownwardsFromTheEndInFieldOrder)
{
    // The template's strings live elsewhere and its size words are garbage.
    std::string name = "Music", comment = "my songs", path = "/volume1/Music", deny = "eve,@guests",
                write = "alice", read = "bob,@staff";
    ZELKSHARE t = shareTemplate(name.c_str(), path.c_str());
    t.szComment = comment.data();
    t.szDenyList = deny.data();
    t.szWriteList = write.data();
    t.szReadList = read.data();
    t.fType = ZELKSHARE_FTYPE_RW;
    t.browseable = 1;
    t.ftpDisable = 0x5;
    t.flags = ZELKSHARE_FLAG_ENC_LOCKED | ZELKSHARE_FLAG_RECYCLE;
    t.cbAlloc = 3;
    t.cbLen = -7;
    t.lenEncKey = 16;
    Share share(ZELKShareAlloc(&t));
    // An assertion rather than an expectation, because the lines below read through the pointer.
    ASSERT_TRUE(share) << codeText(YLIBCErrorGetCode());
    // Changing the sources after the allocation shows that the record holds copies; one that still
    // pointed at the template's strings would now read "overwritten".
    name = comment = path = deny = write = read = "overwritten";

    const std::vector<std::string> fields = {"Music",       "my songs", "/volume1/Music",
                                             "eve,@guests", "alice",    "bob,@staff"};
    std::size_t expected = sizeof(ZELKSHARE);
    for (const std::string &f : fields)
        expected += f.size() + 1;
    EXPECT_EQ(share->cbAlloc, static_cast<int>(expected));
    EXPECT_EQ(share->cbLen, static_cast<int>(expected));

    const char *block = reinterpret_cast<const char *>(share.get());
    // This order has to match the order of the expected fields, since the loop pairs them by
    // index.
    const char *const got[] = {share->szName,     share->szComment,   share->szPath,
                               share->szDenyList, share->szWriteList, share->szReadList};
    std::size_t end = expected;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        SCOPED_TRACE(fields[i]);
        // The terminator is taken off together with the string, so the end now marks the first
        // byte of this field and the limit for the next one.
        end -= fields[i].size() + 1;
        EXPECT_EQ(got[i] - block, static_cast<std::ptrdiff_t>(end)) << "offset in the block";
        EXPECT_STREQ(got[i], fields[i].c_str());
    }
    EXPECT_EQ(end, sizeof(ZELKSHARE)) << "the strings fill the block right after the header";
    EXPECT_EQ(share->fType, ZELKSHARE_FTYPE_RW);
    EXPECT_EQ(share->browseable, 1);
    EXPECT_EQ(share->ftpDisable, 0x5);
    EXPECT_EQ(share->flags, ZELKSHARE_FLAG_ENC_LOCKED | ZELKSHARE_FLAG_RECYCLE);
    EXPECT_EQ(share->lenEncKey, 16);
}

// An empty or absent string adds nothing to the size. Only name and path count, 6 + 15 = 21 bytes
// after the header, and the other four fields share the block's last byte, which is the terminator
// of the string packed there. Code that wrote through one of these pointers would therefore damage
// its neighbours.
TEST(ShareRecord, EmptyAndAbsentStringsPointAtTheBlocksLastByte)
{
    ZELKSHARE t = shareTemplate("music", "/volume1/music");
    t.szComment = const_cast<char *>("");
    t.szWriteList = const_cast<char *>("");
    // Deny and read lists absent.
    Share share(ZELKShareAlloc(&t));
    ASSERT_TRUE(share);
    const std::size_t expected =
        sizeof(ZELKSHARE) + std::strlen("music") + 1 + std::strlen("/volume1/music") + 1;
    EXPECT_EQ(share->cbAlloc, static_cast<int>(expected));
    EXPECT_EQ(share->cbLen, static_cast<int>(expected));
    const char *last = reinterpret_cast<const char *>(share.get()) + expected - 1;
    for (const char *s : {share->szComment, share->szDenyList, share->szWriteList, share->szReadList}) {
        EXPECT_EQ(s, last);
        EXPECT_STREQ(s, "");
    }
    EXPECT_STREQ(share->szName, "music");
    EXPECT_STREQ(share->szPath, "/volume1/music");
    // Freeing a null record has to be accepted without any effect on the process.
    ZELKShareFree(nullptr);
}

TEST(ShareRecord, BadTemplatesAreRefusedInValidationOrder)
{
    struct Row {
        const char *what;
        bool noTemplate;
        const char *name, *path;
        int fType, browseable, ftpDisable;
        int code;
    };
    // Rows with two faults fix the order of the checks. Name "a/b" without a path gives the
    // parameter error, so missing pointers are found before the name is examined; "a/b" with
    // "volume1/a" gives the name error, so the name is judged before the path. An empty string is
    // not a missing one: it gets the error of its own field.
    const Row rows[] = {
        {"no template", true, "a", "/volume1/a", 1, 1, 0, YLIB_ERR_BAD_PARAM},
        {"no name", false, nullptr, "/volume1/a", 1, 1, 0, YLIB_ERR_BAD_PARAM},
        {"no path before a bad name", false, "a/b", nullptr, 1, 1, 0, YLIB_ERR_BAD_PARAM},
        {"negative type", false, "a", "/volume1/a", -1, 1, 0, YLIB_ERR_BAD_PARAM},
        {"negative browseable", false, "a", "/volume1/a", 1, -1, 0, YLIB_ERR_BAD_PARAM},
        {"negative ftp bits", false, "a", "/volume1/a", 1, 1, -1, YLIB_ERR_BAD_PARAM},
        {"bad name before a relative path", false, "a/b", "volume1/a", 1, 1, 0, ZELK_ERR_SHARE_BAD_NAME},
        {"empty name", false, "", "/volume1/a", 1, 1, 0, ZELK_ERR_SHARE_BAD_NAME},
        {"relative path", false, "a", "volume1/a", 1, 1, 0, ZELK_ERR_SHARE_PATH_NOT_ABS},
        {"empty path", false, "a", "", 1, 1, 0, ZELK_ERR_SHARE_PATH_NOT_ABS},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        ZELKSHARE t = shareTemplate(r.name, r.path);
        t.fType = r.fType;
        t.browseable = r.browseable;
        t.ftpDisable = r.ftpDisable;
        // Without the reset, a code left by the preceding row could pass for the result of this
        // one.
        YLIBCErrorSetCode(0);
        EXPECT_EQ(ZELKShareAlloc(r.noTemplate ? nullptr : &t), nullptr);
        EXPECT_EQ(codeText(YLIBCErrorGetCode()), codeText(r.code));
    }
}

TEST(ShareNames, ValidNamesAndRefusedOnes)
{
    const std::string kana = "\xE3\x81\x82"; // one character of three bytes
    struct Row {
        std::string name;
        int valid;
    };
    // The length limit counts characters, not bytes: 32 kana take 96 bytes and pass, 33 are
    // refused, and the same limit holds for "a". A space is accepted inside a name but not at
    // either end, and a hyphen only after the first character. Of the names made of dots alone,
    // "." and ".." are refused while "..." passes.
    const Row rows[] = {
        {repeat(kana, 32), 1},
        {repeat(kana, 33), 0},
        {repeat("a", 32), 1},
        {repeat("a", 33), 0},
        {repeat("a", 31) + " ", 0},
        {"-music", 0},
        {" music", 0},
        {"music ", 0},
        {"my music", 1},
        {"music-2", 1},
        {".hidden", 1},
        {"M\xC3\xBCsik_\xC3\xA9t\xC3\xA9", 1},
        {"a/b", 0},
        {"a:b", 0},
        {"a%b", 0},
        {"a@b", 0},
        {"a\tb", 0},
        {"", 0},
        {"\xFF\xFE", 0}, // not UTF-8: the character count cannot be taken
        {".", 0},
        {"..", 0},
        {"...", 1},
        {"..music", 1},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        // The answer lies in the return value alone: even a refused name, or one that is not
        // UTF-8, has to leave the error code as it was.
        YLIBCErrorSetCode(kUntouchedCode);
        EXPECT_EQ(BlYLIBIsShareName(r.name.c_str()), r.valid);
        EXPECT_EQ(YLIBCErrorGetCode(), kUntouchedCode);
    }
    EXPECT_EQ(BlYLIBIsShareName(nullptr), 0);
}

// A board with disk slots and some services: what the kind rules see.
void writeServiceBoard(const std::string &maxDisks)
{
    // The values differ on purpose. Media service off with iTunes on makes music supported and
    // video not, and the upper-case "YES" for surveillance separates the lookup that compares the
    // value's case from the one that ignores it.
    writeFile(YLIB_INFO_DEFAULTS_CONF, "maxdisks=\"" + maxDisks +
                                           "\"\n"
                                           "supportweb=\"yes\"\n"
                                           "supportmediaservice=\"no\"\n"
                                           "supportitunes=\"yes\"\n"
                                           "supportphoto=\"yes\"\n"
                                           "netbkp=\"yes\"\n"
                                           "supportsurveillance=\"YES\"\n");
}

struct KindRow {
    const char *name;
    int kind;
};

// The kind of a name, which never touches the error state.
void expectKind(const KindRow &r)
{
    SCOPED_TRACE(r.name);
    // A preset value exposes any write to the error code, including one that sets it to 0.
    YLIBCErrorSetCode(kUntouchedCode);
    EXPECT_EQ(ZELKShareNameTypeGet(r.name), r.kind);
    EXPECT_EQ(YLIBCErrorGetCode(), kUntouchedCode);
}

TEST(ShareNameKinds, KindsOnABoardWithDisks)
{
    // The file has to be in place before the first lookup, because support answers once taken are
    // not read again.
    writeServiceBoard("4");
    // A number may follow usbshare and satashare but not the backup names, so "usbbackup1" is an
    // ordinary name. A name with an at sign is 0x2 unless it both begins and ends with one; a lone
    // "@" does both and gives 0.
    const KindRow rows[] = {
        {"satashare1", 0x12}, {"satashare", 0x12}, {"satabackup", 0x12}, {"satabackup1", 0},
        {"usbshare1", 0xA}, {"usbshare1-2", 0xA}, {"usbbackup", 0xA}, {"usbbackup1", 0},
        {"home", 0x2}, {"homes", 0x2}, {"printers", 0x2}, {"global", 0x2},
        {"lost+found", 0x2}, {".", 0x2}, {"..", 0x2}, {"Homes", 0},
        {"a@b", 0x2}, {"@a", 0x2}, {"a@", 0x2}, {"@a@b", 0x2},
        {"@a@", 0}, {"@a@b@", 0}, {"@", 0},
        // Services by their support keys, case-sensitive names and values.
        {"web", 0x1}, {"Web", 0}, {"music", 0x1}, {"video", 0}, {"photo", 0x1},
        {"NetBackup", 0x1}, {"netbackup", 0}, {"surveillance", 0}, {"download", 0}, {"music2", 0},
    };
    for (const KindRow &r : rows)
        expectKind(r);
    EXPECT_EQ(ZELKShareNameTypeGet(nullptr), -1);

    // The support answers are kept for the process; the disk count is not.
    writeFile(YLIB_INFO_DEFAULTS_CONF, "maxdisks=\"4\"\nsupportweb=\"no\"\nsupportmediaservice=\"yes\"\n");
    // The file now says no for web and yes for the media service, yet both names keep their first
    // answers.
    EXPECT_EQ(ZELKShareNameTypeGet("web"), 0x1);
    EXPECT_EQ(ZELKShareNameTypeGet("video"), 0);
    writeFile(YLIB_INFO_DEFAULTS_CONF, "maxdisks=\"0\"\n");
    // The new disk count takes effect at once and outranks the kept service answer, turning 0x1
    // into 0x8.
    EXPECT_EQ(ZELKShareNameTypeGet("web"), 0x8);
}

// With no disks, or no disk count at all, names that were 0x1, 0x2 or 0 on a board with disks
// become 0x8. The usb and sata names keep the kinds they have there.
TEST(ShareNameKinds, ABoardWithoutDisksKeepsEveryShareOnAnExternalDisk)
{
    // Both casts are needed: a string literal and a bare nullptr would give the braced list no
    // common element type.
    for (const char *maxDisks : {static_cast<const char *>("0"), static_cast<const char *>(nullptr)}) {
        SCOPED_TRACE(maxDisks ? maxDisks : "(no maxdisks)");
        if (maxDisks)
            writeServiceBoard(maxDisks);
        else
            writeFile(YLIB_INFO_DEFAULTS_CONF, "supportweb=\"yes\"\n");
        const KindRow rows[] = {
            {"usbshare1", 0xA}, {"satashare1", 0x12}, {"usbbackup", 0xA},
            {"homes", 0x8},     {"global", 0x8},      {"web", 0x8},
            {"music", 0x8},     {"a@b", 0x8},         {"data", 0x8},
        };
        for (const KindRow &r : rows) {
            expectKind(r);
            // A value that is no kind shows that the call really stored its result.
            int kind = -7;
            EXPECT_EQ(BlShareNameUsesMap(r.name, &kind), 1);
            EXPECT_EQ(kind, r.kind);
        }
    }
}

TEST(ShareNameKinds, KindFlagsOfServiceAndMediaNames)
{
    writeServiceBoard("4");
    struct Row {
        const char *name;
        ZELKSHARE_FLAGS flags;
    };
    // These lookups ignore the case of the name, unlike the kinds: "MUSIC" has flags while "Web"
    // has kind 0. "Video" gets the media index flag although its service is off, so that flag does
    // not depend on support. Surveillance counts as a service here, whereas its kind on the same
    // board is 0.
    const Row rows[] = {
        {"MUSIC", ZELKSHARE_FLAG_SERVICE | ZELKSHARE_FLAG_MEDIAINDEX}, // supported through supportitunes
        {"photo", ZELKSHARE_FLAG_SERVICE | ZELKSHARE_FLAG_MEDIAINDEX},
        {"Video", ZELKSHARE_FLAG_MEDIAINDEX},                           // media service not supported
        {"homes", ZELKSHARE_FLAG_SERVICE | ZELKSHARE_FLAG_MEDIAINDEX}, // always supported
        {"web", ZELKSHARE_FLAG_SERVICE},
        {"surveillance", ZELKSHARE_FLAG_SERVICE}, // service support ignores the value's case
        {"download", 0},
        {"music2", 0},
        {"data", 0},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(ShareKindFlagsGet(r.name), r.flags);
    }
}

TEST(ShareNameKinds, TheBiosShareMapFlagPutsEveryNameInTheMap)
{
    writeServiceBoard("4");
    // The device is added before any share map value is set, so the first question meets a request
    // that fails. That counts as no map, and the kind is still stored.
    ylib_testing::addBiosDevice();
    int kind = -7;
    EXPECT_EQ(BlShareNameUsesMap("data", &kind), 0) << "the request fails: no share map";
    EXPECT_EQ(kind, 0);
    // A name of an external disk is in the map whatever the board answers.
    EXPECT_EQ(BlShareNameUsesMap("usbshare1", &kind), 1);
    EXPECT_EQ(kind, 0xA);
    // The kind pointer may be null when only the yes or no is wanted.
    EXPECT_EQ(BlShareNameUsesMap("satashare2", nullptr), 1);
    ylib_testing::setBiosShareMap(0);
    EXPECT_EQ(BlShareNameUsesMap("data", nullptr), 0);
    // A value other than 1 also switches the map on, and then even "homes" is in it while its kind
    // stays 0x2.
    ylib_testing::setBiosShareMap(2);
    EXPECT_EQ(BlShareNameUsesMap("homes", &kind), 1);
    EXPECT_EQ(kind, 0x2);
    // For a null name nothing is stored, in contrast to "data" above, whose kind was set to 0.
    kind = -7;
    EXPECT_EQ(BlShareNameUsesMap(nullptr, &kind), 0);
    EXPECT_EQ(kind, -7);
}

TEST(ShareStatus, WordsAndTestsOfTheLowNibble)
{
    struct Row {
        ZELKSHARE_FLAGS flags;
        const char *word;
        int normal, locked;
    };
    // Only the low four bits decide: 0x7F0 is normal and 0x13 reads like 0x3. Bits 0x1 and 0x2
    // together give "encrypt", 0x2 without 0x1 gives "decrypt", and the remaining non-zero values
    // here give "other". Locked is narrower than "encrypt": the low four bits have to be exactly
    // 3, so 0x7 and 0xB are encrypted but not locked.
    const Row rows[] = {
        {0x0, "normal", 1, 0},  {0x7F0, "normal", 1, 0}, {0x3, "encrypt", 0, 1}, {0x7, "encrypt", 0, 0},
        {0x13, "encrypt", 0, 1}, {0xB, "encrypt", 0, 0}, {0x2, "decrypt", 0, 0}, {0x6, "decrypt", 0, 0},
        {0x1, "other", 0, 0},   {0x4, "other", 0, 0},    {0x8, "other", 0, 0},   {0xD, "other", 0, 0},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(codeText(static_cast<int>(r.flags)));
        char word[16] = "junk";
        EXPECT_EQ(ShareStatusStrGet(r.flags, word, sizeof word), 0);
        EXPECT_STREQ(word, r.word);
        EXPECT_EQ(BlShareStatusNormal(r.flags), r.normal);
        EXPECT_EQ(BlShareStatusLocked(r.flags), r.locked);
    }
    // "normal" takes seven bytes with its terminator, so a size of 7 just fits and 6 is refused.
    char small[7];
    EXPECT_EQ(ShareStatusStrGet(0, small, 7), 0);
    EXPECT_STREQ(small, "normal");
    EXPECT_EQ(ShareStatusStrGet(0, small, 6), -1) << "a word that does not fit is not cut";
    EXPECT_EQ(codeText(YLIBCErrorGetCode()), codeText(YLIB_ERR_BUFFER_SMALL));
    EXPECT_EQ(ShareStatusStrGet(0, nullptr, 7), -1);
    EXPECT_EQ(codeText(YLIBCErrorGetCode()), codeText(YLIB_ERR_BAD_PARAM));
}

TEST(ShareVolumePath, TheVolumePartOfASharePath)
{
    struct Row {
        const char *path;
        const char *volume; // nullptr: fails with the code
        int code;
    };
    // The result is the first path component, and it has to begin with "/volume". A path that is
    // only the volume is accepted, with or without the final slash.
    const Row rows[] = {
        {"/volume1/music", "/volume1", 0},
        {"/volume1/music/a/b", "/volume1", 0},
        {"/volumeUSB1/usbshare1", "/volumeUSB1", 0},
        {"/volumeSATA1/satashare1-2", "/volumeSATA1", 0},
        {"/volume1", "/volume1", 0},
        {"/volume1/", "/volume1", 0},
        {"/vol1/x", nullptr, ZELK_ERR_SHARE_NOT_ON_VOLUME},
        {"volume1/x", nullptr, ZELK_ERR_SHARE_NOT_ON_VOLUME},
        {"", nullptr, ZELK_ERR_SHARE_NOT_ON_VOLUME},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.path);
        char volume[64] = "junk";
        YLIBCErrorSetCode(0);
        if (r.volume) {
            EXPECT_EQ(ZELKShareVolPathGet(r.path, volume, sizeof volume), 0);
            EXPECT_STREQ(volume, r.volume);
        } else {
            EXPECT_EQ(ZELKShareVolPathGet(r.path, volume, sizeof volume), -1);
            EXPECT_EQ(codeText(YLIBCErrorGetCode()), codeText(r.code));
        }
    }
    // Nine bytes hold "/volume1" and its terminator exactly; "/volume12" needs ten and has to fail
    // rather than lose its last digit.
    char volume[9];
    EXPECT_EQ(ZELKShareVolPathGet("/volume1/music", volume, 9), 0);
    EXPECT_STREQ(volume, "/volume1");
    EXPECT_EQ(ZELKShareVolPathGet("/volume12/music", volume, 9), -1) << "/volume1 is another volume";
    EXPECT_EQ(codeText(YLIBCErrorGetCode()), codeText(YLIB_ERR_BUFFER_SMALL));
}

TEST(ShareVolumePath, BadArgumentsAreLoggedByTheirCondition)
{
    // The capture has to exist before the calls whose messages it is asked for.
    ylib_testing::SyslogCapture log;
    char volume[16];
    struct Row {
        const char *path;
        char *out;
        int size;
        const char *condition;
    };
    // The condition is compared as text, with NULL in its expanded form. Rewording a check in the
    // library breaks these rows even if its meaning stays the same.
    const Row rows[] = {
        {nullptr, volume, 16, "((void *)0) != szSharePath"},
        {"/volume1/a", nullptr, 16, "((void *)0) != szVolPath"},
        {"/volume1/a", volume, 0, "0 < sizeVolPath"},
        {"/volume1/a", volume, -1, "0 < sizeVolPath"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.condition);
        YLIBCErrorSetCode(0);
        EXPECT_EQ(ZELKShareVolPathGet(r.path, r.out, r.size), -1);
        EXPECT_EQ(codeText(YLIBCErrorGetCode()), codeText(YLIB_ERR_BAD_PARAM));
        // The spelling of this message has to match the library's letter for letter.
        EXPECT_TRUE(log.waitFor(std::string("Invaild Argument (") + r.condition + ")"));
    }
}

TEST(ShareSectionName, TheNameBetweenTheBrackets)
{
    struct Row {
        const char *line, *name;
    };
    // The name runs from the first opening bracket to the last closing one, so "[a]b]" gives "a]b"
    // and "x[y[z]" gives "y[z". Without a closing bracket it runs to the end, and a line without
    // brackets is taken whole. What follows the last bracket, such as a newline or a note, is
    // dropped.
    const Row rows[] = {
        {"[music]", "music"},       {"[music]\n", "music"}, {"  [my music]  ; note", "my music"},
        {"music", "music"},         {"[a]b]", "a]b"},       {"[abc", "abc"},
        {"x[y[z]", "y[z"},          {"]x[", ""},            {"[]", ""},
        {"", ""},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.line);
        char name[32] = "junk";
        EXPECT_EQ(ZELKShareParseSectionName(r.line, name, sizeof name), 0);
        EXPECT_STREQ(name, r.name);
    }
    // Six bytes hold "music" and its terminator; "music2" would need seven.
    char name[6];
    EXPECT_EQ(ZELKShareParseSectionName("[music]", name, 6), 0);
    EXPECT_STREQ(name, "music");
    EXPECT_EQ(ZELKShareParseSectionName("[music2]", name, 6), -1) << "a cut name would be another section";
    EXPECT_EQ(codeText(YLIBCErrorGetCode()), codeText(YLIB_ERR_BUFFER_SMALL));
    // A size of zero or less is a bad parameter, not a buffer that is too small.
    for (int size : {0, -1}) {
        EXPECT_EQ(ZELKShareParseSectionName("[a]", name, size), -1);
        EXPECT_EQ(codeText(YLIBCErrorGetCode()), codeText(YLIB_ERR_BAD_PARAM));
    }
    EXPECT_EQ(ZELKShareParseSectionName(nullptr, name, 6), -1);
    EXPECT_EQ(codeText(YLIBCErrorGetCode()), codeText(YLIB_ERR_BAD_PARAM));
    EXPECT_EQ(ZELKShareParseSectionName("[a]", nullptr, 6), -1);
    EXPECT_EQ(codeText(YLIBCErrorGetCode()), codeText(YLIB_ERR_BAD_PARAM));
}

// The string hash's documented table, computed here on its own: a key's home
// bucket is the sum (modulo 2^32) of its bytes read as big-endian 32-bit
// words, the last padded with zero bytes, modulo the 31 buckets; a taken
// bucket sends the key on to the next one; the keys come out in bucket order.
struct BucketModel {
    static constexpr int kBuckets = 31;
    std::vector<std::optional<std::string>> bucket = std::vector<std::optional<std::string>>(kBuckets);
    // Set when a key meets a bucket held by a different key; a repeated key that finds itself at
    // once does not count.
    bool collided = false;

    // For "alice" the words are 0x616C6963 and, padded, 0x65000000; their sum 0xC66C6963 leaves 14
    // modulo 31.
    static std::uint32_t homeBucket(const std::string &key)
    {
        std::uint32_t sum = 0;
        for (std::size_t i = 0; i < key.size(); i += 4) {
            std::uint32_t word = 0;
            // Bytes past the end of the key count as zero. The cast to unsigned char keeps bytes
            // from 0x80 up from being sign-extended over the bytes already shifted in.
            for (std::size_t b = 0; b < 4; ++b)
                word = (word << 8) | (i + b < key.size() ? static_cast<unsigned char>(key[i + b]) : 0u);
            // The wrap at 32 bits is part of the result: 2^32 leaves 4 modulo 31, so a wider sum
            // would end in a different bucket after an overflow.
            sum += word;
        }
        return sum % kBuckets;
    }
    // The search ends at a free bucket or at the key itself, so the model takes at most 31
    // distinct keys; one more would circle forever. The long list of the test has 21.
    void add(const std::string &key)
    {
        std::uint32_t at = homeBucket(key);
        while (bucket[at] && *bucket[at] != key) {
            collided = true;
            at = (at + 1) % kBuckets;
        }
        // For a duplicate this writes the same text over itself, which is how repeated names
        // disappear.
        bucket[at] = key;
    }
    std::string joined() const
    {
        // A comma is added only once something has been written, which works because no empty key
        // is ever added by the splitter below.
        std::string out;
        for (const auto &key : bucket)
            if (key)
                out += (out.empty() ? "" : ",") + *key;
        return out;
    }
};

// Splits at the commas and feeds the model in input order. That order matters: of two keys with
// the same home bucket, the earlier one keeps it.
std::string bucketOrder(const std::string &list, bool *collided = nullptr)
{
    BucketModel model;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = list.find(',', start);
        const std::size_t count = comma == std::string::npos ? std::string::npos : comma - start;
        const std::string item = list.substr(start, count);
        if (!item.empty())
            model.add(item);
        if (comma == std::string::npos)
            break;
        // After a trailing comma this equals the length of the list, where substr is still valid
        // and yields an empty item that is skipped.
        start = comma + 1;
    }
    if (collided)
        *collided = model.collided;
    return model.joined();
}

TEST(RemoveSameUsers, DistinctItemsInBucketOrder)
{
    const std::string longList = "alice,bob,carol,dave,erin,frank,@staff,alice,,@staff,grace,heidi,ivan,"
                                 "judy,mallory,niaj,olivia,peggy,BOB,rupert,sybil,trent,victor,walter";
    bool collided = false;
    const std::string longExpected = bucketOrder(longList, &collided);
    // Guards the test data: without a collision, the long list would no longer exercise the step
    // to the next bucket.
    ASSERT_TRUE(collided) << "the long list should probe past a taken bucket";
    struct Row {
        std::string list, expected;
    };
    // Names differ by case, so "b" and "B" both stay. A list of commas alone is reduced to an
    // empty string but still returns 1, unlike a list that was empty from the start.
    const Row rows[] = {
        {"a,b,a,,B", bucketOrder("a,b,B")},
        {",alice,,alice,", "alice"},
        {"alice", "alice"},
        {",,,", ""},
        {longList, longExpected},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.list);
        // The function rewrites the list in place, so it needs a writable, terminated copy rather
        // than the row's own string.
        std::vector<char> buffer(r.list.begin(), r.list.end());
        buffer.push_back('\0');
        EXPECT_EQ(RemoveSameUsers(buffer.data()), 1);
        EXPECT_STREQ(buffer.data(), r.expected.c_str());
    }
    // The model by hand: "a" (0x61000000) and "B" (0x42000000) both have
    // home bucket 2, so "B" goes on to 3; "b" (0x62000000) has 18.
    EXPECT_EQ(bucketOrder("a,b,B"), "a,B,b");
    EXPECT_NE(longExpected.substr(0, 6), "alice,") << "bucket order, not input order";
}

TEST(RemoveSameUsers, EmptyAndMissingLists)
{
    // An empty list returns 0 and is no error; only a null pointer returns -1 and is logged.
    char empty[4] = "";
    EXPECT_EQ(RemoveSameUsers(empty), 0);
    EXPECT_STREQ(empty, "");
    ylib_testing::SyslogCapture log;
    EXPECT_EQ(RemoveSameUsers(nullptr), -1);
    EXPECT_EQ(codeText(YLIBCErrorGetCode()), codeText(YLIB_ERR_BAD_PARAM));
    EXPECT_TRUE(log.waitFor("szUserList is NULL!!"));
}

TEST(ShareSections, ReservedSectionNames)
{
    struct Row {
        const char *name;
        int type;
    };
    // Whole names are compared without regard to case. "homes" is not reserved here although its
    // name kind on a board with disks is 0x2, so the two lookups cannot replace each other.
    const Row rows[] = {
        {"global", 1}, {"GLOBAL", 1}, {"Home", 1}, {"printers", 1},
        {"homes", 0},  {"music", 0},  {"", 0},     {"global2", 0},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(ShareSectionTypeGet(r.name), r.type);
    }
    EXPECT_EQ(ShareSectionTypeGet(nullptr), -1);
    EXPECT_EQ(codeText(YLIBCErrorGetCode()), codeText(YLIB_ERR_BAD_PARAM));
}

TEST(ShareAccessType, GuestOkAndWriteableValues)
{
    struct Row {
        int fType;
        const char *guestOk, *writeable; // nullptr: fails with the code
        int code;
    };
    // For combined bits 4 wins over 2, and 2 over 1: 3 gives yes/yes as 2 does, while 6 and 7 give
    // no/no as 4 does. Zero and negative values are bad parameters, whereas 8 is positive but has
    // none of the three bits and gets the type error.
    const Row rows[] = {
        {1, "yes", "no", 0},  {2, "yes", "yes", 0}, {4, "no", "no", 0},
        {3, "yes", "yes", 0}, {6, "no", "no", 0},   {7, "no", "no", 0},
        {8, nullptr, nullptr, ZELK_ERR_SHARE_BAD_FTYPE},
        {0, nullptr, nullptr, YLIB_ERR_BAD_PARAM},
        {-2, nullptr, nullptr, YLIB_ERR_BAD_PARAM},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.fType);
        char guestOk[8] = "junk", writeable[8] = "junk";
        YLIBCErrorSetCode(0);
        if (r.guestOk) {
            // Four bytes are the least that is accepted, just enough for "yes" and its terminator.
            EXPECT_EQ(ShareFTypeSetToConf(r.fType, guestOk, writeable, 4, 4), 0);
            EXPECT_STREQ(guestOk, r.guestOk);
            EXPECT_STREQ(writeable, r.writeable);
        } else {
            EXPECT_EQ(ShareFTypeSetToConf(r.fType, guestOk, writeable, 4, 4), -1);
            EXPECT_EQ(codeText(YLIBCErrorGetCode()), codeText(r.code));
        }
    }
    char a[8], b[8];
    // Each entry breaks one argument. A size of 3 is reported as a bad parameter, not as a small
    // buffer as in the other conversions. Only the first entry spells out the tuple type; the
    // braced ones are converted to it.
    for (auto [pa, pb, ca, cb] : {std::tuple<char *, char *, int, int>{nullptr, b, 8, 8}, {a, nullptr, 8, 8},
                                  {a, b, 3, 8}, {a, b, 8, 3}}) {
        YLIBCErrorSetCode(0);
        EXPECT_EQ(ShareFTypeSetToConf(2, pa, pb, ca, cb), -1);
        EXPECT_EQ(codeText(YLIBCErrorGetCode()), codeText(YLIB_ERR_BAD_PARAM));
    }
}

TEST(ShareAccessType, TypeOfAGuestOkAndWriteablePair)
{
    struct Row {
        const char *guestOk, *writeable;
        int fType, code;
    };
    // The words have to match exactly, including case and spaces. Writeable without guest access
    // has no type and fails, as does a pair of empty strings.
    const Row rows[] = {
        {"yes", "yes", 2, 0},
        {"yes", "no", 1, 0},
        {"no", "no", 4, 0},
        {"no", "yes", -1, YLIB_ERR_GENERIC},
        {"Yes", "yes", -1, YLIB_ERR_GENERIC},
        {"yes", "no ", -1, YLIB_ERR_GENERIC},
        {"", "", -1, YLIB_ERR_GENERIC},
        {nullptr, "yes", -1, YLIB_ERR_BAD_PARAM},
        {"yes", nullptr, -1, YLIB_ERR_BAD_PARAM},
    };
    for (const Row &r : rows) {
        // A null value is replaced before the string is built, since std::string cannot be made
        // from a null pointer.
        SCOPED_TRACE(std::string(r.guestOk ? r.guestOk : "(null)") + "/" +
                     (r.writeable ? r.writeable : "(null)"));
        // Successful rows expect code 0, so the reset also shows that success sets no error.
        YLIBCErrorSetCode(0);
        EXPECT_EQ(ShareFTypeGetFromConf(r.guestOk, r.writeable), r.fType);
        EXPECT_EQ(codeText(YLIBCErrorGetCode()), codeText(r.code));
    }
    // Only single types survive the round trip: a combined 3 would be written as yes/yes and come
    // back as 2.
    for (int fType : {ZELKSHARE_FTYPE_RO, ZELKSHARE_FTYPE_RW, ZELKSHARE_FTYPE_NONE}) {
        char guestOk[4], writeable[4];
        ASSERT_EQ(ShareFTypeSetToConf(fType, guestOk, writeable, 4, 4), 0);
        EXPECT_EQ(ShareFTypeGetFromConf(guestOk, writeable), fType) << "round trip";
    }
}

} // namespace
