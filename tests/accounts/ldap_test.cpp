// The LDAP client settings: the base DN and login suffix of nslcd.conf, the
// domain name of a DN and the service lists of nsswitch.conf.
#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

#include "testing/support/root/fixture.h"
#include "ylib_error.h"
#include "ylib_list.h"
#include "zelk_ldap.h"

namespace {

using namespace ylib_testing;

// Runs the LDAP helpers on fixed inputs and compares their results, and for many failures the code
// that YLIBCErrorGetCode then returns. The DN tests work on strings alone, while the settings and
// nsswitch tests first write or remove the configuration files at their real paths, call the
// helper and then check its output or read the file back. Larger sets of cases sit in tables,
// whose loops name the current row with SCOPED_TRACE. An error code has to be read right after the
// call it belongs to, since the next library call may replace it.
TEST(LdapDn, DomainNameJoinsEveryDcValueLowerCased)
{
    const struct {
        const char *dn;
        // The size told to the function, while buf itself always has 64 bytes. "ab.c" is four
        // characters plus the terminator, so 5 succeeds and 4 fails with 0xBF00.
        int size;
        int result;
        int code;        // when the result is -1
        const char *name;
    } cases[] = {
        {"ou=people,dc=corp,dc=example,dc=com", 64, 0, 0, "corp.example.com"},
        {"dc=Example,DC=COM", 64, 0, 0, "example.com"},
        // An RDN with a blank after the comma has the attribute " dc".
        {"dc=a, dc=b", 64, 0, 0, "a"},
        {"o=corp", 64, -1, 0x4000, nullptr},
        {"", 64, -1, 0x4000, nullptr},
        {"dc=corp,nonsense", 64, -1, 0x4000, nullptr},
        {"ou=people,dc=corp,dc=example,dc=com", 12, -1, 0xBF00, nullptr},
        {"dc=ab,dc=c", 5, 0, 0, "ab.c"},
        {"dc=ab,dc=c", 4, -1, 0xBF00, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.dn) + " in " + std::to_string(c.size));
        // Starts with text in it, so a call that returns 0 without writing a name fails the
        // comparison.
        char buf[64] = "untouched";
        // Cleared so that a code left by the previous row cannot pass for this row's.
        YLIBCErrorSetCode(0);
        ASSERT_EQ(ZELKLDAPDNDomainName(c.dn, buf, c.size), c.result);
        if (c.result == 0) {
            EXPECT_STREQ(buf, c.name);
        } else {
            EXPECT_EQ(YLIBCErrorGetCode(), c.code);
        }
    }
    char buf[64] = {};
    // Only the first dc value is taken, lower-cased: "DC=Corp" gives "corp" and "com" is left out.
    ASSERT_EQ(ZELKLDAPDNDomainComponent("ou=x,DC=Corp,dc=com", buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "corp");
    EXPECT_EQ(ZELKLDAPDNDomainComponent("ou=x", buf, sizeof buf), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), 0x4000);
    // A null DN and a zero size are argument errors, 0x0D00, kept apart from 0x4000 for a DN that
    // yields no domain.
    EXPECT_EQ(ZELKLDAPDNDomainName(nullptr, buf, sizeof buf), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), 0x0D00);
    EXPECT_EQ(ZELKLDAPDNDomainName("dc=a", buf, 0), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), 0x0D00);
}

TEST(LdapDn, RdnsSplitAtCommasAndPairsAtTheFirstEqualsSign)
{
    PYLIBSZLIST list = YLIBCSzListAlloc(512);
    // The empty piece between the two commas is not counted, hence 2 and not 3. The call gets the
    // address of the pointer and may change it, so the list is read and freed through this
    // variable.
    ASSERT_EQ(ZELKLDAPRdnListExtract("cn=a=b,,dc=x", &list), 2);
    ASSERT_EQ(list->nItem, 2);
    char attr[8] = {};
    char value[8] = {};
    ASSERT_EQ(ZELKLDAPRdnPairExtract(list->item[0], attr, sizeof attr, value, sizeof value), 0);
    EXPECT_STREQ(attr, "cn");
    EXPECT_STREQ(value, "a=b");
    // Either part alone; a part that would be cut is refused.
    ASSERT_EQ(ZELKLDAPRdnPairExtract("dc=example", nullptr, 0, value, sizeof value), 0);
    // Seven characters and the terminator fill the 8 bytes exactly; "examples" below needs nine.
    EXPECT_STREQ(value, "example");
    EXPECT_EQ(ZELKLDAPRdnPairExtract("dc=examples", nullptr, 0, value, sizeof value), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), 0x0100);
    // Without an equals sign there is no pair, even when only the attribute is asked for.
    EXPECT_EQ(ZELKLDAPRdnPairExtract("plain", attr, sizeof attr, nullptr, 0), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), 0x4000);
    YLIBCSzListFree(list);
}

