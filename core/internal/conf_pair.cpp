/*
 * Turns lines into key and value pairs and gathers them in a hash. ReadPairs takes lines from a
 * LineReader, passes them through a PairSplitter and stores those that split, while
 * ReadSectionHash leaves the reading to YLIBCFileGetSection and supplies a new hash. Init must
 * have succeeded before Split, which uses work_ without a check.
 */
#include "core/internal/conf_pair.h"

#include "core/internal/conf_line.h"
#include "core/internal/conf_rewrite.h"
#include "core/internal/log.h"
#include "ylib_file.h"
#include "ylib_string.h"

namespace ylib::conf {

bool PairSplitter::Init()
{
    work_.reset(YLIBCSzListAlloc(512));
    if (!work_) {
        YLIB_SET_ERR(YLIB_ERR_NO_MEMORY);
        return false;
    }
    return true;
}

bool PairSplitter::Split(const char *line, const char *&key, const char *&value)
{
    YLIBCSzListClear(work_.get());
    // The list is passed by address, so its items are fetched through work_ only after the call.
    const int rc = WithBlockAddress(work_, [line](YLIBSZLIST **pp) { return YLIBCStrSepPair(line, pp); });
    if (rc != 0 || work_->nItem < 2)
        return false;
    key = YLIBCSzListGet(work_.get(), 0);
    value = YLIBCSzListGet(work_.get(), 1);
    return key != nullptr && value != nullptr;
}

int ReadPairs(LineReader &lines, YLIBSZHASH **ppHash, bool skipComments, bool stopAtBracket)
{
    PairSplitter pairs;
    if (!pairs.Init())
        return -1;
    while (lines.Next()) {
        const std::string_view line = lines.Text();
        // The "[" line has already been consumed: it remains the reader's current line when the
        // loop ends.
        if (stopAtBracket && !line.empty() && line[0] == '[')
            break;
        if (skipComments && IsComment(line))
            continue;
        const char *key = nullptr;
        const char *value = nullptr;
        // A line that is not a pair is passed over without an error.
        if (!pairs.Split(lines.CStr(), key, value))
            continue;
        if (YLIBCSzHashSetValue(ppHash, key, value) < 0)
            return -1;
    }
    return lines.Failed() ? YLIB_ERR_READ : 0;
}

int ReadSectionHash(const char *file, const char *section, SzHashPtr &hash)
{
    hash.reset(YLIBCSzHashAlloc(1024));
    if (!hash) {
        YLIB_SET_ERR(YLIB_ERR_NO_MEMORY);
        return -1;
    }
    return WithBlockAddress(hash, [&](YLIBSZHASH **pp) { return YLIBCFileGetSection(file, section, pp); });
}

}  // namespace ylib::conf
