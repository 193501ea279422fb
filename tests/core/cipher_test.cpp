/*
 * Checks Base64 coding, the string cipher and the wiping of secrets from the outside, by fixed
 * expected values, round trips and guard bytes placed behind the output. The helpers encode and
 * crypt_bytes make the raw calls and check status and bounds themselves, so the tests that use
 * them compare only results. Some state outlives a single call: the library's error code, one
 * static Base64 buffer and the settings file that supplies the cipher key. Tests that read the
 * error code therefore set it to 0 first.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/internal/secret_buffer.h"
#include "testing/support/compare/byte_compare.h"
#include "testing/support/root/fixture.h"
#include "ylib_cipher.h"
#include "ylib_error.h"

namespace {

using namespace ylib_testing;

// Reads the result as a C string, so it relies on the encoder writing a terminator within cbOut,
// even when not one group fits.
std::string encode(const std::string &src, size_t cbOut, int stopAtZero)
{
    std::vector<char> out(cbOut + 1, 'X');  // one byte past the size shows overruns
    EXPECT_EQ(ZELKEncodingBase64Encode(src.data(), src.size(), out.data(), cbOut, stopAtZero), 1);
    EXPECT_EQ(out[cbOut], 'X') << "wrote past the output size";
    return std::string(out.data());
}

TEST(Base64, EncodesGroupsPaddingZeroBytesAndStopsWhereAsked)
{
    // Sources with zero bytes are built with an explicit length, because a plain literal would end
    // at its first zero. On sizes: "abcdef" needs 8 characters and a terminator, so 9 holds both
    // groups, 8 only the first, and 4 not even one, since that takes 5.
    struct Case {
        std::string src;
        size_t cbOut;
        int stopAtZero;
        std::string want;
    } cases[] = {
        {"abc", 64, 0, "YWJj"},
        {"ab", 64, 0, "YWI="},
        {"a", 64, 0, "YQ=="},
        {"", 64, 0, ""},
        {std::string("a\0b\0", 4), 64, 0, "YQBiAA=="},
        // Zero bytes inside a group are encoded; one that starts a group stops.
        {std::string("ab\0", 3), 64, 1, "YWIA"},
        {std::string("abc\0def", 7), 64, 1, "YWJj"},
        {std::string("abc\0def", 7), 64, 0, "YWJjAGRlZg=="},
        // A group that would not fit with the terminator is left out whole.
        {"abcdef", 9, 0, "YWJjZGVm"},
        {"abcdef", 8, 0, "YWJj"},
        {"abcdef", 4, 0, ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(encode(c.src, c.cbOut, c.stopAtZero), c.want)
            << "source " << hex(c.src.data(), c.src.size()) << " size " << c.cbOut;

    // The Base64 calls report 1 for success and 0 for failure, unlike the cipher calls further
    // down, which give 0 and -1.
    char out[8];
    EXPECT_EQ(ZELKEncodingBase64Encode(nullptr, 1, out, sizeof out, 0), 0);
    EXPECT_EQ(ZELKEncodingBase64Encode("a", 1, nullptr, 8, 0), 0);
}

TEST(Base64, DecodesOnlyWholePaddedTextsAndReportsWhatItWrote)
{
    // A result of 0 doesn't mean that nothing was written: bytes holds what was decoded before the
    // text proved bad or the room ran out. "YWJjY" fails yet leaves "abc".
    struct Case {
        std::string text;
        size_t capacity;
        int want;
        std::string bytes;
    } cases[] = {
        {"YWI=", 16, 1, "ab"},
        {"YWJj", 16, 1, "abc"},
        {"YQ==", 16, 1, "a"},
        {"YWJjYQ==", 16, 1, "abca"},
        {"", 16, 1, ""},
        {"YQBiAA==", 16, 1, std::string("a\0b\0", 4)},
        {"YWI", 16, 0, "ab"},            // short last group: bytes kept, not whole
        {"YW", 16, 0, "a"},
        {"YWJjY", 16, 0, "abc"},         // one character left over
        {"YW=j", 16, 0, ""},             // "=" third needs "=" fourth
        {"YQ==YWJj", 16, 0, ""},         // padding before the last group
        {"YWJj\nYQ==", 16, 0, "abc"},    // line breaks are not Base64
        {"YW-j", 16, 0, ""},
        {"YW_j", 16, 0, ""},
        {"YWJj", 1, 0, "a"},             // capacity used up
        {"YWJj", 3, 1, "abc"},
    };
    for (const auto &c : cases) {
        std::vector<char> out(c.capacity + 1, 'X');
        // The size goes in as the capacity and comes back as the number of bytes written, so it
        // must be set again before each call. No terminator is added: "YWJj" succeeds with a
        // capacity of exactly 3.
        size_t cb = c.capacity;
        EXPECT_EQ(ZELKEncodingBase64Decode(c.text.data(), c.text.size(), out.data(), &cb), c.want)
            << c.text;
        EXPECT_EQ(std::string(out.data(), cb), c.bytes) << c.text;
        EXPECT_EQ(out[c.capacity], 'X') << c.text << ": wrote past the capacity";
    }
    size_t cb = 4;
    char out[4];
    EXPECT_EQ(ZELKEncodingBase64Decode(nullptr, 4, out, &cb), 0);
    EXPECT_EQ(ZELKEncodingBase64Decode("YWJj", 4, nullptr, &cb), 0);
    EXPECT_EQ(ZELKEncodingBase64Decode("YWJj", 4, out, nullptr), 0);
}

TEST(Base64, EveryByteValueSurvivesTheRoundTrip)
{
    // These lengths leave 2, 0, 1 and 2 bytes in the last group, so each form of padding occurs.
    for (size_t len : {size_t(254), size_t(255), size_t(256), size_t(257)}) {
        std::string src;
        // As 7 is odd, i * 7 + 3 takes all 256 byte values before it repeats.
        for (size_t i = 0; i < len; ++i)
            src += static_cast<char>((i * 7 + 3) & 0xFF);
        src[len / 2] = '\0';
        const std::string text = encode(src, 4 * ((len + 2) / 3) + 1, 0);
        ASSERT_EQ(text.size(), 4 * ((len + 2) / 3));
        // Room for exactly len bytes must be enough, although a padded last group has four
        // characters: 256 bytes become 344 characters, and 86 groups of three would be 258.
        std::vector<char> back(len);
        size_t cb = back.size();
        ASSERT_EQ(ZELKEncodingBase64Decode(text.data(), text.size(), back.data(), &cb), 1);
        EXPECT_EQ(std::string(back.data(), cb), src) << "length " << len;
    }
}

TEST(Base64, ShortHandEncodersShareOneStaticBuffer)
{
    // The three extra bytes make up exactly one more group. The 3068 characters expected below are
    // 767 groups of four, which stand for at most 2301 source bytes.
    const std::string big(YLIB_BASE64_STATIC_MAX_SRC + 3, 'z');
    char *first = SzBase64EncodeBuf(big.data(), YLIB_BASE64_STATIC_MAX_SRC);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(std::strlen(first), 3068u);
    // One group more no longer fits: the text is cut before it.
    EXPECT_EQ(std::strlen(SzBase64EncodeBuf(big.data(), big.size())), 3068u);

    // The lengths here count the literal's own terminator. In "ab" it falls inside the group and
    // is encoded as the final A; in "abc" it starts a new group and ends the text.
    EXPECT_STREQ(SzBase64EncodeOneLine("ab", 3), "YWIA");
    EXPECT_STREQ(SzBase64EncodeOneLine("abc", 4), "YWJj");
    // This call overwrites the text that first points to, so a caller must copy a result it wants
    // to keep before encoding again. Unlike the one-line form, it encodes the zero byte.
    char *again = SzBase64EncodeBuf("a\0", 2);
    EXPECT_EQ(again, first);
    EXPECT_STREQ(first, "YQA=");
    EXPECT_EQ(SzBase64EncodeStatic(nullptr, 3, 0), nullptr);
    EXPECT_EQ(SzBase64EncodeOneLine(nullptr, 3), nullptr);
}

// Offers four bytes more than needed, filled with 0xEE, to show that the size comes back as the
// input length and that the spare capacity is zeroed. The spare bytes are cut off before
// returning, so results can be compared directly with the input.
std::vector<uint8_t> crypt_bytes(const std::vector<uint8_t> &in)
{
    std::vector<uint8_t> out(in.size() + 4, 0xEE);
    size_t cb = out.size();
    EXPECT_EQ(ZELKBufCrypt(in.data(), in.size(), out.data(), &cb), 0);
    EXPECT_EQ(cb, in.size());
    for (size_t i = in.size(); i < out.size(); ++i)
        EXPECT_EQ(out[i], 0) << "the rest of the output is cleared";
    out.resize(in.size());
    return out;
}

TEST(StringCipher, IsItsOwnInverseKeepsLengthAndNeverLeavesAByteInPlace)
{
    // Long enough for the second counter to step several times.
    std::vector<uint8_t> plain(256 * 5 + 17);
    // The pattern repeats after 251 bytes, not 256, so the same place in successive turns of 256
    // gets different plain bytes.
    for (size_t i = 0; i < plain.size(); ++i)
        plain[i] = static_cast<uint8_t>(i % 251);
    const auto enciphered = crypt_bytes(plain);
    for (size_t i = 0; i < plain.size(); ++i)
        ASSERT_NE(enciphered[i], plain[i]) << "byte " << i << " (the reflector has no fixed point)";
    EXPECT_EQ(crypt_bytes(enciphered), plain);

    // Every byte value at one place maps to a different value: a permutation.
    std::vector<uint8_t> all(256);
    for (int v = 0; v < 256; ++v) {
        // Place 299 lies beyond the first 256 bytes, and the 299 zeros before it are the same in
        // each run, so only the last byte can make the results differ.
        std::vector<uint8_t> one(300, 0);
        one[299] = static_cast<uint8_t>(v);
        all[static_cast<size_t>(v)] = crypt_bytes(one)[299];
    }
    std::vector<bool> seen(256, false);
    for (uint8_t b : all) {
        EXPECT_FALSE(seen[b]);
        seen[b] = true;
    }

    // Encrypt and decrypt are the same transformation, in place as well.
    std::vector<uint8_t> buf = plain;
    // The capacity equals the length here, so working in place needs no spare room.
    size_t cb = buf.size();
    ASSERT_EQ(ZELKBufEncrypt(buf.data(), buf.size(), buf.data(), &cb), 0);
    EXPECT_EQ(buf, enciphered);
    ASSERT_EQ(ZELKBufDecrypt(buf.data(), buf.size(), buf.data(), &cb), 0);
    EXPECT_EQ(buf, plain);
}

// The stored passwords of every installed system depend on these values.
TEST(StringCipher, GivesTheKnownValuesOfTheBuiltInKey)
{
    EXPECT_EQ(hex(crypt_bytes({'h', 'e', 'l', 'l', 'o'}).data(), 5), "7809f1d518");
    char stored[64];
    ASSERT_NE(YLIBCryptSzEncrypt("admin password", stored, sizeof stored), nullptr);
    EXPECT_STREQ(stored, "SovWe6SeqXFP7rGVYHs=");
}

// Values longer than the counters' first turn, as stored records are: the
// bytes on both sides of each wrap of the first counter, and a digest of
// all 700, as the rotor gave them before any shortcut.
TEST(StringCipher, GivesTheKnownValuesOfTheBuiltInKeyAcrossCounterWraps)
{
    // 700 bytes cross the wraps at 256 and 512; the places picked below include 255, 256, 511 and
    // 512.
    std::vector<uint8_t> plain(700);
    for (size_t i = 0; i < plain.size(); ++i)
        plain[i] = static_cast<uint8_t>(i * 7 + 3);
    const auto out = crypt_bytes(plain);
    std::string edges;
    for (size_t at : {0, 1, 255, 256, 257, 511, 512, 699})
        edges += hex(&out[at], 1);
    // Each byte is mixed in before the multiplication, so the digest depends on the order of the
    // bytes as well as their values. Overflow of the unsigned type wraps by definition and is part
    // of the result.
    uint64_t digest = 0xcbf29ce484222325ULL;
    for (uint8_t b : out)
        digest = (digest ^ b) * 0x100000001b3ULL;
    EXPECT_EQ(edges, "c862187b06ce1c83");
    EXPECT_EQ(digest, 2028534752927468506ULL);
}

TEST(StringCipher, KeySettingsReplaceTheBuiltInWordAndSalt)
{
    // A settings file that is there but cannot be read never falls back to
    // the built-in key.
    ylib_testing::makeDir("/etc.defaults/zelkinfo.conf");
    // A directory under the settings file's name exists but can't be read as a file. It has to be
    // removed before the real file can be written, and the failed call must not stick: the next
    // one picks up the new settings.
    uint8_t out[8];
    size_t cb = sizeof out;
    EXPECT_EQ(ZELKBufCrypt("hello", 5, out, &cb), -1);
    ASSERT_EQ(rmdir("/etc.defaults/zelkinfo.conf"), 0);
    YLIBCErrorSet(0, nullptr, 0);

    ylib_testing::writeFile("/etc.defaults/zelkinfo.conf",
                            "unique=\"test\"\nstrcrypt_word=\"other\"\nstrcrypt_salt=\"Xy\"\n");
    const auto enciphered = crypt_bytes({'h', 'e', 'l', 'l', 'o'});
    EXPECT_NE(hex(enciphered.data(), 5), "7809f1d518");
    EXPECT_EQ(crypt_bytes(enciphered), (std::vector<uint8_t>{'h', 'e', 'l', 'l', 'o'}));
    EXPECT_EQ(YLIBCErrorGetCode(), 0) << "reading a setting leaves the error state alone";
}

TEST(StringCipher, RefusesMissingBuffersAndShortCapacities)
{
    uint8_t out[8];
    // A capacity of 4 is one short of the five input bytes; 8 is then set so that the remaining
    // calls can fail only for their null argument.
    size_t cb = 4;
    EXPECT_EQ(ZELKBufCrypt("hello", 5, out, &cb), -1);
    cb = 8;
    EXPECT_EQ(ZELKBufCrypt(nullptr, 5, out, &cb), -1);
    EXPECT_EQ(ZELKBufCrypt("hello", 5, nullptr, &cb), -1);
    EXPECT_EQ(ZELKBufCrypt("hello", 5, out, nullptr), -1);

    // The string form needs room for a terminator too: "hello" is refused at 5 and accepted at 6.
    char text[6];
    EXPECT_EQ(ZELKStrCrypt("hello", text, 5), -1);
    ASSERT_EQ(ZELKStrCrypt("hello", text, 6), 0);
    EXPECT_EQ(text[5], '\0');
    EXPECT_EQ(ZELKStrCrypt(nullptr, text, 6), -1);
}

TEST(StringCipher, StoredFormRoundTripsAndChecksSizesAndContent)
{
    struct Case {
        const char *plain;
        size_t cbStored;  // 4 * ceil(len / 3) + 1
    } cases[] = {{"", 1}, {"a", 5}, {"hello", 9}, {"p@ss w0rd with blanks", 29}};
    for (const auto &c : cases) {
        std::vector<char> stored(c.cbStored, 'X');
        YLIBCErrorSet(0, nullptr, 0);
        // The empty string is stored as a lone terminator, so there is no smaller size worth
        // trying.
        if (c.cbStored > 1) {
            EXPECT_EQ(YLIBCryptSzEncrypt(c.plain, stored.data(), c.cbStored - 1), nullptr);
            EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_BUFFER_SMALL) << c.plain;
        }
        ASSERT_EQ(YLIBCryptSzEncrypt(c.plain, stored.data(), c.cbStored), stored.data());
        EXPECT_EQ(std::strlen(stored.data()), c.cbStored - 1);
        // Searching for an empty string succeeds at position 0, so this check makes sense only for
        // a plain text with characters in it.
        if (*c.plain != '\0') {
            EXPECT_EQ(std::string(stored.data()).find(c.plain), std::string::npos);
        }

        const size_t len = c.cbStored - 1;
        // Decryption asks for three bytes per group of four plus a terminator, without allowing
        // for padding. The 8 characters stored for "hello" need 7 bytes, and 6 are refused
        // although the text and its terminator would fit.
        const size_t cbPlain = 3 * ((len + 3) / 4) + 1;
        std::vector<char> plain(cbPlain, 'X');
        if (len > 0) {
            EXPECT_EQ(YLIBCryptSzDecrypt(stored.data(), plain.data(), cbPlain - 1), nullptr);
            EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_BUFFER_SMALL);
        }
        ASSERT_EQ(YLIBCryptSzDecrypt(stored.data(), plain.data(), cbPlain), plain.data());
        EXPECT_STREQ(plain.data(), c.plain);
    }

    char plain[16];
    YLIBCErrorSet(0, nullptr, 0);
    // Both a character outside the alphabet and a trailing line break are refused, so a value read
    // as a line must lose its line break before it is decrypted.
    EXPECT_EQ(YLIBCryptSzDecrypt("YW*j", plain, sizeof plain), nullptr);
    EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_BAD_FORMAT);
    EXPECT_EQ(YLIBCryptSzDecrypt("YWJj\n", plain, sizeof plain), nullptr);
    EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_BAD_FORMAT);

    // The unary plus turns each lambda into a plain function pointer. Without it every lambda has
    // its own type and the list could not be deduced. The code is reset in each round, so that one
    // call's error can't stand in for the next one's.
    for (auto call : {+[](char *b) { return YLIBCryptSzEncrypt(nullptr, b, 16); },
                      +[](char *) { return YLIBCryptSzEncrypt("x", nullptr, 16); },
                      +[](char *b) { return YLIBCryptSzDecrypt(nullptr, b, 16); },
                      +[](char *) { return YLIBCryptSzDecrypt("YQ==", nullptr, 16); }}) {
        YLIBCErrorSet(0, nullptr, 0);
        EXPECT_EQ(call(plain), nullptr);
        EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_BAD_PARAM);
    }
}

}  // namespace

// The one wiper of secrets: every byte of a string, a vector or an array of
// wider values goes to zero, at once or when its wiper's scope ends, and
// nothing past the value is touched.
TEST(SecretWipe, ClearsEveryByteOfAStringAVectorAndAnArrayAndNothingPast)
{
    // Both members have the same element type, so after follows words without padding and shows an
    // overrun at once. The array is 6 bytes in 3 elements: clearing only 3 bytes would leave
    // 0xabcd standing.
    struct Around {
        std::uint16_t words[3] = {0xffff, 0x1234, 0xabcd};
        std::uint16_t after = 0x5a5a;
    } around;
    ylib::Wipe(around.words);
    EXPECT_EQ(std::vector<std::uint16_t>(std::begin(around.words), std::end(around.words)),
              (std::vector<std::uint16_t>{0, 0, 0}));
    EXPECT_EQ(around.after, 0x5a5a);

    std::string text = "a pass phrase longer than a short string";
    std::vector<unsigned char> bytes{1, 2, 3, 255};
    {
        // The wipers need names to live until the block ends; unnamed temporaries would wipe at
        // the end of their own statement. The values are declared outside the block because they
        // must outlive their wipers and be readable afterwards.
        const ylib::StringWiper wipeText(text);
        const ylib::Wiper wipeBytes(bytes);
        EXPECT_EQ(text[0], 'a');
    }
    EXPECT_EQ(text, std::string(text.size(), '\0'));
    EXPECT_EQ(bytes, (std::vector<unsigned char>{0, 0, 0, 0}));
    std::string empty;
    ylib::WipeString(empty);
    EXPECT_TRUE(empty.empty());
}
