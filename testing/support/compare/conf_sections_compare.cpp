/*
 * Runs one text through two routes and reports the first point where they disagree. Each route
 * works on its own file: the one pass reads all sections up front and writes them together at the
 * end, while the loop reads, changes and rewrites its file one section at a time. The parsed pairs
 * are compared section by section before the change, and the whole files after the last write. A
 * failed step of the loop returns with compared still false.
 */
#include "testing/support/compare/conf_sections_compare.h"

#include <cstdio>
#include <map>
#include <vector>

#include "core/internal/conf_sections.h"
#include "ylib_file.h"
#include "ylib_hash.h"
#include "ylib_list.h"

namespace ylib_testing {

namespace {

using Pairs = std::map<std::string, std::string>;

bool put(const std::string &path, std::string_view text)
{
    FILE *fp = std::fopen(path.c_str(), "w");
    if (fp == nullptr)
        return false;
    const bool ok = std::fwrite(text.data(), 1, text.size(), fp) == text.size();
    // fclose comes first so that the file is closed even after a short write; it also reports
    // bytes that could not be flushed.
    return std::fclose(fp) == 0 && ok;
}

std::string get(const std::string &path)
{
    std::string out;
    FILE *fp = std::fopen(path.c_str(), "r");
    if (fp == nullptr)
        return "<unreadable>";
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, fp)) > 0)
        out.append(buf, n);
    std::fclose(fp);
    return out;
}

// The sorted map makes the comparison independent of the order in which the hash lists its keys. A
// key without a value gets a marker text instead of being left out.
Pairs pairsOf(const YLIBSZHASH *hash)
{
    Pairs out;
    PYLIBSZLIST keys = YLIBCSzListAlloc(512);
    if (keys != nullptr && YLIBCSzHashEnumKey(hash, &keys) >= 0)
        for (int i = 0; i < keys->nItem; ++i) {
            const char *key = YLIBCSzListGet(keys, i);
            const char *value = key ? YLIBCSzHashGetValue(hash, key) : nullptr;
            if (key != nullptr)
                out[key] = value ? value : "<none>";
        }
    YLIBCSzListFree(keys);
    return out;
}

std::string show(const Pairs &pairs)
{
    std::string out;
    for (const auto &[k, v] : pairs)
        out += " " + k + "=" + v;
    return out;
}

// Both routes go through this one change, so a difference in the output comes from reading or
// writing. The setter takes the pointer's address and may replace it, so the removal reads *pp
// afterwards.
void change(YLIBSZHASH **pp)
{
    YLIBCSzHashSetValue(pp, "a", "changed");
    YLIBCSzHashSetValue(pp, "added", "yes");
    YLIBCSzHashRemoveKey(*pp, "b");
}

constexpr const char *kFormat = "\t%s=\"%s\"\n";

// The section names as the loop walks them: each once, in the order of
// their first headers. false when the file cannot be enumerated.
bool namesOf(const std::string &file, std::vector<std::string> &names)
{
    PYLIBSZLIST list = YLIBCSzListAlloc(512);
    if (list == nullptr)
        return false;
    const bool ok = YLIBCFileEnumSection(file.c_str(), &list) >= 0;
    for (int i = 0; ok && i < list->nItem; ++i) {
        const char *name = YLIBCSzListGet(list, i);
        if (name == nullptr)
            continue;
        bool seen = false;
        for (const std::string &n : names)
            seen = seen || n == name;
        if (!seen)
            names.emplace_back(name);
    }
    YLIBCSzListFree(list);
    return ok;
}

} // namespace

Comparison compareWithLoop(std::string_view text, const std::string &loopFile, const std::string &onePassFile)
{
    Comparison c;
    if (!put(loopFile, text) || !put(onePassFile, text)) {
        c.mismatch = "cannot write the copies";
        return c;
    }
    std::vector<ylib::conf::SectionPairs> sections;
    c.onePass = ylib::conf::ReadAllSections(onePassFile.c_str(), sections) == 0;

    std::vector<std::string> names;
    if (!namesOf(loopFile, names))
        return c;
    // Equal counts also keep sections[i] within range in the loop below.
    if (c.onePass && sections.size() != names.size()) {
        c.compared = true;
        c.mismatch = "one pass read " + std::to_string(sections.size()) + " sections, the loop " +
                     std::to_string(names.size());
        return c;
    }
    std::vector<ylib::conf::SectionWrite> writes;
    for (std::size_t i = 0; i < names.size(); ++i) {
        PYLIBSZHASH hash = YLIBCSzHashAlloc(1024);
        if (hash == nullptr)
            return c;
        bool ok = YLIBCFileGetSection(loopFile.c_str(), names[i].c_str(), &hash) >= 0;
        if (ok && c.onePass) {
            // By now the loop's file already holds the rewritten earlier sections, so this also
            // catches a write that disturbs a later section.
            const Pairs loop = pairsOf(hash), one = pairsOf(sections[i].pairs.get());
            if (sections[i].name != names[i] || loop != one) {
                c.compared = true;
                c.mismatch = "section [" + names[i] + "]: the loop read" + show(loop) + ", one pass [" +
                             sections[i].name + "]" + show(one);
                YLIBCSzHashFree(hash);
                return c;
            }
        }
        if (ok) {
            change(&hash);
            ok = YLIBCFileSetSection(loopFile.c_str(), names[i].c_str(), nullptr, hash, kFormat) == 1;
        }
        YLIBCSzHashFree(hash);
        if (!ok)
            return c;
        if (c.onePass) {
            ylib::WithBlockAddress(sections[i].pairs, [](YLIBSZHASH **pp) {
                change(pp);
                return 0;
            });
            // Taken after the change, when the pointer is final. The entry gets the bare pointer,
            // so sections has to outlive the write.
            writes.push_back({sections[i].name, sections[i].pairs.get()});
        }
    }
    c.compared = true;
    // Where the one pass declines a file, the upgrade runs this very loop:
    // the same bytes.
    if (!c.onePass)
        return c;
    // A text without sections leaves writes empty and both files untouched, so the contents still
    // match.
    if (!writes.empty() && ylib::conf::WriteSections(onePassFile.c_str(), writes, kFormat) != 1) {
        c.mismatch = "the one-pass write failed";
        return c;
    }
    const std::string loop = get(loopFile), one = get(onePassFile);
    if (loop != one)
        c.mismatch = "the loop wrote\n" + loop + "\nthe one pass wrote\n" + one;
    return c;
}

} // namespace ylib_testing
