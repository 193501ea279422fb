// The one-pass section reader and writer against the section loop it stands
// for (YLIBCFileEnumSection, then YLIBCFileGetSection, a change and
// YLIBCFileSetSection for each section in turn), run on two copies of one
// text the way the configuration upgrade runs them: the one pass, or the
// loop where the one pass declines the file. Used by the unit test and the
// fuzz target alike.
#pragma once

#include <string>
#include <string_view>

namespace ylib_testing {

struct Comparison {
    bool onePass = false;  // the one-pass reader took the text
    bool compared = false; // false: the loop itself failed a step (nothing to compare)
    std::string mismatch;  // empty when both ways read and wrote the same
};

// Writes text to loopFile and onePassFile (which must be writable paths) and
// runs both ways with the same change of each section: one key changed,
// one added, one removed.
Comparison compareWithLoop(std::string_view text, const std::string &loopFile, const std::string &onePassFile);

} // namespace ylib_testing
