// The rules of the configuration-file format, shared by every reader and
// writer: comments, key lines, section headers, pattern matches, and the
// checks that keep written text from changing a file's structure.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "ylib_hash.h"

namespace ylib::conf {

// "#" or ";" in column 1.
inline bool IsComment(std::string_view line)
{
    return !line.empty() && (line[0] == '#' || line[0] == ';');
}

// Blanks of the section-header rule (isspace in the C locale).
inline bool IsHeaderBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// A key line split at its key: leading empty "="-fields are skipped, the key
// field ends at the next "=" (or the end of the line).
struct KeyLine {
    std::string_view field;  // the key as written, untrimmed
    std::size_t fieldEnd;    // offset of the "=" after the key (or the line's size)
    bool hasValue;           // a "=" follows the key
    std::string_view rest;   // everything after that "="

    // After the "=", up to the newline, untrimmed.
    std::string_view Value() const
    {
        const std::size_t nl = rest.find('\n');
        return nl == std::string_view::npos ? rest : rest.substr(0, nl);
    }
};

// false for comments, lines without "=" and lines of "=" only.
bool SplitKeyLine(std::string_view line, KeyLine &out);

// The configuration trim (blanks, then one pair of enclosing quotes) of text.
std::string Trimmed(std::string_view text);
// Same, reusing scratch's storage; returns a view into scratch.
std::string_view TrimInto(std::string_view text, std::string &scratch);

// true when line is a key line of key (compared after trimming); the split
// line goes to *split when given.
bool KeyMatches(std::string_view line, std::string_view key, std::string &scratch,
                KeyLine *split = nullptr);

// "[", then up to the last non-blank character "]" that is not the first one.
bool IsSectionHeader(std::string_view line);
// "[" name "]" followed by blanks only.
bool NamesSection(std::string_view line, std::string_view name);

// The pattern test with the line-match flags (0x002 start, 0x004 end,
// 0x400 upper-cased UTF-8); comments never match.
bool LineMatches(std::string_view line, std::string_view pattern, int flags);

// Checks on text about to be written into a file: a key holds no CR, LF
// or "=" and does not begin with "[" (its line would end a section); a value
// or a whole line no CR or LF; a section name no CR, LF or "]". (A C string
// cannot hold a NUL.)
bool KeyWritable(std::string_view key);
bool ValueWritable(std::string_view value);
bool SectionNameWritable(std::string_view name);
// A key that the readers give back as itself: writable, not empty, equal to
// its trimmed form and, unless commentKeys, not the start of a comment (the
// section readers read comment pairs too). A key writer given any other key
// would report success, yet the key is never found and every later write
// adds another line.
bool KeyReadsBack(std::string_view key, bool commentKeys);
// Every pair of the hash passes KeyWritable and ValueWritable; with keyLines
// (pairs written as key lines of a whole file) every key that is not empty
// reads back as itself (empty keys are skipped by that writer).
bool HashWritable(const YLIBSZHASH *hash, bool keyLines = false);

// Fills a line format of the key writers: the first "%s" takes the key, the
// second the value, "%%" stands for "%". false when the format holds any
// other conversion, not exactly two "%s", or a line break anywhere but one
// newline at its very end (the written pair must stay one line).
bool FormatKeyLine(const char *format, std::string_view key, std::string_view value,
                   std::string &out);
// The same test without filling.
bool KeyLineFormatUsable(const char *format);

}  // namespace ylib::conf
