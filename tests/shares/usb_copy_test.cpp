// The copy button's destination share: the key per kind of medium, the
// fall-back to "public", and the word to the system-control daemon on
// whether an applied medium fits into the new destination.
#include <gtest/gtest.h>

#include <csignal>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

#include "testing/support/fixtures/shares.h"
#include "testing/support/root/fixture.h"
#include "testing/support/root/lock_holder.h"
#include "testing/support/standins/standin.h"
#include "testing/support/standins/standin_devices.h"
#include "testing/support/standins/standin_services.h"
#include "ylib_error.h"
#include "ylib_info.h"
#include "ylib_lock.h"
#include "zelk_mount_vol.h"
#include "zelk_usbcopy.h"

namespace {

using namespace ylib_testing;
using Signals = std::vector<int>;

// This is 64 pages of 4096 bytes, so the rows below can give the destination exactly this room,
// one page more or one page less.
constexpr std::uint64_t kMedium = 256 * 1024; // bytes the medium holds

// Every share lies on /volume2, the volume whose room applyMedium sets. "Photos" has a capital so
// that a stored "photos" can test the comparison of names. Leaving out "public" takes away the
// fall-back.
std::string shareConf(bool withPublic)
{
    std::string conf = "[global]\n\tworkgroup=WORKGROUP\n"
                       "[media]\n\tpath=/volume2/media\n"
                       "[Photos]\n\tpath=/volume2/photos\n";
    if (withPublic)
        conf += "[public]\n\tpath=/volume2/public\n";
    return conf;
}

ylib_testing::Share share(const char *name)
{
    PZELKSHARE s = nullptr;
    // gtest's ASSERT macros return without a value and cannot stand in a function that returns
    // one, so a failed lookup is only recorded here and the caller goes on.
    EXPECT_EQ(ZELKShareGet(name, &s), 0) << name;
    return ylib_testing::Share(s);
}

class UsbCopy : public ::testing::Test {
protected:
    void SetUp() override
    {
        ylib_testing::writeShareAccounts({"alice"});
        // The board has both copy buttons.
        writeFile(YLIB_INFO_DEFAULTS_CONF, "usbcopy=\"yes\"\nsdcopy=\"yes\"\n");
        // Neither destination key is set at the start, so a key found later was written by the
        // test or by the call it makes.
        writeFile(YLIB_INFO_CONF, "hostname=\"nas\"\n");
        ylib_testing::writeSmbConf(shareConf(true));
    }

    // A medium of kMedium bytes being applied for this kind, the
    // destination's volume with this much room.
    void applyMedium(const char *devKey, const char *pathKey, std::uint64_t room)
    {
        // The 1 MiB given here is ample for the 256 KiB file. Only the destination's room decides
        // whether the medium fits.
        medium_.emplace("/volumeUSB1/usbshare1", 1024 * 1024);
        writeFile("/volumeUSB1/usbshare1/data", std::string(kMedium, 'm'));
        target_.emplace("/volume2", room);
        ylib_testing::makeDir("/volume2/media");
        writeFile(ZELK_USB_DISK_APPLYING_FILE, std::string(devKey) + "=\"sdq\"\n" + pathKey +
                                                   "=\"/volumeUSB1/usbshare1\"\n");
    }

