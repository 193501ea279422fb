// The one-pass reader and writer of all sections against what a loop of
// the single-section reader and writer makes of the same files: the same
// pairs read, the same bytes written.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/internal/conf_sections.h"
#include "testing/support/fixture.h"
#include "ylib_error.h"
#include "ylib_file.h"
#include "ylib_hash.h"
#include "ylib_list.h"

namespace {

using ylib_testing::readFile;
using ylib_testing::writeFile;

using Pairs = std::map<std::string, std::string>;

Pairs PairsOf(const YLIBSZHASH *hash)
{
    Pairs out;
    PYLIBSZLIST keys = YLIBCSzListAlloc(512);
    if (YLIBCSzHashEnumKey(hash, &keys) >= 0)
        for (int i = 0; i < keys->nItem; ++i) {
            const char *key = YLIBCSzListGet(keys, i);
            out[key] = YLIBCSzHashGetValue(hash, key);
        }
    YLIBCSzListFree(keys);
    return out;
}

// What the conversion loops do to a section: one key changed, one added,
// one removed.
void Change(YLIBSZHASH **pp)
{
    YLIBCSzHashSetValue(pp, "a", "changed");
    YLIBCSzHashSetValue(pp, "added", "yes");
    YLIBCSzHashRemoveKey(*pp, "b");
}

TEST(ConfSections, OnePassReadsAndWritesWhatTheSectionLoopDoes)
{
    const char *const kFiles[] = {
        "[s1]\n\ta=1\n\tb=2\n[s2]\n\ta=3\n",
        // Comment pairs and plain comments stay where they stand.
        "# head\n[s1]\n#a=old\n\ta=1\n; note\n\tb=2\n\n[s2]\n\tc=3\n",
        // A repeated header: its pairs go, its comments stay.
        "[s1]\n\ta=1\n[s2]\n\tb=2\n[s1]\n\tb=9\n#kept\n[s3]\n",
        // A line that begins with "[" without being a header ends a block.
        "[s1]\n\ta=1\n[not a header\n\tb=2\n[s2]\n\tb=3\n",
        // Blanks after a header, names with blanks and brackets, no newline at the end.
        "[s 1]  \n\ta=1\n[x[y]\n\tb=2\n[last]\n\ta=5",
        // An empty section and pairs before the first header.
        "top=1\n[empty]\n[s1]\n\tb=2\n",
    };
    const std::string a = "/etc/sections_a.conf", b = "/etc/sections_b.conf";
    for (const char *text : kFiles) {
        SCOPED_TRACE(text);
        writeFile(a, text, 0600);
        writeFile(b, text, 0600);

        std::vector<ylib::conf::SectionPairs> sections;
        ASSERT_EQ(ylib::conf::ReadAllSections(b.c_str(), sections), 0);
        PYLIBSZLIST list = YLIBCSzListAlloc(512);
        ASSERT_GE(YLIBCFileEnumSection(a.c_str(), &list), 0);
        std::vector<std::string> names;
        for (int i = 0; i < list->nItem; ++i) {
            const std::string name = YLIBCSzListGet(list, i);
            bool seen = false;
            for (const std::string &n : names) seen = seen || n == name;
            if (!seen) names.push_back(name);
        }
        YLIBCSzListFree(list);
        ASSERT_EQ(sections.size(), names.size());

        std::vector<ylib::conf::SectionWrite> writes;
        for (std::size_t i = 0; i < names.size(); ++i) {
            SCOPED_TRACE(names[i]);
            EXPECT_EQ(sections[i].name, names[i]);
            PYLIBSZHASH hash = YLIBCSzHashAlloc(1024);
            ASSERT_GE(YLIBCFileGetSection(a.c_str(), names[i].c_str(), &hash), 0);
            EXPECT_EQ(PairsOf(sections[i].pairs.get()), PairsOf(hash));
            Change(&hash);
            ASSERT_EQ(YLIBCFileSetSection(a.c_str(), names[i].c_str(), nullptr, hash, "\t%s=\"%s\"\n"),
                      1);
            YLIBCSzHashFree(hash);
            ylib::WithBlockAddress(sections[i].pairs, [](YLIBSZHASH **pp) {
                Change(pp);
                return 0;
            });
            writes.push_back({sections[i].name, sections[i].pairs.get()});
        }
        if (!writes.empty()) {
            ASSERT_EQ(ylib::conf::WriteSections(b.c_str(), writes, "\t%s=\"%s\"\n"), 1);
        }
        EXPECT_EQ(readFile(b), readFile(a));
    }
}

TEST(ConfSections, WhatTheOnePassCannotTakeIsLeftToTheLoop)
{
    const std::string file = "/etc/sections.conf";
    std::vector<ylib::conf::SectionPairs> sections;
    // A header the section loop could not name.
    writeFile(file, "[" + std::string(1100, 'x') + "]\n\ta=1\n", 0600);
    EXPECT_EQ(ylib::conf::ReadAllSections(file.c_str(), sections), -1);
    EXPECT_EQ(ylib::conf::ReadAllSections("/etc/no_such.conf", sections), -1);

    // A section named twice, or one the file does not hold, writes nothing.
    writeFile(file, "[s1]\n\ta=1\n", 0600);
    PYLIBSZHASH hash = YLIBCSzHashAlloc(256);
    YLIBCSzHashSetValue(&hash, "a", "2");
    EXPECT_EQ(ylib::conf::WriteSections(file.c_str(), {{"s1", hash}, {"s1", hash}}, nullptr), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), 0x0D00);
    EXPECT_EQ(ylib::conf::WriteSections(file.c_str(), {{"s1", hash}, {"gone", hash}}, nullptr), -1);
    EXPECT_EQ(readFile(file), "[s1]\n\ta=1\n");
    YLIBCSzHashFree(hash);
}

}  // namespace
