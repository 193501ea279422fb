// Writes a converter table (.ucm) under one of the system's own converter
// names, taken from a converter that ICU itself carries, for makeconv to
// compile into the system's ICU data folder.
//
//   cnv_table_gen <ICU converter> <table name> <output.ucm>
//
// Only round-trip mappings go from Unicode to bytes, so a character the code
// page cannot hold stays unmappable; byte sequences that ICU reads as a
// character it would write differently are kept as reverse fallbacks. Single-
// and double-byte code pages are handled (every code page the system uses).
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <unicode/ucnv.h>
#include <unicode/uset.h>
#include <unicode/utf16.h>

namespace {

struct CnvClose {
    void operator()(UConverter *c) const { ucnv_close(c); }
};
struct SetClose {
    void operator()(USet *s) const { uset_close(s); }
};
using Converter = std::unique_ptr<UConverter, CnvClose>;
using Bytes = std::string;

enum class Read { Char, Unassigned, Illegal, Truncated };

// How ICU reads a byte sequence on its own: one code point, or why not.
Read ReadBytes(UConverter *cnv, const Bytes &in, UChar32 *cp)
{
    ucnv_resetToUnicode(cnv);
    UChar out[8];
    UErrorCode err = U_ZERO_ERROR;
    const int32_t n = ucnv_toUChars(cnv, out, 8, in.data(), static_cast<int32_t>(in.size()), &err);
    if (err == U_TRUNCATED_CHAR_FOUND)
        return Read::Truncated;
    if (err == U_INVALID_CHAR_FOUND)
        return Read::Unassigned;
    if (U_FAILURE(err) || n <= 0)
        return Read::Illegal;
    int32_t i = 0;
    UChar32 c;
    U16_NEXT(out, i, n, c);
    if (i != n)
        return Read::Illegal; // several code points: not a plain mapping
    *cp = c;
    return Read::Char;
}

bool WriteChar(UConverter *cnv, UChar32 cp, Bytes *bytes)
{
    ucnv_resetFromUnicode(cnv);
    UChar in[2];
    int32_t n = 0;
    U16_APPEND_UNSAFE(in, n, cp);
    char out[8];
    UErrorCode err = U_ZERO_ERROR;
    const int32_t len = ucnv_fromUChars(cnv, out, sizeof out, in, n, &err);
    if (U_FAILURE(err) || len <= 0)
        return false;
    bytes->assign(out, static_cast<std::size_t>(len));
    return true;
}

std::string Hex(const Bytes &b)
{
    std::string s;
    char buf[8];
    for (unsigned char c : b) {
        std::snprintf(buf, sizeof buf, "\\x%02X", c);
        s += buf;
    }
    return s;
}

// "0-7f, 81-9f:1, ..." from one state's byte kinds (-1 illegal, else the
// next state, 0 meaning a final byte).
std::string StateLine(const int (&next)[256])
{
    std::string line;
    char buf[32];
    for (int b = 0; b < 256;) {
        if (next[b] < 0) {
            ++b;
            continue;
        }
        int e = b;
        while (e + 1 < 256 && next[e + 1] == next[b])
            ++e;
        if (e == b)
            std::snprintf(buf, sizeof buf, "%x", b);
        else
            std::snprintf(buf, sizeof buf, "%x-%x", b, e);
        if (!line.empty())
            line += ", ";
        line += buf;
        if (next[b] > 0) {
            std::snprintf(buf, sizeof buf, ":%d", next[b]);
            line += buf;
        }
        b = e + 1;
    }
    return line;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <ICU converter> <table name> <output.ucm>\n", argv[0]);
        return 2;
    }
    UErrorCode err = U_ZERO_ERROR;
    Converter cnv(ucnv_open(argv[1], &err));
    if (U_FAILURE(err) || !cnv) {
        std::fprintf(stderr, "%s: cannot open converter %s: %s\n", argv[0], argv[1], u_errorName(err));
        return 1;
    }
    ucnv_setFromUCallBack(cnv.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
    ucnv_setToUCallBack(cnv.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
    const int maxBytes = ucnv_getMaxCharSize(cnv.get());
    if (U_FAILURE(err) || maxBytes < 1 || maxBytes > 2) {
        std::fprintf(stderr, "%s: %s is not a single- or double-byte code page\n", argv[0], argv[1]);
        return 1;
    }

    // Round trips, from ICU's own list of them.
    std::map<UChar32, Bytes> roundTrip;
    std::unique_ptr<USet, SetClose> set(uset_openEmpty());
    ucnv_getUnicodeSet(cnv.get(), set.get(), UCNV_ROUNDTRIP_SET, &err);
    if (U_FAILURE(err)) {
        std::fprintf(stderr, "%s: no mapping set for %s: %s\n", argv[0], argv[1], u_errorName(err));
        return 1;
    }
    for (int32_t r = 0; r < uset_getRangeCount(set.get()); ++r) {
        UChar32 lo, hi;
        UErrorCode e = U_ZERO_ERROR;
        uset_getItem(set.get(), r, &lo, &hi, nullptr, 0, &e);
        for (UChar32 c = lo; c <= hi; ++c) {
            Bytes b;
            if (WriteChar(cnv.get(), c, &b))
                roundTrip.emplace(c, b);
        }
    }
    std::map<Bytes, UChar32> written;
    for (const auto &[c, b] : roundTrip)
        written.emplace(b, c);

    // The byte structure: single bytes, lead bytes and their trail bytes.
    int state0[256], state1[256];
    std::vector<std::pair<Bytes, UChar32>> reverse;
    for (int b = 0; b < 256; ++b) {
        state0[b] = -1;
        state1[b] = -1;
    }
    bool anyLead = false;
    for (int b = 0; b < 256; ++b) {
        const Bytes one(1, static_cast<char>(b));
        UChar32 c = 0;
        const Read r = ReadBytes(cnv.get(), one, &c);
        if (r == Read::Char || r == Read::Unassigned) {
            state0[b] = 0;
            if (r == Read::Char && !written.count(one))
                reverse.emplace_back(one, c);
        } else if (r == Read::Truncated && maxBytes == 2) {
            state0[b] = 1;
            anyLead = true;
            for (int t = 0; t < 256; ++t) {
                Bytes two = one;
                two += static_cast<char>(t);
                const Read r2 = ReadBytes(cnv.get(), two, &c);
                if (r2 == Read::Char || r2 == Read::Unassigned)
                    state1[t] = 0;
                if (r2 == Read::Char && !written.count(two))
                    reverse.emplace_back(two, c);
            }
        }
    }
    const bool mbcs = maxBytes == 2 && anyLead;

    // The substitution character must be a sequence the table accepts.
    char sub[8];
    int8_t subLen = sizeof sub;
    err = U_ZERO_ERROR;
    ucnv_getSubstChars(cnv.get(), sub, &subLen, &err);
    Bytes subchar = U_SUCCESS(err) && subLen > 0 ? Bytes(sub, static_cast<std::size_t>(subLen)) : Bytes("\x1A");
    const auto accepted = [&](const Bytes &s) {
        const auto b0 = static_cast<unsigned char>(s[0]);
        if (s.size() == 1)
            return state0[b0] == 0;
        return s.size() == 2 && state0[b0] == 1 && state1[static_cast<unsigned char>(s[1])] == 0;
    };
    if (!accepted(subchar))
        subchar = accepted(Bytes("\x1A")) ? Bytes("\x1A") : Bytes("\x3F");

    std::FILE *out = std::fopen(argv[3], "w");
    if (!out) {
        std::perror(argv[3]);
        return 1;
    }
    std::fprintf(out, "# Built from ICU's converter %s.\n", argv[1]);
    std::fprintf(out, "<code_set_name>               \"%s\"\n", argv[2]);
    std::fprintf(out, "<mb_cur_max>                  %d\n", mbcs ? 2 : 1);
    std::fprintf(out, "<mb_cur_min>                  1\n");
    std::fprintf(out, "<uconv_class>                 \"%s\"\n", mbcs ? "MBCS" : "SBCS");
    std::fprintf(out, "<subchar>                     %s\n", Hex(subchar).c_str());
    std::fprintf(out, "<icu:charsetFamily>           \"ASCII\"\n");
    if (mbcs) {
        std::fprintf(out, "<icu:state>                   %s\n", StateLine(state0).c_str());
        std::fprintf(out, "<icu:state>                   %s\n", StateLine(state1).c_str());
    }
    std::fprintf(out, "CHARMAP\n");
    for (const auto &[c, b] : roundTrip) {
        if (mbcs || b.size() == 1)
            std::fprintf(out, "<U%04X> %s |0\n", static_cast<unsigned>(c), Hex(b).c_str());
    }
    for (const auto &[b, c] : reverse)
        std::fprintf(out, "<U%04X> %s |3\n", static_cast<unsigned>(c), Hex(b).c_str());
    std::fprintf(out, "END CHARMAP\n");
    if (std::fclose(out) != 0) {
        std::perror(argv[3]);
        return 1;
    }
    return 0;
}