    // Optional, so that a test can put the volumes up midway and take them down between rows.
    // Whatever is left goes with the fixture, target_ before medium_, the same order as the resets
    // in the loop below.
    std::optional<Volume> medium_, target_;
};

TEST_F(UsbCopy, AnAppliedMediumIsToldWhetherItFitsStrictly)
{
    struct Row {
        int kind;
        const char *destKey, *devKey, *pathKey;
        std::uint64_t room;
        int signal;
    };
    // SIGUSR1 says the medium fits, SIGUSR2 that it does not. The medium holds 262144 bytes: a
    // room of 262144 gives SIGUSR2, 266240 gives SIGUSR1 and 258048 gives SIGUSR2, so the room
    // must be larger than the medium and not just equal to it.
    const Row rows[] = {
        {ZELK_USBCOPY_USB, "usbcopyfolder", "usbcopydev", "usbcopypath", 2 * kMedium, SIGUSR1},
        {ZELK_USBCOPY_USB, "usbcopyfolder", "usbcopydev", "usbcopypath", kMedium, SIGUSR2},
        // One page more than the medium holds: it fits.
        {ZELK_USBCOPY_USB, "usbcopyfolder", "usbcopydev", "usbcopypath", kMedium + 4096, SIGUSR1},
        {ZELK_USBCOPY_SD, "sdcopyfolder", "sdcopydev", "sdcopypath", 2 * kMedium, SIGUSR1},
        {ZELK_USBCOPY_SD, "sdcopyfolder", "sdcopydev", "sdcopypath", kMedium - 4096, SIGUSR2},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(std::string(row.destKey) + " room " + std::to_string(row.room));
        ylib_testing::QlamdStandin qlamd;
        applyMedium(row.devKey, row.pathKey, row.room);
        const ylib_testing::Share media = share("media");
        ASSERT_EQ(USBCopySetDestFolder(row.kind, media.get()), 0);
        EXPECT_EQ(infoKey(row.destKey), "media");
        // The raw text is checked as well as the parsed value: the key must stand in quotes and
        // end its line.
        EXPECT_NE(ylib_testing::readFile(YLIB_INFO_CONF)
                      .find(std::string(row.destKey) + "=\"media\"\n"),
                  std::string::npos);
        EXPECT_EQ(qlamd.settledSignals(), Signals{row.signal});
        target_.reset();
        medium_.reset();
    }
}

TEST_F(UsbCopy, ClearingSaysThereIsNoDestinationAndNoMediumRunsTheDetection)
{
    StandinProgram detect(ZELK_USBCOPY_DETECT_TOOL, "exit 0\n");
    ylib_testing::QlamdStandin qlamd;
    // SetUp leaves no medium being applied, yet clearing still sends SIGUSR2 and does not run the
    // detection tool.
    ASSERT_EQ(USBCopySetDestFolder(ZELK_USBCOPY_USB, nullptr), 0);
    EXPECT_EQ(qlamd.settledSignals(), Signals{SIGUSR2});
    // The buffer starts non-empty, so an empty answer proves that the call wrote it.
    char dest[64] = "x";
    ASSERT_EQ(USBCopyGetDestFolder(ZELK_USBCOPY_USB, dest, sizeof dest), 0);
    EXPECT_STREQ(dest, ""); // cleared on purpose: no fall-back
    EXPECT_TRUE(detect.calls().empty());

    // No medium being applied (or a file planted by someone else, which
    // counts as none): the detection tool runs and the daemon hears nothing.
    target_.emplace("/volume2", kMedium);
    const ylib_testing::Share media = share("media");
    ASSERT_EQ(USBCopySetDestFolder(ZELK_USBCOPY_USB, media.get()), 0);
    // Both keys are filled in here, so it is the owner, 65534, that makes the file count as no
    // medium.
    writeFile(ZELK_USB_DISK_APPLYING_FILE, "usbcopydev=\"sdq\"\nusbcopypath=\"/volume2\"\n",
              0644, 65534, 65534);
    ASSERT_EQ(USBCopySetDestFolder(ZELK_USBCOPY_USB, media.get()), 0);
    // A device without its path: nothing is measured, nothing sent.
    writeFile(ZELK_USB_DISK_APPLYING_FILE, "usbcopydev=\"sdq\"\n");
    ASSERT_EQ(USBCopySetDestFolder(ZELK_USBCOPY_USB, media.get()), 0);
    // Three sets but two runs: one with no file, one with the other user's file. The device
    // without a path does not start the tool.
    ASSERT_EQ(detect.calls().size(), 2u);
    EXPECT_EQ(detect.calls()[0].args, (std::vector<std::string>{"--detect"}));
    EXPECT_EQ(qlamd.settledSignals(), Signals{SIGUSR2});
}

TEST_F(UsbCopy, AModelWithoutCopyButtonsGetsTheKeyButNoSignal)
{
    writeFile(YLIB_INFO_DEFAULTS_CONF, "usbcopy=\"no\"\n");
    ylib_testing::QlamdStandin qlamd;
    // With room for twice the medium, the sets below would send SIGUSR1 and the clearing SIGUSR2
    // on a model with the buttons.
    applyMedium("usbcopydev", "usbcopypath", 2 * kMedium);
    const ylib_testing::Share media = share("media");
    ASSERT_EQ(USBCopySetDestFolder(ZELK_USBCOPY_USB, media.get()), 0);
    ASSERT_EQ(USBCopySetDestFolder(ZELK_USBCOPY_USB, nullptr), 0);
    ASSERT_EQ(USBCopySetDestFolder(ZELK_USBCOPY_USB, media.get()), 0);
    EXPECT_EQ(infoKey("usbcopyfolder"), "media");
    EXPECT_EQ(qlamd.settledSignals(), Signals{});
}

TEST_F(UsbCopy, AGoneDestinationFallsBackToPublicThenToNone)
{
    struct Row {
        // No value means that the key is missing, which falls back. A key that is present but
        // empty does not, as the clearing test shows.
        std::optional<std::string> stored; // usbcopyfolder before
        bool publicExists;
        const char *answer;
    };
    const Row rows[] = {
        {"Photos", true, "Photos"},
        {"photos", true, "photos"}, // share names ignore case
        {"gone", true, "public"},
        {std::nullopt, true, "public"},
        {"gone", false, ""},
        {std::nullopt, false, ""},
    };
    // The shift grows from 10 to 60 over the six rows, so each configuration is newer than the
    // last even if all are written within the same second.
    long shift = 0;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.stored.value_or("(none)") + (row.publicExists ? " public" : ""));
        ylib_testing::writeSmbConf(shareConf(row.publicExists));
        // Each row's configuration is newer than the database of the last.
        ylib_testing::shiftMtime(ZELK_SMB_CONF, shift += 10);
        writeFile(YLIB_INFO_CONF,
                  row.stored ? "sdcopyfolder=\"" + *row.stored + "\"\n" : std::string());
        char dest[64] = "x";
        ASSERT_EQ(USBCopyGetDestFolder(ZELK_USBCOPY_SD, dest, sizeof dest), 0);
        EXPECT_STREQ(dest, row.answer);
        // The answer is also stored: after "gone" the key itself reads "public". A stored "photos"
        // keeps its own spelling and is not changed to "Photos".
        EXPECT_EQ(infoKey("sdcopyfolder").value_or(""), row.answer);
    }
}

