// The hot-plug tables "/tmp/usbtab" and "/tmp/satatab": a FIFO planted there
// never holds the reader up, and a link or another user's table is not
// believed (it counts as missing).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "testing/support/fixture.h"
#include "testing/support/planting.h"
#include "testing/support/shared_path_cases.h"
#include "zelk_external_disk.h"
#include "zelk_usb.h"

namespace {

using namespace ylib_testing;

// The planted content, were it believed, names a device.
long SataNamed() { return ZELKSataDevEnum(); }
long UsbNumbers()
{
    int bus = 0;
    int dev = 0;
    return ZELKUSBIGetNumByName("sdq", &bus, &dev);
}
long UsbNames()
{
    int needed = 0;
    ZELKUSBDevEnum(0, nullptr, 0, &needed);
    return needed;
}

struct Row {
    const char *name;
    const char *path;
    std::function<long()> operation;
    long missing;  // the answer for a missing table
};

const std::vector<Row> &Rows()
{
    static const std::vector<Row> rows = {
        {"SataTable", ZELK_SATA_TABLE, SataNamed, 0},
        {"UsbTableValue", ZELK_USB_TABLE, UsbNumbers, -1},
        {"UsbTableNames", ZELK_USB_TABLE, UsbNames, 0},
    };
    return rows;
}

class UsbTablePlant : public ::testing::TestWithParam<std::tuple<std::size_t, Plant>> {};

TEST_P(UsbTablePlant, IsNeverWaitedOnOrBelieved)
{
    const Row &row = Rows()[std::get<0>(GetParam())];
    Planted planted = plantAsOtherUser(row.path, std::get<1>(GetParam()));
    // What a believed table would say: a link's target and another user's
    // file both name a disk.
    const std::string table = "sdq=/sys/devices/usb1/1-1/002/003\n";
    if (!planted.rootFile.empty()) {
        writeFile(planted.rootFile, table, 0600);
        planted.content = table;
    } else if (planted.kind == Plant::OthersFile) {
        ASSERT_EQ(runAsOtherUser("printf 'sdq=/sys/devices/usb1/1-1/002/003\\n' > " +
                                 std::string(row.path)),
                  0);
        planted.content = table;
    }
    const ChildEnd end = endsWithin(row.operation);
    ASSERT_TRUE(end.finished) << "held up or died";
    EXPECT_EQ(end.result, row.missing);
    EXPECT_EQ(followedOrTrusted(planted), "");
}

std::string CaseName(const ::testing::TestParamInfo<UsbTablePlant::ParamType> &info)
{
    return plantCaseName(Rows()[std::get<0>(info.param)].name, std::get<1>(info.param));
}

INSTANTIATE_TEST_SUITE_P(Plants, UsbTablePlant,
                         ::testing::Combine(::testing::Range<std::size_t>(0, 3),
                                            ::testing::ValuesIn(kAllPlants)),
                         CaseName);

// The same table of root's is read: the refusal above is the planting's.
TEST(UsbTablePlant, ATableOfRootsIsRead)
{
    writeFile(ZELK_SATA_TABLE, "sdq=/dev/sdq\n", 0644);
    writeFile(ZELK_USB_TABLE, "sdq=/sys/devices/usb1/1-1/002/003\n", 0644);
    EXPECT_EQ(SataNamed(), 1);
    EXPECT_EQ(UsbNumbers(), 0);
}

// The hot-plug tables' rows of the shared list are the ones tested here.
TEST(UsbTablePlant, BothTablesAreListed)
{
    const std::vector<std::string> tested = {ZELK_USB_TABLE, ZELK_SATA_TABLE};
    std::vector<std::string> others = untestedSharedPaths("storage", tested);
    for (const std::string &path : tested)
        EXPECT_EQ(std::count(others.begin(), others.end(), path), 0) << path;
    EXPECT_EQ(untestedSharedPaths("storage", {}).size(), others.size() + tested.size());
}

}  // namespace
