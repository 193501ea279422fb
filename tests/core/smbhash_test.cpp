#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <nettle/des.h>
#include <string>
#include <vector>

#include "core/internal/des.h"
#include "core/internal/md4.h"
#include "testing/support/compare/byte_compare.h"
#include "testing/support/root/fixture.h"
#include "ylib_error.h"
#include "ylib_smbhash.h"

namespace {

using namespace ylib_testing;

std::string nt(const std::string &password)
{
    uint8_t out[16] = {};
    EXPECT_EQ(ZELKEncodingSmbMD4Hash(password.c_str(), out, sizeof out), 0) << password;
    return hex(out, 16);
}

std::string lm(const std::string &password)
{
    uint8_t out[16] = {};
    if (ZELKEncodingSmbLMHash(password.c_str(), out, sizeof out) != 0)
        return "failed";
    return hex(out, 16);
}

void useCodePage(const char *code)
{
    ylib_testing::writeFile("/etc/zelkinfo.conf", std::string("codepage=\"") + code + "\"\n");
}

// What a program writes for this input; a failure shows its error output.
std::string programOutput(const std::vector<std::string> &argv, const std::string &input)
{
    const auto r = ylib_testing::run(argv, input);
    EXPECT_EQ(r.status, 0) << argv[0] << " " << argv[1] << ": " << r.err;
    return r.out;
}

// openssl's MD4 and DES (both in its legacy provider) as a second opinion.
std::string opensslMd4(const std::string &bytes)
{
    return hex(programOutput({"openssl", "dgst", "-md4", "-binary", "-provider", "legacy",
                              "-provider", "default"},
                             bytes));
}

std::string opensslDes(const std::string &key8, const std::string &block)
{
    return hex(programOutput({"openssl", "enc", "-des-ecb", "-nopad", "-K", hex(key8),
                              "-provider", "legacy", "-provider", "default"},
                             block));
}

// The LM hash of key bytes (cut or padded to 14) by openssl: each 7-byte
// half spread bit by bit over the top seven bits of 8 key bytes.
std::string opensslLm(std::string key)
{
    key.resize(14, '\0');
    std::string out;
    for (int half = 0; half < 2; ++half) {
        std::string key8(8, '\0');
        for (int bit = 0; bit < 56; ++bit) {
            const auto byte = static_cast<uint8_t>(key[7 * half + bit / 8]);
            if ((byte >> (7 - bit % 8)) & 1)
                key8[bit / 7] = static_cast<char>(key8[bit / 7] | (0x80 >> (bit % 7)));
        }
        out += opensslDes(key8, "KGS!@#$%");
    }
    return out;
}

TEST(SmbHashPrimitives, DesAndMd4GiveThePublishedTestVectors)
{
    // FIPS 46-3 worked example, and the LM constant under a zero key.
    const uint8_t key[8] = {0x13, 0x34, 0x57, 0x79, 0x9B, 0xBC, 0xDF, 0xF1};
    const uint8_t plain[8] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
    uint8_t out[8];
    ylib::des::encrypt_block(key, plain, out);
    EXPECT_EQ(hex(out, 8), "85e813540f0ab405");
    const uint8_t zero7[7] = {};
    uint8_t zero8[8];
    ylib::des::expand_key7(zero7, zero8);
    ylib::des::encrypt_block(zero8, reinterpret_cast<const uint8_t *>("KGS!@#$%"), out);
    EXPECT_EQ(hex(out, 8), "aad3b435b51404ee");

    // RFC 1320 test suite (the last one spans two blocks).
    struct Case {
        const char *text;
        const char *digest;
    } cases[] = {
        {"", "31d6cfe0d16ae931b73c59d7e0c089c0"},
        {"a", "bde52cb31de33e46245e05fbdbd6fb24"},
        {"abc", "a448017aaf21d8525fc10ae87aa6729d"},
        {"message digest", "d9130a8164549fe818874806e1c7014b"},
        {"abcdefghijklmnopqrstuvwxyz", "d79e1c308aa5bbcdeea8ed63df412da9"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "e33b4ddc9c38f2199c3e7b164fcc0536"},
    };
    for (const auto &c : cases) {
        uint8_t d[16];
        ylib::md4::digest(reinterpret_cast<const uint8_t *>(c.text), std::strlen(c.text), d);
        EXPECT_EQ(hex(d, 16), c.digest) << '"' << c.text << '"';
    }
}

TEST(SmbHashPrimitives, DesIgnoresParityAndEnciphersUnderWeakKeys)
{
    // nettle calls the all-zero key of an empty or 7-byte half weak: an LM
    // hash that heeded that answer would fail every short password.
    des_ctx ctx;
    const uint8_t zero[8] = {};
    EXPECT_EQ(des_set_key(&ctx, zero), 0);

    struct Case {
        const char *key;
        const char *plain;
        const char *cipher;
    } cases[] = {
        {"133457799bbcdff1", "0123456789abcdef", "85e813540f0ab405"},
        {"123556789abddef0", "0123456789abcdef", "85e813540f0ab405"},  // parity bits flipped
        {"0000000000000000", "0000000000000000", "8ca64de9c1b123a7"},  // weak
        {"0101010101010101", "0000000000000000", "8ca64de9c1b123a7"},  // same, odd parity
        {"ffffffffffffffff", "ffffffffffffffff", "7359b2163e4edc58"},  // weak
        {"01fe01fe01fe01fe", "0000000000000000", "01db63b42a6b7260"},  // semi-weak
    };
    const auto bytes = [](const char *h) {
        std::string b;
        for (size_t i = 0; h[i] != '\0'; i += 2)
            b += static_cast<char>(std::stoi(std::string(h + i, 2), nullptr, 16));
        return b;
    };
    for (const auto &c : cases) {
        const std::string key = bytes(c.key), plain = bytes(c.plain);
        uint8_t out[8];
        ylib::des::encrypt_block(reinterpret_cast<const uint8_t *>(key.data()),
                                 reinterpret_cast<const uint8_t *>(plain.data()), out);
        EXPECT_EQ(hex(out, 8), c.cipher) << c.key;
        EXPECT_EQ(opensslDes(key, plain), c.cipher) << c.key;
    }
}

TEST(SmbHash, NtHashOfPublishedPasswordsAndItsLengthLimit)
{
    struct Case {
        std::string password;
        const char *hash;
    } cases[] = {
        {"", "31d6cfe0d16ae931b73c59d7e0c089c0"},
        {"Password", "a4f49c406510bdcab6824ee7c30fd852"},
        {"SecREt01", "cd06ca7c7e10c99b1d33b7485a2ed808"},
        {"password", "8846f7eaee8fb117ad06bdd830b7586c"},
        {"Ab1!Cd2@Ef3#Gh", "ef00ba9ef15a65de1d4aae2e913fbcf4"},
        {"\xC3\xA9", "e77286d072c7858e9110cc3a011d2ac8"},
        {"\xC3\x84rger\xE2\x82\xAC", "2e3e5c036db1bdabcc0d968f8e67a2a1"},
        {"\xE4\xB8\xAD\xE6\x96\x87\xE5\xAF\x86\xE7\xA0\x81", "a6ea5bd6eb61f1c5e735a08f621b3b9a"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(nt(c.password), c.hash) << c.password;

    // At most 127 characters are hashed.
    const std::string a127(127, 'a');
    EXPECT_EQ(nt(std::string(200, 'a')), nt(a127));
    EXPECT_EQ(nt(std::string(128, 'a')), nt(a127));
    EXPECT_NE(nt(std::string(126, 'a')), nt(a127));
    uint8_t d[16];
    std::string units;
    for (int i = 0; i < 127; ++i)
        units += std::string("a\0", 2);
    ylib::md4::digest(reinterpret_cast<const uint8_t *>(units.data()), units.size(), d);
    EXPECT_EQ(nt(a127), hex(d, 16));

    // Two- and three-byte characters become one little-endian unit each.
    const uint8_t utf16[] = {0xE9, 0x00, 0xAC, 0x20};
    ylib::md4::digest(utf16, sizeof utf16, d);
    EXPECT_EQ(nt("\xC3\xA9\xE2\x82\xAC"), hex(d, 16));
}

TEST(SmbHash, NtHashStopsAtABadCharacterWithoutLoggingThePassword)
{
    ylib_testing::SyslogCapture log;
    struct Case {
        std::string password;
        std::string before;
    } cases[] = {
        {"se\xF0\x9F\x98\x80" "cret", "se"},  // outside the basic plane
        {"ab\x80" "cd", "ab"},                 // stray continuation byte
        {"abc\xE2\x82", "abc"},                // truncated sequence
    };
    for (const auto &c : cases)
        EXPECT_EQ(nt(c.password), nt(c.before)) << c.before;
    ASSERT_TRUE(log.waitFor("Bad UTF-8 character after [2]-th character"));
    for (const auto &line : log.lines()) {
        EXPECT_EQ(line.find("cret"), std::string::npos) << line;
        EXPECT_EQ(line.find("cd"), std::string::npos) << line;
    }
}

TEST(SmbHash, LmHashOfPublishedPasswordsCutAndUpperCased)
{
    useCodePage("utf8");
    struct Case {
        std::string password;
        const char *hash;
    } cases[] = {
        {"", "aad3b435b51404eeaad3b435b51404ee"},
        {"Password", "e52cac67419a9a224a3b108f3fa6cb6d"},
        {"password", "e52cac67419a9a224a3b108f3fa6cb6d"},
        {"SecREt01", "ff3750bcc2b22412c2265b23734e0dac"},
        {"ABCDEFGHIJKLMN", "e0c510199cc66abd8c51ec214bebdea1"},
        {"Ab1!Cd2@Ef3#Gh", "8974bc9303031ebb8f81f759ebf2f14b"},
        // Upper-cased and taken as UTF-8 bytes in this code page.
        {"\xC3\xA9", "6c4277f33ab039b9aad3b435b51404ee"},
        {"\xE4\xB8\xAD\xE6\x96\x87\xE5\xAF\x86\xE7\xA0\x81", "38e5a8273b3b65b7bdb0e1159ffd8b49"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(lm(c.password), c.hash) << c.password;

    // Cut after 14 bytes, upper-cased first.
    EXPECT_EQ(lm("abcdefghijklmnopqrst"), lm("ABCDEFGHIJKLMN"));
    EXPECT_EQ(lm("abcdefghijklmn"), lm("ABCDEFGHIJKLMN"));
    EXPECT_NE(lm("abcdefghijklm"), lm("ABCDEFGHIJKLMN"));
    // Up to 127 bytes are prepared; one more does not fit.
    EXPECT_EQ(lm(std::string(127, 'x')), lm("XXXXXXXXXXXXXX"));
    YLIBCErrorSet(0, nullptr, 0);
    EXPECT_EQ(lm(std::string(128, 'x')), "failed");
}

TEST(SmbHash, BothAgreeWithOpenssl)
{
    // password, its upper-cased form, the code page setting and the
    // converter iconv knows it by ("" for UTF-8 itself).
    struct Case {
        std::string password;
        std::string upper;
        const char *codePage;
        const char *charset;
    } cases[] = {
        {"", "", "utf8", ""},
        {"a", "A", "utf8", ""},
        {"abcdefg", "ABCDEFG", "utf8", ""},  // second half: the weak zero key
        {"Password", "PASSWORD", "utf8", ""},
        {"Ab1!Cd2@Ef3#Gh", "AB1!CD2@EF3#GH", "utf8", ""},
        {"Ab1!Cd2@Ef3#Gh9z", "AB1!CD2@EF3#GH9Z", "utf8", ""},  // cut to 14
        {"\xC3\xA9t\xC3\xA9", "\xC3\x89T\xC3\x89", "utf8", ""},
        // 15 bytes: the cut falls inside the last character.
        {"\xE4\xB8\xAD\xE6\x96\x87\xE5\xAF\x86\xE7\xA0\x81\xE4\xB8\xAD",
         "\xE4\xB8\xAD\xE6\x96\x87\xE5\xAF\x86\xE7\xA0\x81\xE4\xB8\xAD", "utf8", ""},
        {"\xC3\xA9t\xC3\xA9", "\xC3\x89T\xC3\x89", "enu", "CP1252"},
        {"\xC3\xA4rger\xE2\x82\xAC", "\xC3\x84RGER\xE2\x82\xAC", "enu", "CP1252"},
    };
    for (const auto &c : cases) {
        useCodePage(c.codePage);
        const std::string key =
            *c.charset ? programOutput({"iconv", "-f", "UTF-8", "-t", c.charset}, c.upper)
                       : c.upper;
        EXPECT_EQ(lm(c.password), opensslLm(key)) << c.password << " in " << c.codePage;
        const std::string utf16 =
            programOutput({"iconv", "-f", "UTF-8", "-t", "UTF-16LE"}, c.password);
        EXPECT_EQ(nt(c.password), opensslMd4(utf16)) << c.password;
    }
}

TEST(SmbHash, LmHashTakesThePasswordInTheSystemsCodePage)
{
    // "\xC3\xA9" upper-cased is one byte (0xC9) in the Western European
    // code page, two in UTF-8: the key bytes differ.
    uint8_t key7[7] = {0xC9};
    uint8_t key8[8];
    ylib::des::expand_key7(key7, key8);
    uint8_t half[8];
    ylib::des::encrypt_block(key8, reinterpret_cast<const uint8_t *>("KGS!@#$%"), half);
    useCodePage("enu");
    EXPECT_EQ(lm("\xC3\xA9"), hex(half, 8) + "aad3b435b51404ee");
    useCodePage("utf8");
    EXPECT_NE(lm("\xC3\xA9"), hex(half, 8) + "aad3b435b51404ee");
}

TEST(SmbHash, LmHashNeedsTheCodePageSetting)
{
    ylib_testing::writeFile("/etc/zelkinfo.conf", "language=\"enu\"\n");
    EXPECT_EQ(lm("Password"), "failed");
    useCodePage("nosuch");
    EXPECT_EQ(lm("Password"), "failed");
    // A character the code page cannot hold fails the conversion.
    useCodePage("enu");
    YLIBCErrorSet(0, nullptr, 0);
    EXPECT_EQ(lm("pass\xE4\xB8\xAD"), "failed");
    EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_GENERIC);
}

TEST(SmbHash, BothRefuseShortOutputsAndMissingArguments)
{
    useCodePage("utf8");
    uint8_t out[16];
    for (auto hash : {ZELKEncodingSmbLMHash, ZELKEncodingSmbMD4Hash}) {
        YLIBCErrorSet(0, nullptr, 0);
        EXPECT_EQ(hash("x", out, 15), -1);
        EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_BUFFER_SMALL);
        EXPECT_EQ(hash(nullptr, out, 16), -1);
        EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_BAD_PARAM);
        EXPECT_EQ(hash("x", nullptr, 16), -1);
        EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_BAD_PARAM);
    }
}

}  // namespace
