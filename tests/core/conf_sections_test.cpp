// The one-pass reader and writer of all sections against what a loop of
// the single-section reader and writer makes of the same files: the same
// pairs read, the same bytes written.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/internal/conf_sections.h"
#include "testing/support/compare/conf_sections_compare.h"
#include "testing/support/root/fixture.h"
#include "ylib_error.h"
#include "ylib_file.h"
#include "ylib_hash.h"
#include "ylib_list.h"

namespace {

using namespace ylib_testing;

TEST(ConfSections, OnePassReadsAndWritesWhatTheSectionLoopDoes)
{
    struct Case {
        const char *text;
        bool onePass; // else the file is declined and goes the loop's way
    };
    const Case kCases[] = {
        {"[s1]\n\ta=1\n\tb=2\n[s2]\n\ta=3\n", true},
        // Comment pairs and plain comments stay where they stand.
        {"# head\n[s1]\n#a=old\n\ta=1\n; note\n\tb=2\n\n[s2]\n\tc=3\n", true},
        // A repeated header: its pairs go, its comments stay.
        {"[s1]\n\ta=1\n[s2]\n\tb=2\n[s1]\n\tb=9\n#kept\n[s3]\n", true},
        // A repeated header's comment pair: once its header is dropped, the
        // loop reads it as a pair of [s2].
        {"[s1]\n\ta=1\n[s2]\n\tc=3\n[s1]\n#%ao=lb\n\tb=2\n", false},
        // A line that begins with "[" without being a header ends a block.
        {"[s1]\n\ta=1\n[not a header\n\tb=2\n[s2]\n\tb=3\n", true},
        // Blanks after a header, names with blanks and brackets, no newline at the end.
        {"[s 1]  \n\ta=1\n[x[y]\n\tb=2\n[last]\n\ta=5", true},
        // An empty section and pairs before the first header.
        {"top=1\n[empty]\n[s1]\n\tb=2\n", true},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.text);
        const auto got = ylib_testing::compareWithLoop(c.text, "/etc/sections_a.conf",
                                                                 "/etc/sections_b.conf");
        EXPECT_EQ(got.onePass, c.onePass);
        EXPECT_TRUE(got.compared);
        EXPECT_EQ(got.mismatch, "");
    }
}

// The seeds of the fuzz target, which compares the same two ways.
TEST(ConfSections, FuzzCorpusReadsAndWritesAsTheSectionLoopDoes)
{
    std::size_t files = 0;
    for (const auto &entry : std::filesystem::directory_iterator(YLIB_TEST_DATA_DIR "/sections")) {
        SCOPED_TRACE(entry.path().string());
        const auto got = ylib_testing::compareWithLoop(readFile(entry.path()), "/etc/sections_a.conf",
                                                                 "/etc/sections_b.conf");
        EXPECT_TRUE(got.compared);
        EXPECT_EQ(got.mismatch, "");
        ++files;
    }
    EXPECT_GE(files, 3u);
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