TEST_F(UsbCopy, DeletingTheDestinationResetsIt)
{
    writeFile(YLIB_INFO_CONF, "usbcopyfolder=\"media\"\n");
    // The result is 0 when the two names differ and the key is left alone, and 1 when they match
    // and the key is reset.
    EXPECT_EQ(USBCopyResetShareFolder(ZELK_USBCOPY_USB, "media", "Photos"), 0);
    EXPECT_EQ(USBCopyResetShareFolder(ZELK_USBCOPY_USB, "media", "Media"), 0); // exact names
    EXPECT_EQ(infoKey("usbcopyfolder"), "media");
    EXPECT_EQ(USBCopyResetShareFolder(ZELK_USBCOPY_USB, "media", "media"), 1);
    EXPECT_EQ(infoKey("usbcopyfolder"), "public");
    // "public" itself deleted while it is the destination: cleared.
    EXPECT_EQ(USBCopyResetShareFolder(ZELK_USBCOPY_USB, "public", "public"), 1);
    EXPECT_EQ(infoKey("usbcopyfolder").value_or(""), "");
    // Clearing keeps the key in the file with an empty value, which later reads as no destination
    // rather than as a missing key.
    EXPECT_NE(ylib_testing::readFile(YLIB_INFO_CONF).find("usbcopyfolder=\"\"\n"),
              std::string::npos);

    char name[16] = {};
    EXPECT_EQ(CheckUsbDefaultFolderExist(ZELK_USBCOPY_SD, name, sizeof name), 1);
    EXPECT_STREQ(name, "public");
    char tight[6] = {}; // "public" without room for its end
    EXPECT_EQ(CheckUsbDefaultFolderExist(ZELK_USBCOPY_SD, tight, sizeof tight), -1);
}

