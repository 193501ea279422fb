// The hot-plug tables "/tmp/usbtab" and "/tmp/satatab": a FIFO planted there
// never holds the reader up, and a link or another user's table is not
// believed (it counts as missing).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "testing/support/root/fixture.h"
#include "testing/support/root/planting.h"
#include "testing/support/sweeps/shared_path_cases.h"
#include "testing/support/sweeps/shared_path_table.h"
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

struct UsbTableRow {
    const char *name;
    const char *listed;  // the shared-list row it covers, and where the plant goes
    std::function<long()> operation;
    long missing;  // the answer for a missing table
};

const std::vector<UsbTableRow> &Rows()
{
    static const std::vector<UsbTableRow> rows = {
        {"SataTable", ZELK_SATA_TABLE, SataNamed, 0},
        {"UsbTableValue", ZELK_USB_TABLE, UsbNumbers, -1},
        {"UsbTableNames", ZELK_USB_TABLE, UsbNames, 0},
    };
    return rows;
}

class UsbTablePlant : public ::testing::TestWithParam<RowAndPlant> {};

TEST_P(UsbTablePlant, IsNeverWaitedOnOrBelieved)
{
    const UsbTableRow &row = Rows()[std::get<0>(GetParam())];
    Planted planted = plantAsOtherUser(row.listed, std::get<1>(GetParam()));
    // What a believed table would say: a link's target and another user's
    // file both name a disk.
    const std::string table = "sdq=/sys/devices/usb1/1-1/002/003\n";
    if (!planted.rootFile.empty()) {
        writeFile(planted.rootFile, table, 0600);
        planted.content = table;
    } else if (planted.kind == Plant::OthersFile) {
        ASSERT_EQ(runAsOtherUser("printf 'sdq=/sys/devices/usb1/1-1/002/003\\n' > " +
                                 std::string(row.listed)),
                  0);
        planted.content = table;
    }
    const ChildEnd end = endsWithin(row.operation);
    ASSERT_TRUE(end.finished) << "held up or died";
    EXPECT_EQ(end.result, row.missing);
    EXPECT_EQ(followedOrTrusted(planted), "");
}

INSTANTIATE_TEST_SUITE_P(Plants, UsbTablePlant, everyRowAndPlant(Rows()), rowAndPlantName(Rows()));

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
    EXPECT_EQ(notListedOnce("storage", listedIn(Rows())), std::vector<std::string>{});
}

}  // namespace
