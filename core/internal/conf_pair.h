// Splitting lines into key=value pairs (YLIBCStrSepPair) with one work list
// kept across the lines of a file.
#pragma once

#include "core/internal/conf_rewrite.h"
#include "core/internal/owned_containers.h"

namespace ylib::conf {

class PairSplitter {
public:
    // false when the work list cannot be made (0x0200 is then set).
    bool Init();
    // true with key and value pointing into the work list (valid until the
    // next call) when the line splits as a pair.
    bool Split(const char *line, const char *&key, const char *&value);

private:
    SzListPtr work_;
};

// Stores every pair of the lines still to come into the hash, up to the end
// of the file or, when stopAtBracket, the first line that begins with "[".
// Comments are skipped only when skipComments. 0; -1 when a pair could not
// be stored or the work list could not be made; YLIB_ERR_READ when the
// reading stopped early.
int ReadPairs(LineReader &lines, YLIBSZHASH **ppHash, bool skipComments, bool stopAtBracket);

// The pairs of one section in a new hash with a 1024-byte string area, for
// the readers and writers of one section value. The item count (0 for a
// missing section); -1 (hash null when it could not be made, 0x0200).
int ReadSectionHash(const char *file, const char *section, SzHashPtr &hash);

}  // namespace ylib::conf