TEST_F(UsbCopy, TheKeyIsWrittenOnlyUnderTheZelkinfoLock)
{
    ylib_testing::QlamdStandin qlamd;
    const std::string before = ylib_testing::readFile(YLIB_INFO_CONF);
    {
        // A shared hold is enough to keep the write out.
        ylib_testing::LockHolder holder(YLIB_LOCK_ZELKINFO | YLIB_LOCK_SH);
        ASSERT_TRUE(holder.held());
        // Earlier waits are dropped, so the total below belongs to this one call.
        ylib_testing::clearTrace();
        {
            ylib_testing::TimedWaitsSkipped noWait;
            YLIBCErrorSetCode(0);
            EXPECT_EQ(USBCopySetDestFolder(ZELK_USBCOPY_USB, nullptr), -1);
            EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_LOCK_TIMEOUT);
        }
        // The waits are skipped but still traced, so the test can require at least five seconds of
        // asked-for waiting without spending them.
        EXPECT_GE(ylib_testing::tracedTimedWaits().totalUs, 5'000'000u);
        EXPECT_EQ(ylib_testing::readFile(YLIB_INFO_CONF), before);
    }
    // The failed call told the daemon nothing. The same call succeeds once the holder is gone, and
    // only then is the signal sent.
    EXPECT_EQ(qlamd.settledSignals(), Signals{});
    EXPECT_EQ(USBCopySetDestFolder(ZELK_USBCOPY_USB, nullptr), 0);
    EXPECT_EQ(qlamd.settledSignals(), Signals{SIGUSR2});
}

TEST_F(UsbCopy, BadKindsAndArgumentsAreRefused)
{
    const std::string before = ylib_testing::readFile(YLIB_INFO_CONF);
    char buf[32];
    for (int kind : {0, 3, -1}) {
        SCOPED_TRACE(kind);
        // The code is zeroed first, so that one left by an earlier call cannot pass for this
        // refusal.
        YLIBCErrorSetCode(0);
        EXPECT_EQ(USBCopySetDestFolder(kind, nullptr), -1);
        EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_BAD_PARAM);
        EXPECT_EQ(USBCopyGetDestFolder(kind, buf, sizeof buf), -1);
        EXPECT_EQ(USBCopyResetShareFolder(kind, "a", "a"), -1);
        EXPECT_EQ(USBCopySetUsbCopyFolderToDefault(kind), -1);
        EXPECT_EQ(CheckUsbDefaultFolderExist(kind, buf, sizeof buf), -1);
    }
    EXPECT_EQ(USBCopyGetDestFolder(ZELK_USBCOPY_USB, nullptr, 8), -1);
    EXPECT_EQ(USBCopyResetShareFolder(ZELK_USBCOPY_USB, nullptr, "a"), -1);
    // A name that would end the key's quotes or line.
    for (const char *name : {"a\"b", "a\nusbcopy=\"yes", "a\rb"}) {
        // Only the name is filled in. Put between the key's quotes, the second name would end the
        // line after "a" and start another reading usbcopy="yes", closed by the key's own last
        // quote.
        ZELKSHARE s{};
        std::string text = name;
        s.szName = text.data();
        YLIBCErrorSetCode(0);
        EXPECT_EQ(USBCopySetDestFolder(ZELK_USBCOPY_USB, &s), -1);
        EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_BAD_PARAM);
    }
    // None of the refused calls may have changed a byte of the file.
    EXPECT_EQ(ylib_testing::readFile(YLIB_INFO_CONF), before);
}

} // namespace
