#include "core/internal/conf_sections.h"

#include <map>
#include <set>
#include <string_view>

#include "core/internal/conf_line.h"
#include "core/internal/conf_pair.h"
#include "core/internal/conf_result.h"
#include "core/internal/conf_section.h"
#include "core/internal/log.h"
#include "ylib_string.h"

namespace ylib::conf {

namespace {

// The name YLIBCFileEnumSection gives a header line, when the section
// readers find that header by it; false for any other header.
bool HeaderName(std::string_view line, std::string &name)
{
    if (line.size() >= 1024)
        return false;
    std::string header(line);
    header.resize(static_cast<std::size_t>(YLIBCStrTrimSpace(header.data(), nullptr)));
    const std::size_t open = header.find('[');
    const std::size_t close = header.rfind(']');
    if (open == std::string::npos || close == std::string::npos || close <= open)
        return false;
    name = header.substr(open + 1, close - open - 1);
    return NamesSection(line, name);
}

}  // namespace

int ReadAllSections(const char *file, std::vector<SectionPairs> &sections)
{
    sections.clear();
    UniqueFile fp;
    if (!OpenForReading(file, fp))
        return -1;
    PairSplitter pairs;
    if (!pairs.Init())
        return -1;
    std::set<std::string> seen;
    LineReader lines(fp.Get());
    SectionPairs *current = nullptr;  // the first block being read, if any
    bool repeated = false;            // inside the block of a repeated header
    std::string name;
    while (lines.Next()) {
        const std::string_view line = lines.Text();
        if (IsSectionHeader(line)) {
            if (!HeaderName(line, name))
                return -1;
            current = nullptr;
            repeated = !seen.insert(name).second;
            if (repeated)
                continue;  // a repeated header: the readers never get here
            SzHashPtr hash(YLIBCSzHashAlloc(1024));
            if (!hash) {
                YLIB_SET_ERR(YLIB_ERR_NO_MEMORY);
                return -1;
            }
            sections.push_back({name, std::move(hash)});
            current = &sections.back();
            continue;
        }
        if (!line.empty() && line[0] == '[') {
            current = nullptr;
            repeated = false;
            continue;
        }
        // The loop drops a repeated header with its pairs but keeps its
        // comments, which then join the block before it: a comment pair
        // there becomes a pair of whichever section that block belongs to
        // by the time the loop reads it.
        if (repeated && IsComment(line) && line.find('=') != std::string_view::npos)
            return -1;
        const char *key = nullptr;
        const char *value = nullptr;
        if (current == nullptr || !pairs.Split(lines.CStr(), key, value))
            continue;
        if (WithBlockAddress(current->pairs, [&](YLIBSZHASH **pp) {
                return YLIBCSzHashSetValue(pp, key, value);
            }) < 0)
            return -1;
    }
    if (lines.Failed()) {
        YLIB_SET_ERR(YLIB_ERR_READ);
        return -1;
    }
    return 0;
}

int WriteSections(const char *file, const std::vector<SectionWrite> &writes, const char *format)
{
    if (file == nullptr)
        return Fail(YLIB_ERR_BAD_PARAM);
    struct Target {
        const YLIBSZHASH *pairs;
        std::set<std::string> commentKeys;
        bool written = false;
    };
    std::map<std::string, Target, std::less<>> targets;
    for (const SectionWrite &w : writes) {
        if (w.pairs == nullptr || !targets.emplace(w.name, Target{w.pairs, {}}).second)
            return Fail(YLIB_ERR_BAD_PARAM);
        const int rc = CheckSectionText(w.name.c_str(), w.pairs, format);
        if (rc != 0)
            return Fail(rc);
    }
    Source src;
    int rc = OpenSource(file, "r", src);
    if (rc != 0)
        return Fail(rc);
    // The comment lines of each section's first block stay as they stand,
    // so their keys are not written again as pairs (as a single write does).
    {
        LineReader lines(src.fp.Get());
        Target *inside = nullptr;
        std::set<std::string> headed;
        std::string name;
        while (lines.Next()) {
            const std::string_view line = lines.Text();
            if (IsSectionHeader(line) && HeaderName(line, name)) {
                const auto t = targets.find(name);
                inside = t != targets.end() && headed.insert(name).second ? &t->second : nullptr;
                continue;
            }
            if (!line.empty() && line[0] == '[') {
                inside = nullptr;
                continue;
            }
            const std::size_t eq = line.find('=');
            if (inside == nullptr || !IsComment(line) || eq == std::string_view::npos)
                continue;
            std::string key = Trimmed(line.substr(0, eq));
            if (!key.empty())
                inside->commentKeys.insert(std::move(key));
        }
        if (lines.Failed() || std::fseek(src.fp.Get(), 0, SEEK_SET) != 0)
            return Fail(YLIB_ERR_READ);
    }
    rc = Rewrite(file, src.st, [&](FILE *out) {
        LineReader lines(src.fp.Get());
        bool inside = false;
        std::string name;
        while (lines.Next()) {
            const std::string_view line = lines.Text();
            const auto t = IsSectionHeader(line) && HeaderName(line, name) ? targets.find(name)
                                                                           : targets.end();
            if (t != targets.end()) {
                // The new content stands where the first header stood; a
                // repeated header is dropped with its pairs.
                if (!t->second.written) {
                    const int wrc = WriteSection(out, t->first.c_str(), t->second.pairs, format,
                                                 &t->second.commentKeys);
                    if (wrc != 0)
                        return wrc;
                    t->second.written = true;
                }
                inside = true;
                continue;
            }
            if (!line.empty() && line[0] == '[')
                inside = false;
            if (inside && !IsComment(line))
                continue;
            if (!WriteAll(out, lines.Bytes()))
                return YLIB_ERR_WRITE;
        }
        if (lines.Failed())
            return YLIB_ERR_READ;
        for (const auto &[n, target] : targets)
            if (!target.written)
                return YLIB_ERR_NOT_FOUND;
        return 0;
    });
    return Outcome(rc, 1);
}

}  // namespace ylib::conf
