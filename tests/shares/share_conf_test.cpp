// Share sections of the Samba configuration: the exact section a record is
// written as, reading it back, and a build in which a bad section costs
// only itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "testing/support/fixtures/shares.h"
#include "testing/support/root/fixture.h"
#include "ylib_error.h"
#include "zelk_share.h"

namespace {

using namespace ylib_testing;
using Strings = std::vector<std::string>;
using Db = ShareDb;
using Spec = ShareSpec;

// A final newline adds no empty last item, but empty lines in between are kept: "a\n\nb\n" gives
// "a", "" and "b". Empty text gives an empty list.
Strings lines(const std::string &text)
{
    Strings out;
    size_t start = 0;
    while (start < text.size()) {
        const size_t nl = text.find('\n', start);
        // Without a final newline nl is npos, and the count is then far larger than the rest of
        // the text, so substr simply takes all that remains.
        out.push_back(text.substr(start, nl - start));
        start = nl == std::string::npos ? text.size() : nl + 1;
    }
    return out;
}

// Unlike lines(), this keeps an empty last entry, so an empty list yields one empty string. A
// multiset is used so that "nobody,nobody" counts as two entries and the loss of either one is
// noticed.
std::multiset<std::string> ListEntries(const std::string &list)
{
    std::multiset<std::string> out;
    for (size_t start = 0;;) {
        const size_t comma = list.find(',', start);
        out.insert(list.substr(start, comma - start));
        if (comma == std::string::npos)
            return out;
        start = comma + 1;
    }
}

// One share as written and as read back. "validUsers" is the set of the
// "valid users" entries: their order is the hash's and not part of the form.
struct DumpCase {
    // The record handed to the database before the dump.
    Spec spec;
    std::string section;       // every line but "valid users"
    // Holds the "nobody" at both ends as well as the users between them.
    std::multiset<std::string> validUsers;
    // The expected result after the section has been parsed again. It equals spec in each row,
    // with combined flags written as one number, such as 0x42 for 0x2 | 0x40.
    Spec readBack;
};

// The values of a record run: name, comment, path, deny, write and read list, fType, browseable,
// ftpDisable, flags, lenEncKey. In "hidden", ftpDisable 7 turns on all three ftp lines and flags
// 0x700 turn on both recycle bin lines and "hide unreadable". In "closed", flag 0x8 moves the deny
// list to "forbidden" and puts @users into "invalid users". The key length is written only for
// encrypted shares; the others read back as 32. Keep the rows in name order, as the dump test
// spells out the resulting sequence.
const DumpCase kDumpCases[] = {
    {{"closed", "", "/volume1/closed", "eve", "", "", 2, 1, 0, 0x8, 32},
     "[closed]\n"
     "\tforbidden=nobody,eve,nobody\n"
     "\tinvalid users=nobody,@users,nobody\n"
     "\tcomment=\"\"\n"
     "\tpath=/volume1/closed\n"
     "\tguest ok=yes\n"
     "\tbrowseable=yes\n"
     "\tfileindex=no\n"
     "\tmediaindex=no\n"
     "\tedit zelkacl=no\n"
     "\tenable recycle bin=no\n"
     "\trecycle bin admin only=no\n"
     "\thide unreadable=no\n"
     "\tftp disable list=no\n"
     "\tftp disable modify=no\n"
     "\tftp disable download=no\n"
     "\tread list=nobody,nobody\n"
     "\twrite list=nobody,nobody\n"
     "\twriteable=yes\n",
     {"nobody", "nobody"},
     {"closed", "", "/volume1/closed", "eve", "", "", 2, 1, 0, 0x8, 32}},
    {{"hidden", "Not shown", "/volume1/hidden", "", "", "", 4, 0, 7, 0x700, 32},
     "[hidden]\n"
     "\tinvalid users=nobody,nobody\n"
     "\tcomment=\"Not shown\"\n"
     "\tpath=/volume1/hidden\n"
     "\tguest ok=no\n"
     "\tbrowseable=no\n"
     "\tfileindex=no\n"
     "\tmediaindex=no\n"
     "\tedit zelkacl=no\n"
     "\tenable recycle bin=yes\n"
     "\trecycle bin admin only=yes\n"
     "\thide unreadable=yes\n"
     "\tftp disable list=yes\n"
     "\tftp disable modify=yes\n"
     "\tftp disable download=yes\n"
     "\tread list=nobody,nobody\n"
     "\twrite list=nobody,nobody\n"
     "\twriteable=no\n",
     {"nobody", "nobody"},
     {"hidden", "Not shown", "/volume1/hidden", "", "", "", 4, 0, 7, 0x700, 32}},
    {{"music", "My music", "/volume1/music", "", "", "", 1, 1, 0, 0x20, 32},
     "[music]\n"
     "\tinvalid users=nobody,nobody\n"
     "\tcomment=\"My music\"\n"
     "\tpath=/volume1/music\n"
     "\tguest ok=yes\n"
     "\tbrowseable=yes\n"
     "\tfileindex=no\n"
     "\tmediaindex=yes\n"
     "\tedit zelkacl=no\n"
     "\tenable recycle bin=no\n"
     "\trecycle bin admin only=no\n"
     "\thide unreadable=no\n"
     "\tftp disable list=no\n"
     "\tftp disable modify=no\n"
     "\tftp disable download=no\n"
     "\tread list=nobody,nobody\n"
     "\twrite list=nobody,nobody\n"
     "\twriteable=no\n",
     {"nobody", "nobody"},
     {"music", "My music", "/volume1/music", "", "", "", 1, 1, 0, 0x20, 32}},
    // Encrypted and mounted, hidden: browseable no, encryption hide.
    {{"secret", "", "/volume1/secret", "", "alice", "", 2, 0, 0, 0x2 | 0x40, 32},
     "[secret]\n"
     "\tinvalid users=nobody,nobody\n"
     "\tcomment=\"\"\n"
     "\tpath=/volume1/secret\n"
     "\tguest ok=yes\n"
     "\tbrowseable=no\n"
     "\tencryption=hide\n"
     "\tlenEncKey=32\n"
     "\tfileindex=yes\n"
     "\tmediaindex=no\n"
     "\tedit zelkacl=no\n"
     "\tenable recycle bin=no\n"
     "\trecycle bin admin only=no\n"
     "\thide unreadable=no\n"
     "\tftp disable list=no\n"
     "\tftp disable modify=no\n"
     "\tftp disable download=no\n"
     "\tread list=nobody,nobody\n"
     "\twrite list=nobody,alice,nobody\n"
     "\twriteable=yes\n",
     {"nobody", "alice", "nobody"},
     {"secret", "", "/volume1/secret", "", "alice", "", 2, 0, 0, 0x42, 32}},
    // Overlapping lists: each user once in "valid users".
    {{"team", "Team folder", "/volume1/team", "eve", "alice,bob", "alice", 1, 1, 0, 0x80, 32},
     "[team]\n"
     "\tinvalid users=nobody,eve,nobody\n"
     "\tcomment=\"Team folder\"\n"
     "\tpath=/volume1/team\n"
     "\tguest ok=yes\n"
     "\tbrowseable=yes\n"
     "\tfileindex=no\n"
     "\tmediaindex=no\n"
     "\tedit zelkacl=yes\n"
     "\tenable recycle bin=no\n"
     "\trecycle bin admin only=no\n"
     "\thide unreadable=no\n"
     "\tftp disable list=no\n"
     "\tftp disable modify=no\n"
     "\tftp disable download=no\n"
     "\tread list=nobody,alice,nobody\n"
     "\twrite list=nobody,alice,bob,nobody\n"
     "\twriteable=no\n",
     {"nobody", "alice", "bob", "nobody"},
     {"team", "Team folder", "/volume1/team", "eve", "alice,bob", "alice", 1, 1, 0, 0x80, 32}},
    // Encrypted and locked, browseable: browseable no, encryption show;
    // automatic decryption and a 16-byte key.
    {{"vault", "", "/volume1/vault", "", "", "bob", 1, 1, 0, 0x3 | 0x4, 16},
     "[vault]\n"
     "\tinvalid users=nobody,nobody\n"
     "\tcomment=\"\"\n"
     "\tpath=/volume1/vault\n"
     "\tguest ok=yes\n"
     "\tbrowseable=no\n"
     "\tencryption=show\n"
     "\tautodecrypt=yes\n"
     "\tlenEncKey=16\n"
     "\tfileindex=no\n"
     "\tmediaindex=no\n"
     "\tedit zelkacl=no\n"
     "\tenable recycle bin=no\n"
     "\trecycle bin admin only=no\n"
     "\thide unreadable=no\n"
     "\tftp disable list=no\n"
     "\tftp disable modify=no\n"
     "\tftp disable download=no\n"
     "\tread list=nobody,bob,nobody\n"
     "\twrite list=nobody,nobody\n"
     "\twriteable=no\n",
     {"nobody", "bob", "nobody"},
     {"vault", "", "/volume1/vault", "", "", "bob", 1, 1, 0, 0x7, 16}},
};

// The written sections by name, each with its "valid users" line apart.
struct Written {
    // The header and the remaining lines, each ended by a newline, so it can be compared directly
    // with DumpCase::section.
    std::string text;
    // Only the value after the equals sign, ready for ListEntries().
    std::string validUsers;
};
// Lines ahead of the first header are gathered under the empty name. Two sections of the same name
// would run together into one entry, so this map cannot show duplicates or the order in the file.
std::map<std::string, Written> sectionsOf(const std::string &conf)
{
    std::map<std::string, Written> out;
    std::string current;
    for (const auto &l : lines(conf)) {
        // The name is the header without its brackets: "[team]" has six characters, of which four
        // are taken from position 1. The header line then goes on to the test below and so becomes
        // part of the section's text.
        if (!l.empty() && l[0] == '[')
            current = l.substr(1, l.size() - 2);
        const std::string vu = "\tvalid users=";
        if (l.rfind(vu, 0) == 0)
            out[current].validUsers = l.substr(vu.size());
        else
            out[current].text += l + "\n";
    }
    return out;
}

// The records go through the whole round trip: set in the database, dumped to the file, compared
// as text, then parsed back into records.
TEST(ShareSections, RecordsAreWrittenInTheirExactFormAndReadBackEqual)
{
    // Every user named in the table must exist, because reading the file back drops unknown names
    // from the lists.
    writeShareAccounts({"alice", "bob", "eve"}, {{"users", {}}});
    // The mode is given explicitly because it is compared after the dump has replaced the
    // contents.
    writeFile(ZELK_SMB_CONF, "[global]\n\tworkgroup=WORKGROUP\n\n", 0640);
    {
        // The inner block ends the use of this handle before the file is inspected and the shares
        // are looked up again.
        Db db(ZELKShareDBOpen());
        ASSERT_NE(db, nullptr);
        for (const auto &c : kDumpCases) {
            const ZELKSHARE t = c.spec.templ();
            ASSERT_EQ(ZELKShareDBSet(db.get(), nullptr, &t), 0) << c.spec.name;
        }
        ASSERT_EQ(ZELKShareDBDump(db.get()), 0) << std::hex << YLIBCErrorGetCode();
        // The database now counts as built from the file just written.
        EXPECT_EQ(YLIBCBdbIsNeedToRebuild(db->pBdb, mtimeOf(ZELK_SMB_CONF)), 0);
    }
    const std::string conf = readFile(ZELK_SMB_CONF);
    // The reserved section first, then the shares in the order of their keys.
    std::string order;
    // The order is taken from the raw lines, since the map from sectionsOf() sorts its names and
    // would hide a wrong order.
    for (const auto &l : lines(conf))
        if (!l.empty() && l[0] == '[')
            order += l;
    EXPECT_EQ(order, "[global][closed][hidden][music][secret][team][vault]");
    // The empty line that ended [global] comes back as a line holding a single tab. Searching
    // backwards from position 0 can match only at the start, so this compares the head of the
    // file.
    EXPECT_EQ(conf.rfind("[global]\n\tworkgroup=WORKGROUP\n\t\n[closed]\n", 0), 0u) << conf;
    const auto written = sectionsOf(conf);
    for (const auto &c : kDumpCases) {
        SCOPED_TRACE(c.spec.name);
        const auto it = written.find(c.spec.name);
        ASSERT_NE(it, written.end());
        // The text is compared as a whole, so an extra, missing or reordered line fails as much as
        // a wrong value.
        EXPECT_EQ(it->second.text, c.section);
        EXPECT_EQ(ListEntries(it->second.validUsers), c.validUsers);
    }
    struct stat st {};
    ASSERT_EQ(stat(ZELK_SMB_CONF, &st), 0);
    // The mask removes the file type and keeps the permission bits, which must be the 0640 the
    // file had before the dump.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    // A successful dump leaves no temporary file beside the configuration.
    EXPECT_NE(stat(ZELK_SMB_CONF_TMP, &st), 0);

    // A changed file is read again: every record comes back as it was.
    shiftMtime(ZELK_SMB_CONF, 5);
    for (const auto &c : kDumpCases) {
        SCOPED_TRACE(c.spec.name);
        Share got(getShare(c.spec.name.c_str()));
        ASSERT_NE(got, nullptr);
        // The "nobody" entries belong to the file only. The write list of "team" is written as
        // "nobody,alice,bob,nobody" and must come back as "alice,bob".
        const Spec &w = c.readBack;
        EXPECT_STREQ(got->szComment, w.comment.c_str());
        EXPECT_STREQ(got->szPath, w.path.c_str());
        EXPECT_STREQ(got->szDenyList, w.deny.c_str());
        EXPECT_STREQ(got->szWriteList, w.write.c_str());
        EXPECT_STREQ(got->szReadList, w.read.c_str());
        EXPECT_EQ(got->fType, w.fType);
        // For encrypted shares the "browseable" line alone does not settle this. Both "vault" and
        // "secret" are written with browseable=no; encryption=show brings the first back as 1,
        // encryption=hide the second as 0.
        EXPECT_EQ(got->browseable, w.browseable);
        EXPECT_EQ(got->ftpDisable, w.ftpDisable);
        // The flags are not stored as a number but put together from separate lines: "secret"
        // regains 0x42 from its encryption and fileindex lines.
        EXPECT_EQ(got->flags, w.flags);
        EXPECT_EQ(got->lenEncKey, w.lenEncKey);
    }

    // Samba's own parser reads the file: every share section is there.
    const auto parsed = run({"testparm", "-s", ZELK_SMB_CONF});
    EXPECT_EQ(parsed.status, 0) << parsed.err;
    // The parser's messages are looked for in its error output, while the sections it understood
    // are looked for in its standard output below.
    EXPECT_NE(parsed.err.find("Loaded services file OK."), std::string::npos) << parsed.err;
    EXPECT_EQ(parsed.err.find("badly formed"), std::string::npos) << parsed.err;
    for (const auto &c : kDumpCases) {
        EXPECT_NE(parsed.out.find("[" + c.spec.name + "]\n"), std::string::npos) << parsed.out;
        // The spaces around the equals sign are the parser's own layout; the file itself has
        // "path=".
        EXPECT_NE(parsed.out.find("\tpath = " + c.spec.path + "\n"), std::string::npos);
    }
}

// Section names are compared without regard to case, so [Music] collides with [music]. The first
// one wins and keeps its spelling and path, and a lookup as "MUSIC" finds it.
TEST(ShareSections, ASecondSectionOfTheSameNameIsNotStored)
{
    writeShareAccounts({"alice"});
    // The capture has to start before the lookup that reads the file, or the message about the
    // refused section could be missed.
    SyslogCapture log;
    writeSmbConf("[music]\n\tpath=/volume1/music\n[Music]\n\tpath=/volume1/other\n");
    Share got(getShare("MUSIC"));
    ASSERT_NE(got, nullptr);
    EXPECT_STREQ(got->szName, "music");
    EXPECT_STREQ(got->szPath, "/volume1/music");
    EXPECT_TRUE(log.waitFor("ZELKShareDBSet failed. zelkerr=0x1300"));
}

// The same kind of line has two outcomes. In [global] a comment or empty line is kept, while in
// [music] a comment costs the whole share, even the valid path above it.
TEST(ShareSections, ALineThatIsNoPairDropsItsShareButStaysInAReservedSection)
{
    writeShareAccounts({"alice"});
    writeSmbConf("; text before the first section is not kept\n"
                 "[global]\n"
                 "\tworkgroup = WORKGROUP\n"
                 "# a comment of the file server\n"
                 "\n"
                 "[music]\n"
                 "\tpath=/volume1/music\n"
                 "# about this share\n"
                 "\tcomment=lost\n"
                 "[video]\n"
                 "\tpath=/volume1/video\n"
                 "\tcomment=\"Films\"\n"
                 "[bad name/x]\n"
                 "\tpath=/volume1/x\n");
    // The lines of "bad name/x" are proper pairs, so its name is what keeps it out. The video
    // share stands between the two dropped ones and must survive both.
    EXPECT_EQ(getShare("music"), nullptr);
    EXPECT_EQ(getShare("bad name/x"), nullptr);
    Share video(getShare("video"));
    ASSERT_NE(video, nullptr);
    EXPECT_STREQ(video->szComment, "Films");

    // The dump writes the file from the database, so whatever was not stored when the file was
    // read disappears from it here.
    Db db(ZELKShareDBOpen());
    ASSERT_NE(db, nullptr);
    ASSERT_EQ(ZELKShareDBDump(db.get()), 0);
    const std::string conf = readFile(ZELK_SMB_CONF);
    // Lines of the reserved section come back behind exactly one tab: the comment gains one, the
    // empty line becomes a lone tab, and the workgroup line keeps its one tab and its inner
    // spaces. As the match starts at position 0, nothing may stand before [global].
    EXPECT_EQ(conf.rfind("[global]\n"
                         "\tworkgroup = WORKGROUP\n"
                         "\t# a comment of the file server\n"
                         "\t\n"
                         "[video]\n",
                         0),
              0u)
        << conf;
    EXPECT_EQ(conf.find("[music]"), std::string::npos);
    EXPECT_EQ(conf.find("before the first"), std::string::npos);
}

// The lists mix existing names with "ghost" and "carol", which have no account. Those two are
// dropped, as is "nobody", and the rest keep their order.
TEST(ShareSections, ListsKeepOnlyExistingUsersAndGroupsAtEachRebuild)
{
    // The group is created as "Staff" but listed as "@staff", so the test also shows that a group
    // is found in any case and stored in its own spelling.
    writeShareAccounts({"alice", "bob"}, {{"users", {}}, {"Staff", {"alice"}}, {"users2", {}}});
    writeSmbConf("[team]\n"
                 "\tpath=/volume1/team\n"
                 "\tread list=nobody,alice,bob,@staff,@ghost\n"
                 "\twrite list=bob,carol\n"
                 "\tinvalid users=nobody\n"
                 "[pub]\n"
                 "\tpath=/volume1/pub\n"
                 "\twrite list=@users\n"
                 "\tguest ok=no\n"
                 "\twriteable=no\n"
                 "[users2]\n"
                 "\tpath=/volume1/users2\n"
                 "\tread list=@users2\n"
                 "\tguest ok=yes\n"
                 "\twriteable=yes\n");
    {
        Share team(getShare("team"));
        ASSERT_NE(team, nullptr);
        // Of five entries three remain: "nobody" and "@ghost" are gone, and "@staff" has become
        // "@Staff".
        EXPECT_STREQ(team->szReadList, "alice,bob,@Staff");
        EXPECT_STREQ(team->szWriteList, "bob");
        EXPECT_STREQ(team->szDenyList, "");
        // The group "users" in a list decides the access of everybody.
        Share pub(getShare("pub"));
        ASSERT_NE(pub, nullptr);
        // The section says guest ok=no and writeable=no, yet @users in the write list makes the
        // share read-write.
        EXPECT_EQ(pub->fType, ZELKSHARE_FTYPE_RW);
        EXPECT_STREQ(pub->szWriteList, "@users");
        // Another group whose name begins with "users" is just a group.
        Share other(getShare("users2"));
        ASSERT_NE(other, nullptr);
        EXPECT_STREQ(other->szReadList, "@users2");
        // The access comes from guest ok=yes and writeable=yes. Matching only the start of
        // "@users2" would have taken its read list for everybody's.
        EXPECT_EQ(other->fType, ZELKSHARE_FTYPE_RW);
    }
    // bob goes; the next rebuild of the share database drops him.
    writeShareAccounts({"alice"}, {{"users", {}}, {"Staff", {"alice"}}});
    // Both times must move. The account file has changed, but the share configuration has not been
    // rewritten here, so only the shift makes it count as changed and brings on the rebuild.
    shiftMtime("/etc/passwd", 5);
    shiftMtime(ZELK_SMB_CONF, 5);
    Share team(getShare("team"));
    ASSERT_NE(team, nullptr);
    // The section still names bob, so his absence comes from checking the lists against the
    // accounts again. The group entry is unaffected.
    EXPECT_STREQ(team->szReadList, "alice,@Staff");
    // He was the only valid writer, which leaves an empty string and not a null or a leftover
    // comma.
    EXPECT_STREQ(team->szWriteList, "");
}

// A dump is all or nothing: the old file stays in place unless every record can be written.
TEST(ShareSections, AFailedDumpLeavesTheConfigurationAsItWas)
{
    writeShareAccounts({"alice"});
    // Kept in a variable so that the file can be compared with exactly this text afterwards. A
    // successful dump would have added the many other lines of a full section.
    const std::string before = "[music]\n\tpath=/volume1/music\n";
    writeSmbConf(before);
    Db db(ZELKShareDBOpen());
    ASSERT_NE(db, nullptr);
    // A record that does not unpack cannot be written as a section.
    ASSERT_EQ(YLIBCBdbSet(db->pBdb, "BROKEN", 7, "\0\0\0\1", 4), 0);
    // One unreadable record fails the whole dump; it is not skipped, unlike a bad section when the
    // file is read.
    EXPECT_EQ(ZELKShareDBDump(db.get()), -1);
    EXPECT_EQ(readFile(ZELK_SMB_CONF), before);
    struct stat st {};
    // The failed attempt must not leave a partly written temporary file behind either.
    EXPECT_NE(stat(ZELK_SMB_CONF_TMP, &st), 0);
}

}  // namespace
