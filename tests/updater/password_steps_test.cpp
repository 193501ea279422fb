// The stored-password migration steps: every kind of stored password made
// from a known password, stepped, and read back by its own reader.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "testing/support/fixtures/updater_tests.h"
#include "testing/support/root/fixture.h"
#include "testing/support/root/net_link.h"
#include "updt_steps.h"
#include "ylib_cipher.h"
#include "ylib_file.h"
#include "zelk_backup.h"

namespace {

using namespace ylib_testing;

std::string Stored(const std::string &plain)
{
    std::string out(plain.size() / 3 * 4 + 8, '\0');
    EXPECT_NE(YLIBCryptSzEncrypt(plain.c_str(), out.data(), out.size()), nullptr);
    return out.c_str();
}

std::string Plain(const std::string &stored)
{
    std::string out(stored.size() / 4 * 3 + 4, '\0');
    if (YLIBCryptSzDecrypt(stored.c_str(), out.data(), out.size()) == nullptr) return "<none>";
    return out.c_str();
}

// The raw cipher bytes of a password.
std::string Cipher(const std::string &plain)
{
    std::string out(plain.size() + 1, '\0');
    size_t cb = out.size();
    EXPECT_EQ(ZELKBufCrypt(plain.data(), plain.size(), out.data(), &cb), 0);
    out.resize(cb);
    return out;
}

// The cipher turns each byte by its position alone, so a password is built
// byte by byte: at each place the first printable byte (from a starting
// one) whose cipher byte the test accepts.
std::string PasswordWhere(size_t length, char from,
                          bool (*ok)(unsigned char cipherByte, size_t place))
{
    std::string pw;
    for (size_t place = 0; place < length; ++place) {
        bool found = false;
        for (int i = 0; i < 94 && !found; ++i) {
            const char c = static_cast<char>('!' + (from - '!' + i) % 94);
            if (c == '"' || c == '\\') continue;
            const std::string cipher = Cipher(pw + c);
            if (ok(static_cast<unsigned char>(cipher[place]), place)) {
                pw += c;
                found = true;
            }
        }
        if (!found) {
            ADD_FAILURE() << "no byte for place " << place;
            return pw;
        }
    }
    return pw;
}

// Cipher bytes that a text file holds as a value.
bool SafeInTextFile(unsigned char ch, size_t place)
{
    if (ch < 0x21 || ch >= 0x7f || ch == '"' || ch == '=' || ch == '[' || ch == ']') return false;
    return place != 0 || (ch != '#' && ch != ';');
}

// The same, and not Base64 (as old cipher text hardly ever is): its first
// byte is outside the Base64 alphabet.
bool OldCipherText(unsigned char ch, size_t place)
{
    if (!SafeInTextFile(ch, place)) return false;
    return place != 0 || !(std::isalnum(ch) || ch == '+' || ch == '/');
}

TEST(PasswordSteps, BackupPasswordsReadBackAfterTheReCipher)
{
    addHost();
    SyslogCapture log;
    const std::string net = Stored("net-secret"), s3 = Stored("s3-secret"),
                      sql = Stored("sql-secret"), rsync = Stored("rsync-secret");
    // A pass code that decodes to 800 bytes is refused and kept.
    const std::string tooLong = Stored(std::string(800, 'a'));
    writeFile(ZELK_NETBKP_CONF,
              "[one]\n\tbkp_server=\"nas\"\n\tserver_pass2=\"" + net + "\"\n"
              "[long]\n\tbkp_server=\"nas2\"\n\tserver_pass2=\"" + tooLong + "\"\n", 0600);
    writeFile(ZELK_NETBKPS3_CONF, "[s3]\n\taccesskey=\"AK\"\n\tsecretkey=\"" + s3 + "\"\n", 0600);
    writeFile("/etc/mysql.pass", "password=\"" + sql + "\"\n", 0600);
    const std::string secrets = "backup:hash|" + rsync + "\nother:hash2|zzzz\n";
    writeFile("/etc/rsyncd.secrets", secrets, 0640, 0, 25);

    EXPECT_EQ(UpdateNetBkp(), 0);
    EXPECT_EQ(UpdateNetbkpConf(), -1);  // the long one again

    void **sets = nullptr;
    const int n = ZELKBackupConfGetAll(&sets, ZELK_BKP_KIND_NET);
    ASSERT_EQ(n, 2);
    auto *one = static_cast<ZELKNETBKPCONF *>(sets[0]);
    char *decoded = ZELKNetBkpPassDecode(one->szServerPass2);
    ASSERT_NE(decoded, nullptr);
    EXPECT_STREQ(decoded, "net-secret");
    free(decoded);
    EXPECT_EQ(static_cast<ZELKNETBKPCONF *>(sets[1])->szServerPass2, tooLong);
    ZELKBackupConfFreeAll(sets, n, ZELK_BKP_KIND_NET);

    EXPECT_EQ(Plain(confSectionValue(ZELK_NETBKPS3_CONF, "s3", "secretkey")), "s3-secret");
    EXPECT_EQ(Plain(confValue("/etc/mysql.pass", "password")), "sql-secret");
    // The one cipher is its own inverse: the secrets file keeps its bytes.
    EXPECT_EQ(readFile("/etc/rsyncd.secrets"), secrets);

    ASSERT_TRUE(log.waitFor("UpdateNetBkp"));
    for (const std::string &line : log.lines())
        for (const std::string &secret : {net, s3, sql, rsync, std::string("secret")})
            EXPECT_EQ(line.find(secret), std::string::npos) << line;
}

TEST(PasswordSteps, MissingFilesAndBadSecretsLines)
{
    // No mysql.pass, no task sets: no failure.
    EXPECT_EQ(UpdateMySQLPass(), 0);
    EXPECT_EQ(UpdateNetBkp(), 0);
    struct Case {
        const char *name;
        std::string content;
        int result;
    };
    const std::string enc = Stored("pw");
    const Case cases[] = {
        {"first line without a line end", "u:h|" + enc, -1},
        {"no hash part", "u:" + enc + "\n", -1},
        {"empty", "", -1},
        {"only the first line is handled", "u:h|" + enc + "\nv:h|notbase64!\n", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        writeFile("/etc/rsyncd.secrets", c.content, 0640, 0, 25);
        EXPECT_EQ(UpdateRsyncSecrets(), c.result);
        EXPECT_EQ(readFile("/etc/rsyncd.secrets"), c.content);
    }
}

TEST(PasswordSteps, RsyncdSecretsLinesBecomeBase64AndOtherLinesStay)
{
    const std::string before =
        "alice|plain\n"          // not Base64: encoded
        "  bob|abcd  \n"         // Base64 already: kept (trimmed)
        "carol:nobar\n"          // no "|": kept as it is
        "\n"
        "dave|x|y\n";            // only the first "|" splits
    // The encoder answers in one shared buffer: copy each answer out.
    const std::string plain64 = SzBase64EncodeOneLine("plain", 5);
    const std::string xy64 = SzBase64EncodeOneLine("x|y", 3);
    const std::string after = "alice|" + plain64 + "\n" + "bob|abcd\n" + "carol:nobar\n" + "\n" +
                              "dave|" + xy64 + "\n";
    writeFile("/etc/rsyncd.secrets", before, 0644);
    EXPECT_EQ(UpdateRsyncdSecrets(), 0);
    EXPECT_EQ(readFile("/etc/rsyncd.secrets"), after);
    struct stat st {};
    ASSERT_EQ(stat("/etc/rsyncd.secrets", &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(st.st_gid, 25u);
    EXPECT_EQ(UpdateRsyncdSecrets(), 0);
    EXPECT_EQ(readFile("/etc/rsyncd.secrets"), after) << "a second run changed the file";
    std::remove("/etc/rsyncd.secrets");
    EXPECT_EQ(UpdateRsyncdSecrets(), -1);
}

TEST(PasswordSteps, SectionSecretsAreEncodedOnceAndReadBack)
{
    // Old values are cipher text without Base64, in the text file as they
    // are: passwords whose cipher bytes a text file can hold.
    const std::string ldap = PasswordWhere(8, 'a', OldCipherText);
    const std::string mount1 = PasswordWhere(6, 'k', OldCipherText);
    const std::string mount2 = PasswordWhere(10, '0', OldCipherText);
    writeFile("/usr/zelk/etc/private/ldapbrowser.conf", "[root]\nbindpw=" + Cipher(ldap) + "\n",
              0600);
    writeFile("/usr/zelk/etc/printer.conf", "[other]\nkey=v\n");  // no Google section
    writeFile("/usr/zelk/etc/mount.conf", "[a]\npassword=" + Cipher(mount1) +
                                              "\n[b]\npassword=" + Cipher(mount2) +
                                              "\n[c]\nuser=x\n");
    EXPECT_EQ(UpdateStrCryptSecKeys(), 0);
    auto check = [&] {
        EXPECT_EQ(Plain(confSectionValue("/usr/zelk/etc/private/ldapbrowser.conf", "root", "bindpw")),
                  ldap);
        EXPECT_EQ(Plain(confSectionValue("/usr/zelk/etc/mount.conf", "a", "password")), mount1);
        EXPECT_EQ(Plain(confSectionValue("/usr/zelk/etc/mount.conf", "b", "password")), mount2);
        EXPECT_EQ(confSectionValue("/usr/zelk/etc/mount.conf", "c", "password"), "<absent>");
    };
    check();
    const std::string once = readFile("/usr/zelk/etc/mount.conf");
    // A second run must not encipher the converted values again.
    EXPECT_EQ(UpdateStrCryptSecKeys(), 0);
    check();
    EXPECT_EQ(readFile("/usr/zelk/etc/mount.conf"), once);
    EXPECT_EQ(StrCryptUpdateFileSecKey(nullptr, "a", "b"), 0);
    EXPECT_EQ(StrCryptUpdateFileSecKey("/usr/zelk/etc/mount.conf", "none", "password"), 0);
    // An appliance without these files has nothing to convert.
    unlink("/usr/zelk/etc/private/ldapbrowser.conf");
    unlink("/usr/zelk/etc/mount.conf");
    unlink("/usr/zelk/etc/printer.conf");
    EXPECT_EQ(UpdateStrCryptSecKeys(), 0);
}

TEST(PasswordSteps, EventAndSmsPasswords)
{
    SyslogCapture log;
    // A password whose cipher text holds a zero byte: the encoding must
    // keep every byte.
    std::string mail = PasswordWhere(3, 'm', [](unsigned char, size_t) { return true; });
    for (size_t place = 3; mail.size() == 3 && place < 64; ++place) {
        const std::string head = mail + std::string(place - 3, 'q');
        for (char c = '!'; c <= '~'; ++c)
            if (c != '"' && c != '\\' && Cipher(head + c)[place] == '\0') {
                mail = head + c + "end";
                break;
            }
    }
    ASSERT_NE(mail.size(), 3u) << "no password whose cipher holds a zero byte";
    writeFile("/etc/zelkinfo.conf", "hostname=\"box\"\neventpass=\"" + mail + "\"\n");
    EXPECT_EQ(UpdateEventPassCrypt(), 0);
    const std::string crypted = confValue("/etc/zelkinfo.conf", "eventpasscrypted");
    EXPECT_EQ(confValue("/etc/zelkinfo.conf", "eventpass"), "<absent>");
    std::vector<unsigned char> bytes(crypted.size());
    size_t cb = bytes.size();
    ASSERT_EQ(ZELKEncodingBase64Decode(crypted.c_str(), crypted.size(), bytes.data(), &cb), 1);
    EXPECT_EQ(cb, mail.size());
    EXPECT_EQ(std::string(reinterpret_cast<char *>(bytes.data()), cb), Cipher(mail));
    EXPECT_EQ(Plain(crypted), mail);
    EXPECT_EQ(UpdateEventPassCrypt(), 0);  // nothing left to do
    EXPECT_EQ(confValue("/etc/zelkinfo.conf", "eventpasscrypted"), crypted);

    // The re-cipher leaves the present form as it is, so the readers still
    // read it, run after run.
    const std::string present = Stored("mail-pass");
    writeFile("/etc/zelkinfo.conf", "eventpasscrypted=\"" + present + "\"\n");
    writeFile("/usr/zelk/etc/zelksms.conf", "[zelksms]\nuser=\"u\"\npasswd=\"" +
                                                Stored("sms-pass") + "\"\n");
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(UpdateEventPassReCrypt(), 0);
        EXPECT_EQ(UpdateSmsPassReCrypt(), 0);
        EXPECT_EQ(Plain(confValue("/etc/zelkinfo.conf", "eventpasscrypted")), "mail-pass");
        EXPECT_EQ(Plain(confSectionValue("/usr/zelk/etc/zelksms.conf", "zelksms", "passwd")),
                  "sms-pass");
    }
    // A value that does not decode stays.
    writeFile("/etc/zelkinfo.conf", "eventpasscrypted=\"not base64!\"\n");
    EXPECT_EQ(UpdateEventPassReCrypt(), -1);
    EXPECT_EQ(confValue("/etc/zelkinfo.conf", "eventpasscrypted"), "not base64!");
    ASSERT_TRUE(log.waitFor("ZELKEncodingBase64Decode failed"));
    for (const std::string &line : log.lines())
        for (const std::string &secret : {mail, present, std::string("not base64!")})
            EXPECT_EQ(line.find(secret), std::string::npos) << line;
}

}  // namespace
