// Fuzz target of the configuration-file readers. The input's first line is a
// key (also used as pattern and section name), its second byte picks flags,
// and the rest is the file. Every reader runs on it and the answers must
// agree with each other; a key that can be written is set and read back.
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <unistd.h>

#include "fuzz_check.h"
#include "fuzz_scratch.h"
#include "ylib_error.h"
#include "ylib_file.h"
#include "ylib_hash.h"
#include "ylib_list.h"


namespace {

// Path of the one scratch file, set at start; each accepted input replaces its content.
std::string gFile;

void WriteFile(std::string_view content)
{
    Check(close(fuzz::WriteInput(gFile, content.data(), content.size())) == 0, "close");
}

// The configuration trim of a text without NUL bytes.
std::string Trim(std::string s)
{
    // Outer blanks go first, then one pair of quotes, so blanks inside the quotes stay. A lone
    // quote is kept, since a pair needs two characters.
    const char *blanks = " \t\r\n";
    const std::size_t b = s.find_first_not_of(blanks);
    if (b == std::string::npos)
        return "";
    s = s.substr(b, s.find_last_not_of(blanks) - b + 1);
    if (s.size() >= 2 && s.front() == '"' && s.back() == '"')
        s = s.substr(1, s.size() - 2);
    return s;
}

void Readers(const std::string &key, int flags, std::string_view content)
{
    const char *f = gFile.c_str();
    const char *k = key.c_str();

    char value[64];
    // A positive result is the length with its terminator, 0 means absent, and a negative one
    // means the buffer is too small. The error code is read at once, before the second call can
    // change it; that call passes no buffer and only asks for the size.
    const int rc = YLIBCFileGetKeyValue(f, k, value, sizeof value, flags & 1);
    const int code = YLIBCErrorGetCode();
    const int size = YLIBCFileGetKeyValue(f, k, nullptr, 0, flags & 1);
    if (rc > 0) {
        Check(static_cast<std::size_t>(rc) == std::strlen(value) + 1, "value length");
        Check(size == rc, "size question");
    } else if (rc < 0) {
        Check(code == 0x0100, "too small");
        Check(size > static_cast<int>(sizeof value), "size beyond the buffer");
    } else {
        Check(size == 0, "absent both ways");
    }

    char line[64];
    const int lrc = YLIBCFileGetLine(f, k, line, sizeof line, flags & 0x407);
    if (lrc > 0)
        Check(static_cast<std::size_t>(lrc) == std::strlen(line) + 1, "line length");

    YLIBSZHASH *hash = YLIBCSzHashAlloc(512);
    YLIBSZLIST *list = YLIBCSzListAlloc(512);
    Check(hash != nullptr && list != nullptr, "alloc");
    YLIBCFileGetKeys(f, nullptr, &hash, "=:");
    // The hash is emptied between readers, so that each one starts without the pairs of the one
    // before.
    YLIBCSzHashClear(hash);
    Check(YLIBCSzListPush(&list, k) >= 0, "push");
    // The list holds just the one key, so more than one match would mean that the filter or the
    // count is wrong.
    Check(YLIBCFileGetKeys(f, list, &hash, "=") <= 1, "one wanted key");
    YLIBCSzHashClear(hash);
    YLIBCFileGetPair(f, &hash);
    YLIBCSzHashClear(hash);
    const int n = YLIBCFileGetSection(f, k, &hash);
    char sv[16];
    const int svrc = YLIBCFileGetSectionValue(f, k, "a", sv, sizeof sv);
    // Holds in one direction only: a section without pairs cannot give a value for "a", but a
    // section with pairs need not have that key.
    Check(n > 0 || svrc == -1, "section value of an empty section");
    YLIBCSzListClear(list);
    YLIBCFileEnumSection(f, &list);
    YLIBCSzListClear(list);
    // The items are joined as C strings, which would stop at a NUL, so files with NUL bytes are
    // left out. Lines keep their newline: "a\nb" comes back as "a\n" and "b".
    if (YLIBCFileReadLines(f, &list) == 0 && content.find('\0') == std::string_view::npos) {
        std::string joined;
        for (int i = 0; i < list->nItem; ++i)
            joined += YLIBCSzListGet(list, i);
        Check(joined == content, "lines join to the file");
    }
    YLIBCSzListFree(list);
    YLIBCSzHashFree(hash);

    // The predicates on every line, straight from memory.
    std::size_t start = 0;
    // Each step takes a line with its newline, or the rest of the file, so start moves on every
    // time. The length passed below stops at a NUL and can be shorter than the line.
    while (start < content.size()) {
        std::size_t end = content.find('\n', start);
        end = end == std::string_view::npos ? content.size() : end + 1;
        std::string ln(content.substr(start, end - start));
        const int len = static_cast<int>(std::strlen(ln.c_str()));
        const int header = YLIBCFileIsSectionLine(ln.c_str(), len);
        if (YLIBCFileMatchSection(ln.c_str(), len, k) == 1)
            Check(header == 1, "a named section is a header");
        YLIBCFileLineMatch(ln.c_str(), k, flags & 0x407);
        YLIBCFileLineKeyMatch(ln.data(), k);
        start = end;
    }
}

// Set, then read back: a key that stands for itself and a non-empty value.
void RoundTrip(const std::string &key, std::string_view content)
{
    // The leading "v" keeps the value from being empty and from being taken as quoted; at most 8
    // bytes of content follow. The set runs for every key, but its result is checked only for
    // plain ones.
    const std::string value = "v" + std::string(content.substr(0, 8));
    const int rc = YLIBCFileSetKeyValue(gFile.c_str(), key.c_str(), value.c_str(), nullptr);
    // A key beginning with "[" would write a line that ends the section.
    const bool plainKey = !key.empty() && key == Trim(key) && key[0] != '#' && key[0] != ';' &&
                          key[0] != '[' && key.find_first_of("=\r\n") == std::string::npos;
    const bool plainValue = value.find_first_of("\r\n") == std::string::npos &&
                            value.find('\0') == std::string::npos;
    if (!plainKey || !plainValue)
        return;
    Check(rc == 1, "set a plain key");
    char back[64] = {};
    const int got = YLIBCFileGetKeyValue(gFile.c_str(), key.c_str(), back, sizeof back, 0);
    // Trailing blanks are lost on reading, so the trimmed value is expected: "vab" followed by two
    // blanks reads back as "vab" with length 4.
    Check(got == static_cast<int>(Trim(value).size()) + 1, "read back the length");
    Check(Trim(value) == back, "read back the value");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    gFile = fuzz::MakeScratch(fuzz::TempBase(), "conf_fuzz", {"f.conf"}).files[0];
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string_view in(reinterpret_cast<const char *>(data), size);
    const std::size_t nl = in.find('\n');
    // The key may be empty but not longer than 32 bytes, and a flag byte must follow the newline.
    // The file content after it may be empty.
    if (nl == std::string_view::npos || nl > 32 || nl + 1 >= in.size())
        return 0;
    // The key is cut at its first NUL, so that the string and the C string passed to the library
    // are the same key.
    const std::string key(in.substr(0, nl).data(), strnlen(in.data(), nl));
    const int flags = static_cast<unsigned char>(in[nl + 1]);
    const std::string_view content = in.substr(nl + 2);
    WriteFile(content);
    // Bit 8 of the flag byte stands in for 0x400, which one byte cannot hold: 9 becomes 0x401. The
    // round trip comes last because it rewrites the file that the readers compare with content.
    Readers(key, (flags & 0x7) | (flags & 0x8 ? 0x400 : 0), content);
    RoundTrip(key, content);
    return 0;
}