TEST(LdapSettings, TheLoginSuffixIsWrittenOrComesFromTheBaseDn)
{
    const struct {
        const char *conf;  // nullptr: no nslcd.conf
        int result;
        const char *suffix;
    } cases[] = {
        {"uri ldap://dir\nbase dc=Example,dc=COM\n", 0, "example.com"},
        {"base\t \tou=people,dc=corp,dc=example,dc=com\n", 0, "corp.example.com"},
        // Used as written, even when the base DN says otherwise.
        {"base dc=example,dc=com\nlogin_suffix  Other.ORG\n", 0, "Other.ORG"},
        {"uri ldap://dir\n", -1, nullptr},
        {"base o=corp\n", -1, nullptr},
        {nullptr, -1, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.conf ? c.conf : "(no file)");
        // A row without text must remove the file the previous row wrote, or it would read that
        // one.
        if (c.conf)
            writeFile(ZELK_NSLCD_CONF, c.conf);
        else
            ::unlink(ZELK_NSLCD_CONF);
        char suffix[64] = {};
        ASSERT_EQ(ZELKLDAPLoginSuffixGet(suffix, sizeof suffix), c.result);
        if (c.result == 0) {
            EXPECT_STREQ(suffix, c.suffix);
        }
    }
    writeFile(ZELK_NSLCD_CONF, "base dc=example,dc=com\n");
    char dn[64] = {};
    // A key that is not in the file gives 0, not -1; only the code 0x2000 tells it from other
    // results.
    EXPECT_EQ(ZELKLDAPInfoGetFromConf(ZELK_NSLCD_CONF, "login_suffix", dn, sizeof dn), 0);
    EXPECT_EQ(YLIBCErrorGetCode(), 0x2000);
    ASSERT_EQ(ZELKLDAPBaseDNGet(dn, sizeof dn), 0);
    EXPECT_STREQ(dn, "dc=example,dc=com");
    // A DN that does not fit is refused, never cut.
    EXPECT_EQ(ZELKLDAPBaseDNGet(dn, 10), -1);
    // The DN has 17 characters. This refusal sets 0x0100, unlike the 0xBF00 of a domain name that
    // does not fit.
    EXPECT_EQ(YLIBCErrorGetCode(), 0x0100);
}

TEST(NsswitchEditor, ServicesAreAddedOnceAndRemovedAsWholeWords)
{
    const struct {
        const char *before;
        // Compared with the whole name before the colon, so "passwd" leaves "passwd_compat:"
        // alone. A database without a line, like "hosts" here, gets none.
        const char *database;
        const char *service;
        int add;
        // The whole file, so that changes to other lines or to the spacing show up too.
        const char *after;
    } cases[] = {
        {"passwd: files\ngroup: files\n", "passwd", "winbind", 1,
         "passwd: files winbind\ngroup: files\n"},
        {"passwd: files winbind\n", "passwd", "winbind", 1, "passwd: files winbind\n"},
        {"passwd: files winbind\ngroup: files\n", "passwd", "winbind", 0,
         "passwd: files\ngroup: files\n"},
        // "bind" is inside "winbind": present for an add, no word to remove.
        {"passwd: files winbind\n", "passwd", "bind", 1, "passwd: files winbind\n"},
        {"passwd: files winbind\n", "passwd", "bind", 0, "passwd: files winbind\n"},
        {"passwd: winbind bind files\n", "passwd", "bind", 0, "passwd: winbind files\n"},
        {"passwd: winbind files\n", "passwd", "winbind", 0, "passwd: files\n"},
        {"passwd:winbind\n", "passwd", "winbind", 0, "passwd:\n"},
        {"passwd: files\n", "passwd", "ldap", 0, "passwd: files\n"},
        {"passwd_compat: files\n", "passwd", "ldap", 1, "passwd_compat: files\n"},
        {"passwd: files\ngroup: files\n", "group", "ldap", 1, "passwd: files\ngroup: files ldap\n"},
        {"passwd: files\n", "hosts", "dns", 1, "passwd: files\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.before) + (c.add ? "+ " : "- ") + c.service);
        writeFile(ZELK_NSSWITCH_CONF, c.before);
        // Having nothing to change is also a success: every row expects 0.
        ASSERT_EQ(ZELKLDAPNssSet(c.database, c.service, c.add), 0);
        EXPECT_EQ(readFile(ZELK_NSSWITCH_CONF), c.after);
    }
    EXPECT_EQ(ZELKLDAPNssSet("passwd", nullptr, 1), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), 0x0D00);
}

TEST(NsswitchEditor, AMissingFileIsFirstCopiedFromTheDefaults)
{
    ::unlink(ZELK_NSSWITCH_CONF);
    writeFile(ZELK_NSSWITCH_DEFAULT, "passwd: files\nshadow: files\n");
    ASSERT_EQ(ZELKLDAPNssSet("passwd", "winbind", 1), 0);
    // The shadow line shows that the whole default file was copied before the passwd line was
    // edited.
    EXPECT_EQ(readFile(ZELK_NSSWITCH_CONF), "passwd: files winbind\nshadow: files\n");
    // The edit goes to the copy, and the defaults keep their text.
    EXPECT_EQ(readFile(ZELK_NSSWITCH_DEFAULT), "passwd: files\nshadow: files\n");

    ::unlink(ZELK_NSSWITCH_CONF);
    ::unlink(ZELK_NSSWITCH_DEFAULT);
    // With neither file there is nothing to copy, so the call fails.
    EXPECT_EQ(ZELKLDAPNssSet("passwd", "winbind", 1), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), 0x0700);
}

}  // namespace
