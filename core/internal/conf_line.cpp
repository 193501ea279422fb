/*
 * Decides what a line of a configuration file means and whether a text can be written as part of
 * one. On the reading side a line is split at its key, trimmed and compared; on the writing side
 * the same rules are applied in reverse to keys, values, section names and line formats. No state
 * is kept between calls. Views handed back point into the caller's line or scratch string and last
 * only as long as it stays unchanged.
 */
#include "core/internal/conf_line.h"

#include "ylib_string.h"
#include "ylib_unicode.h"

namespace ylib::conf {

bool SplitKeyLine(std::string_view line, KeyLine &out)
{
    if (IsComment(line))
        return false;
    std::size_t end = line.find('=');
    if (end == std::string_view::npos)
        return false;
    std::size_t start = 0;
    // For "==a=b" start becomes 2 and end 3, so the field is "a" and the rest "b". For "=a" no
    // second "=" follows: hasValue is false and the field runs to the end of the line, including a
    // newline if there is one.
    if (end == 0) {
        // Leading empty fields: the key is the first non-empty one.
        start = line.find_first_not_of('=');
        if (start == std::string_view::npos)
            return false;
        end = line.find('=', start);
    }
    out.hasValue = end != std::string_view::npos;
    out.fieldEnd = out.hasValue ? end : line.size();
    out.field = line.substr(start, out.fieldEnd - start);
    out.rest = out.hasValue ? line.substr(end + 1) : std::string_view();
    return true;
}

std::string_view TrimInto(std::string_view text, std::string &scratch)
{
    // The trim shortens the copy in place and reports its new length; a negative report leaves an
    // empty text.
    scratch.assign(text);
    const int len = YLIBCStrTrimSpace(scratch.data(), nullptr);
    scratch.resize(len < 0 ? 0 : static_cast<std::size_t>(len));
    return scratch;
}

std::string Trimmed(std::string_view text)
{
    std::string out;
    TrimInto(text, out);
    return out;
}

// *split is filled as soon as the line splits, so after a false result it may describe the line of
// another key.
bool KeyMatches(std::string_view line, std::string_view key, std::string &scratch, KeyLine *split)
{
    KeyLine local;
    KeyLine &kl = split != nullptr ? *split : local;
    // Trimming only shortens: a shorter field can never match.
    if (!SplitKeyLine(line, kl) || kl.field.size() < key.size())
        return false;
    // Every line of a file passes here: a field that does not begin with a
    // quote trims to itself without its outer blanks, so only quoted fields
    // need a trimmed copy.
    constexpr std::string_view kBlanks = " \t\r\n";
    const std::size_t b = kl.field.find_first_not_of(kBlanks);
    // A field of blanks only trims to nothing and can match just the empty key.
    if (b == std::string_view::npos)
        return key.empty();
    if (kl.field[b] != '"') {
        const std::size_t e = kl.field.find_last_not_of(kBlanks);
        return kl.field.substr(b, e - b + 1) == key;
    }
    return TrimInto(kl.field, scratch) == key;
}

bool IsSectionHeader(std::string_view line)
{
    if (line.empty() || line[0] != '[')
        return false;
    // i stops one past the last non-blank character. What stands between the brackets is not
    // examined: "[a] b]" counts as a header, although NamesSection refuses it for the name "a".
    std::size_t i = line.size();
    while (i > 0 && IsHeaderBlank(line[i - 1]))
        --i;
    return i > 1 && line[i - 1] == ']';
}

bool NamesSection(std::string_view line, std::string_view name)
{
    // The size test comes first because it makes the index name.size() + 1 valid: the name "ab"
    // needs a line of at least 4 characters.
    if (line.size() < name.size() + 2 || line[0] != '[' || line.substr(1, name.size()) != name ||
        line[name.size() + 1] != ']')
        return false;
    for (char c : line.substr(name.size() + 2)) {
        if (!IsHeaderBlank(c))
            return false;
    }
    return true;
}

namespace {

bool UpperInto(std::string_view text, std::string &out)
{
    const std::string in(text);
    // Upper-casing can change the byte length of UTF-8 text, so a first call without a buffer asks
    // for the length. The second call gets one byte more for the terminating NUL, which the resize
    // then cuts off.
    const int need = YLIBCUnicodeUTF8StrUpper(in.c_str(), nullptr, 0);
    if (need < 0)
        return false;
    out.assign(static_cast<std::size_t>(need) + 1, '\0');
    if (YLIBCUnicodeUTF8StrUpper(in.c_str(), out.data(), need + 1) != need)
        return false;
    out.resize(static_cast<std::size_t>(need));
    return true;
}

}  // namespace

bool LineMatches(std::string_view line, std::string_view pattern, int flags)
{
    if (IsComment(line))
        return false;
    // Declared outside the block below because line and pattern become views into these two
    // strings.
    std::string upLine;
    std::string upPattern;
    if (flags & 0x400) {
        if (!UpperInto(line, upLine) || !UpperInto(pattern, upPattern))
            return false;
        line = upLine;
        pattern = upPattern;
    }
    // The start test wins when 0x002 and 0x004 are both given; with neither, the pattern may stand
    // anywhere in the line.
    if (flags & 0x002)
        return line.substr(0, pattern.size()) == pattern;
    if (flags & 0x004) {
        // The newline is left out so that "=1" matches the end of "a=1\n". A CR before it still
        // counts as text.
        const std::size_t nl = line.find('\n');
        const std::string_view text = nl == std::string_view::npos ? line : line.substr(0, nl);
        return text.size() >= pattern.size() && text.substr(text.size() - pattern.size()) == pattern;
    }
    return line.find(pattern) != std::string_view::npos;
}

namespace {

bool HasLineBreak(std::string_view text)
{
    return text.find_first_of("\r\n") != std::string_view::npos;
}

}  // namespace

bool KeyWritable(std::string_view key)
{
    return !HasLineBreak(key) && key.find('=') == std::string_view::npos &&
           (key.empty() || key[0] != '[');
}

bool KeyReadsBack(std::string_view key, bool commentKeys)
{
    // The key " a" passes KeyWritable but fails here, since it trims to "a".
    return KeyWritable(key) && !key.empty() && (commentKeys || !IsComment(key)) &&
           Trimmed(key) == key;
}

bool ValueWritable(std::string_view value)
{
    return !HasLineBreak(value);
}

bool SectionNameWritable(std::string_view name)
{
    return !HasLineBreak(name) && name.find(']') == std::string_view::npos;
}

bool HashWritable(const YLIBSZHASH *hash, bool keyLines)
{
    if (hash == nullptr)
        return true;
    for (int i = 0; i < hash->nBucket; ++i) {
        const YLIBSZHASH_BUCKET &b = hash->bucket[i];
        if (b.key == nullptr)
            continue;
        // An empty key gets the weaker test even with keyLines; KeyReadsBack would refuse it and
        // the whole hash with it.
        const bool keyOk =
            keyLines && b.key[0] != '\0' ? KeyReadsBack(b.key, false) : KeyWritable(b.key);
        if (!keyOk || !ValueWritable(b.value))
            return false;
    }
    return true;
}

namespace {

// Walks the format; calls emit(text) for literal pieces and for the two
// fields. false when the format is not one a key writer accepts.
template <typename Emit>
bool WalkFormat(const char *format, std::string_view key, std::string_view value, Emit &&emit)
{
    const std::string_view fmt(format);
    int fields = 0;
    std::size_t piece = 0;
    for (std::size_t i = 0; i < fmt.size(); ++i) {
        const char c = fmt[i];
        if (c == '\r' || (c == '\n' && i + 1 != fmt.size()))
            return false;
        if (c != '%')
            continue;
        if (i + 1 >= fmt.size())
            return false;
        // Emits the literal text since the last conversion, which may be empty. "%s = %s\n" yields
        // "", the key, " = ", the value and, after the loop, "\n".
        emit(fmt.substr(piece, i - piece));
        if (fmt[i + 1] == '%') {
            emit("%");
        } else if (fmt[i + 1] == 's' && fields < 2) {
            emit(fields == 0 ? key : value);
            ++fields;
        } else {
            return false;
        }
        // Steps over the character after the "%", so the second half of "%%" does not start a
        // conversion of its own.
        ++i;
        piece = i + 1;
    }
    emit(fmt.substr(piece));
    return fields == 2 && !fmt.empty() && fmt.back() == '\n';
}

}  // namespace

bool FormatKeyLine(const char *format, std::string_view key, std::string_view value,
                   std::string &out)
{
    // Pieces are appended while the format is still being checked, so after a false result out may
    // hold part of a line.
    out.clear();
    return WalkFormat(format, key, value, [&out](std::string_view s) { out.append(s); });
}

bool KeyLineFormatUsable(const char *format)
{
    return WalkFormat(format, {}, {}, [](std::string_view) {});
}

}  // namespace ylib::conf
