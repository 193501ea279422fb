// The stand-in's answers to the appliance kernel's DOS attribute calls: a
// store per file (device and inode) that fcntl 15 to 18 and system calls 402
// and 403 change and system call 404 reports, none of it reaching this
// kernel.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <string>
#include <sys/syscall.h>
#include <unistd.h>

#include "testing/support/root/fixture.h"
#include "testing/support/standins/side_data.h"
#include "testing/support/standins/standin.h"

namespace {

using namespace ylib_testing;

// The record system call 404 fills.
struct DosStatus {
    // Filled as raw memory, so widths and order matter: two 4-byte fields put createTime at offset
    // 8.
    uint32_t attributes;
    uint32_t reserved;
    int64_t createTime;
};

// The trace is checked by position at the end, so adding or moving a traced call changes the
// indexes there.
TEST(DosAttributes, CallsChangeAndReportTheStoreOfTheFile)
{
    writeFile("/volume1/a", "a");
    writeFile("/volume1/b", "b");
    ASSERT_EQ(link("/volume1/a", "/volume1/a-link"), 0);
    ylib_testing::setDosAttributes("/volume1/a", 1, 1234567890);

    const int fd = open("/volume1/a", O_RDONLY);
    ASSERT_GE(fd, 0);
    // Bit 1 is there from the start. fcntl 16 adds 2 and value 17 adds 4, giving 7; 15 and 20 then
    // take both away again and leave 1.
    EXPECT_EQ(fcntl(fd, 16, 0), 0);
    EXPECT_EQ(ylib_testing::dosAttributes("/volume1/a"), 1u | 2u);
    EXPECT_EQ(syscall(403, "/volume1/a-link", 17L), 0); // the same file by another name
    DosStatus status{};
    ASSERT_EQ(syscall(404, "/volume1/a", &status), 0);
    EXPECT_EQ(status.attributes, 1u | 2u | 4u);
    EXPECT_EQ(status.createTime, 1234567890);
    EXPECT_EQ(fcntl(fd, 15, 0), 0);
    EXPECT_EQ(syscall(403, "/volume1/a", 20L), 0);
    EXPECT_EQ(ylib_testing::dosAttributes("/volume1/a"), 1u);
    close(fd);
    // Another file has its own.
    ASSERT_EQ(syscall(404, "/volume1/b", &status), 0);
    EXPECT_EQ(status.attributes, 0u);

    // Value 18 is refused through system call 403, although fcntl accepts 18. errno is zeroed
    // first so that an old value cannot pass for the expected one.
    errno = 0;
    EXPECT_EQ(syscall(403, "/volume1/a", 18L), -1);
    EXPECT_EQ(errno, EINVAL);
    errno = 0;
    EXPECT_EQ(syscall(404, "/volume1/missing", &status), -1);
    EXPECT_EQ(errno, ENOENT);

    // Eight calls, counted from 0; the two failed ones are recorded too, as entries 6 and 7.
    const auto trace = ylib_testing::trace();
    ASSERT_EQ(trace.size(), 8u);
    EXPECT_EQ(trace[1].request, 403u);
    EXPECT_EQ(trace[1].detail, "path=/volume1/a-link value=17");
    EXPECT_EQ(trace[6].detail, "path=/volume1/a value=18");
    EXPECT_EQ(trace[6].error, EINVAL);
    EXPECT_EQ(trace[7].detail, "path=/volume1/missing");
}

TEST(DosAttributes, HiddenSystemAndCreationTimeAreSetOnTheFile)
{
    writeFile("/volume1/c", "c");
    const int fd = open("/volume1/c", O_RDONLY);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(fcntl(fd, 17, 0), 0);
    EXPECT_EQ(fcntl(fd, 18, 0), 0);
    close(fd);
    // The creation time comes first, then the modification time. The status reports only the
    // first, so the second is checked through the trace.
    const int64_t times[2] = {1000000000, 1200000000};
    EXPECT_EQ(syscall(402, "/volume1/c", times), 0);
    DosStatus status{};
    ASSERT_EQ(syscall(404, "/volume1/c", &status), 0);
    EXPECT_EQ(status.attributes, 4u | 8u);
    EXPECT_EQ(status.createTime, 1000000000);
    const auto trace = ylib_testing::trace();
    ASSERT_EQ(trace.size(), 4u);
    EXPECT_EQ(trace[2].request, 402u);
    EXPECT_EQ(trace[2].detail, "path=/volume1/c ctime=1000000000 mtime=1200000000");
}

} // namespace
