// The paths below a volume that the file services may remove, rename, copy
// over or link to.
#include <gtest/gtest.h>

#include <string>

#include "shares/volume_path.h"

namespace {

TEST(NormalVolumePath, OnlyNormalisedPathsBelowAVolumePass)
{
    struct Row {
        std::string path;
        bool ok;
    };
    const Row rows[] = {
        {"/volume1/docs", true},
        {"/volume1/@tmp/my docs", true},
        {"/volumeUSB1/usbshare1/@download", true},
        {"/volume12/a/b/c", true},
        {"/volume1/-rf", true},
        {"/volume1/..x", true},
        {"/volume1/caf\xc3\xa9", true},
        {"/volume1", false},          // the volume itself
        {"/volume1/", false},
        {"/volume/docs", false},      // no volume named
        {"/volume1/../etc", false},
        {"/volume1/docs/..", false},
        {"/volume1/./docs", false},
        {"/volume1//docs", false},
        {"/volume1/docs/", false},
        {"//volume1/docs", false},
        {"volume1/docs", false},
        {"/volumes", false},
        {"/etc/volume1/docs", false},
        {"", false},
        {"/volume1/web\n", false},   // control characters name another folder
        {"/volume1/a\rb", false},
        {"/volume1/a\tb/c", false},
        {"/volume1/\x7f", false},
    };
    for (const Row &r : rows)
        EXPECT_EQ(zelk::share::IsNormalVolumePath(r.path), r.ok) << r.path;
}

} // namespace
