// Every section of a configuration file read in one pass, and many
// sections written in one rewrite: what a loop of YLIBCFileGetSection and
// YLIBCFileSetSection over the sections of a file does, without reading
// and rewriting the whole file once per section (a file of a thousand
// sections was a thousand rewrites).
#pragma once

#include <string>
#include <vector>

#include "core/internal/owned_containers.h"
#include "ylib_hash.h"

namespace ylib::conf {

struct SectionPairs {
    std::string name;  // as YLIBCFileEnumSection gives it
    SzHashPtr pairs;   // as YLIBCFileGetSection reads it
};

// The sections of the file in the order of their first headers, each with
// the pairs of its first block (comment pairs too). 0. -1 when the file
// cannot be read as that loop would read it: unreadable, a header the loop
// could not name (over 1023 bytes, or blanks the two readers trim apart), a
// repeated header whose block holds a comment pair (the loop's writes move
// it into another section), or out of memory; the caller then runs the loop
// itself.
int ReadAllSections(const char *file, std::vector<SectionPairs> &sections);

struct SectionWrite {
    std::string name;  // a name ReadAllSections gave, each at most once
    const YLIBSZHASH *pairs;
};

// Writes each section as YLIBCFileSetSection(file, name, NULL, pairs,
// format) would, in one rewrite of the file, or writes nothing. 1; -1 with
// the error state (0x0D00 for a name given twice).
int WriteSections(const char *file, const std::vector<SectionWrite> &writes, const char *format);

}  // namespace ylib::conf
