// Whole full updates of a simulated board by the real program: the flash
// rewritten from the patch's images with the old partitions backed up, and
// put back byte for byte when a rewrite fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <ostream>
#include <functional>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <csignal>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "testing/support/compare/byte_compare.h"
#include "testing/support/compare/file_state.h"
#include "testing/support/compare/log_lines.h"
#include "testing/support/compare/progress_records.h"
#include "testing/support/fixtures/fis_bytes.h"
#include "testing/support/fixtures/sim_board.h"
#include "testing/support/fixtures/updater_tests.h"
#include "testing/support/root/fixture.h"
#include "testing/support/standins/standin.h"
#include "testing/support/standins/standin_devices.h"
#include "testing/support/sweeps/fault_sweep.h"
#include "testing/support/sweeps/kill_sweep.h"
#include "tests/updater/patch_fixture.h"
#include "updt_report.h"
#include "zelk_mtd.h"

namespace {

using namespace ylib_testing;

constexpr uint32_t kWriteChunk = 16384;
constexpr uint32_t kVerifyChunk = 8192;

// ---- Running the program ----

struct Outcome {
    int status = -1;
    std::string err;
    std::vector<std::string> progress; // every record, in order
    std::vector<std::string> log;      // update-log texts without their time stamps
};

// Runs the program from the patch folder, as the patch carries it.
Outcome RunUpdate(const std::string &patchDir, const std::vector<std::string> &args)
{
    std::remove(UPDT_UPDATE_LOG_FILE);
    const std::string program = patchDir + "/updater";
    ::unlink(program.c_str());
    if (::symlink(kUpdaterProgram.c_str(), program.c_str()) != 0)
        throw ylib_testing::FixtureError("symlink " + program);
    Outcome o;
    ylib_testing::ProgressRecords records;
    std::vector<std::string> argv = {program};
    argv.insert(argv.end(), args.begin(), args.end());
    const ylib_testing::RunResult r = ylib_testing::run(argv);
    o.status = r.status;
    o.err = r.err;
    o.progress = records.records();
    o.log = updateLogTexts();
    return o;
}

std::string Bracketed(const std::vector<std::string> &items)
{
    std::string s;
    for (const auto &i : items)
        s += "[" + i + "] ";
    return s;
}

// ---- What the flash holds ----

// A board as the test expects to find it: the directory's entries and each
// partition's flash.
struct BoardState {
    std::vector<FisEntryBytes> entries;
    std::vector<std::string> flash; // all but the directory's own partition
};

BoardState OldState(const SimBoard &board)
{
    BoardState s{ylib_testing::fisEntries(board), {}};
    for (size_t i = 0; i + 1 < board.parts.size(); ++i)
        s.flash.push_back(ylib_testing::oldFlash(board, i));
    return s;
}

// Partition i rewritten with its new image at this extent: the image, then
// erased flash to the partition's end.
void Rewrite(BoardState &s, const SimBoard &board, size_t i, uint32_t start, uint32_t size)
{
    std::string flash = ylib_testing::newImage(board, i);
    s.entries[i].flashBase = start;
    s.entries[i].size = size;
    s.entries[i].dataLength = static_cast<uint32_t>(flash.size());
    flash.resize(size, '\xFF');
    s.flash[i] = flash;
}

void Rewrite(BoardState &s, const SimBoard &board, size_t i)
{
    Rewrite(s, board, i, s.entries[i].flashBase, s.entries[i].size);
}

void ExpectBoard(const SimBoard &board, const BoardState &want)
{
    for (size_t i = 0; i + 1 < board.parts.size(); ++i)
        EXPECT_EQ(firstDifference(ylib_testing::mtdFlash(board.parts[i].mtd), want.flash[i]), "")
            << board.parts[i].name;
    std::string directory = ylib_testing::fisDirectory(want.entries);
    directory.resize(board.parts.back().blocks * board.eraseSize, '\xFF');
    EXPECT_EQ(firstDifference(ylib_testing::mtdFlash(board.parts.back().mtd), directory), "")
        << "FIS directory";
}

// ---- The progress a run must report ----

// The percentages of the rewrite, pass by pass: each try of a partition
// starts at the share of the partitions before it (a pass of one record),
// then one value after every chunk written and one after every chunk read
// back. When `stop` names a partition, its first try ends after that many
// chunks were written.
struct FirstTryStop {
    size_t partition;
    uint32_t chunksWritten;
};

std::vector<std::vector<std::string>> RewritePasses(const std::vector<uint32_t> &lengths,
                                                    std::optional<FirstTryStop> stop)
{
    uint64_t total = 0;
    for (uint32_t l : lengths)
        total += 2ull * l;
    std::vector<std::vector<std::string>> passes;
    auto record = [&](uint64_t done) {
        passes.back().push_back("P " + std::to_string(60 + done * 40 / total));
    };
    uint64_t before = 0;
    for (size_t k = 0; k < lengths.size(); ++k) {
        const uint32_t len = lengths[k];
        if (stop && stop->partition == k) {
            passes.emplace_back();
            record(before);
            passes.emplace_back();
            for (uint32_t n = 1; n <= stop->chunksWritten; ++n)
                record(before + std::min<uint64_t>(n * kWriteChunk, len));
        }
        passes.emplace_back();
        record(before);
        uint64_t done = before;
        for (uint32_t chunk : {kWriteChunk, kVerifyChunk}) {
            passes.emplace_back();
            for (uint32_t at = 0; at < len; at += chunk) {
                done += std::min(chunk, len - at);
                record(done);
            }
        }
        before = done;
    }
    return passes;
}

// The records of the rewrite as written: the first of each pass, then only
// those that change the percentage, so a reader sees the values of every
// chunk, in their order, without the repeats.
std::vector<std::string> RewriteProgress(const std::vector<uint32_t> &lengths,
                                         std::optional<FirstTryStop> stop = std::nullopt)
{
    std::vector<std::string> out;
    for (const auto &pass : RewritePasses(lengths, stop))
        for (size_t i = 0; i < pass.size(); ++i)
            if (i == 0 || pass[i] != pass[i - 1])
                out.push_back(pass[i]);
    return out;
}

std::vector<std::string> BackupProgress(size_t entries)
{
    std::vector<std::string> out;
    for (size_t i = 0; i < entries; ++i)
        out.push_back("P " + std::to_string(30 + 5 * i));
    return out;
}

std::vector<std::string> Concat(std::initializer_list<std::vector<std::string>> parts)
{
    std::vector<std::string> all;
    for (const auto &p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// A fresh board and patch folder for every run of a test.
void Install(const SimBoard &board, const std::string &patchDir)
{
    ylib_testing::clearFaults();
    ylib_testing::removeTree(patchDir);
    ylib_testing::installBoard(board, patchDir);
    ylib_testing::makeDir("/initrd");
    ylib_testing::clearTrace();
}

size_t Count(const std::vector<ylib_testing::TraceEntry> &trace, const std::string &device,
             unsigned long request)
{
    return static_cast<size_t>(std::count_if(trace.begin(), trace.end(), [&](const auto &e) {
        return e.call == "ioctl" && e.device == device && e.request == request;
    }));
}


bool Logged(const SyslogCapture &syslog, const std::string &text)
{
    for (const std::string &line : syslog.lines())
        if (line.find(text) != std::string::npos)
            return true;
    return false;
}

// ---- Success ----

// What a run with the analysis and the move needs beyond the board: the
// patch's "VERSION", archive and packages, the running system's version, the
// partition tool's answers and the data volume.
const std::string kArchive(96 * 1024, 'A');

class PlainRun {
public:
    PlainRun(const SimBoard &board, const std::string &patchDir, uint64_t volumeBytes,
             const patch_fixture::Edits &versionEdits = {})
    {
        const std::string model = ylib_testing::modelId(board);
        patch_fixture::Edits edits = {{"unique", model}};
        edits.insert(edits.end(), versionEdits.begin(), versionEdits.end());
        ylib_testing::writeFile(patchDir + "/VERSION", patch_fixture::PatchVersion(edits));
        ylib_testing::writeFile(patchDir + "/hda1.tgz", kArchive);
        ylib_testing::writeFile(patchDir + "/packages/app one.spk", "package");
        patch_fixture::WriteSystem("", patch_fixture::Unique(model),
                                   patch_fixture::SystemVersion());
        volume_ = std::make_unique<ylib_testing::Volume>("/volume1", volumeBytes);
    }

private:
    patch_fixture::PartitionTool partitions_;
    std::unique_ptr<ylib_testing::Volume> volume_;
};

const std::string kUpgradeLine = "Upgrade from version 4.1.0.2000 to version 4.2.0.2100";

struct UpdateRunCase {
    const char *name;
    bool tinlet;
    bool analysis; // a plain run; else "-r": no analysis, no move
    std::string patchDir;
};

TEST(FullUpdate, RewritesEveryChangedPartitionAndKeepsTheRest)
{
    // The patch folder's name reaches no shell: its blanks and shell
    // characters are just a name.
    const std::string oddDir =
        "/tmp/new fw; touch /tmp/pwned1 $(touch /tmp/pwned2) `touch /tmp/pwned3`";
    const UpdateRunCase cases[] = {
        {"full board", false, true, "/tmp/upd@te"},
        {"tinlet board, patch folder named like shell commands", true, true, oddDir},
        {"full board without analysis", false, false, "/tmp/upd@te"},
        {"tinlet board without analysis", true, false, oddDir},
    };
    for (const UpdateRunCase &c : cases) {
        SCOPED_TRACE(c.name);
        const SimBoard board = c.tinlet ? ylib_testing::tinletBoard() : ylib_testing::fullBoard();
        Install(board, c.patchDir);
        std::optional<PlainRun> plain;
        if (c.analysis)
            plain.emplace(board, c.patchDir, 16 << 20);
        SyslogCapture syslog;
        const Outcome o =
            RunUpdate(c.patchDir, c.analysis ? std::vector<std::string>{}
                                             : std::vector<std::string>{"-r", "/volume1"});
        ASSERT_EQ(o.status, 0) << o.err;

        BoardState want = OldState(board);
        std::vector<uint32_t> lengths;
        for (size_t i = 0; i < board.parts.size(); ++i)
            if (board.parts[i].newImage) {
                Rewrite(want, board, i);
                lengths.push_back(*board.parts[i].newImage);
            }
        ExpectBoard(board, want);
        // The images are large enough for chunks that leave the percentage
        // where it was: those records must be missing.
        size_t chunks = 0;
        for (const auto &pass : RewritePasses(lengths, std::nullopt))
            chunks += pass.size();
        EXPECT_LT(RewriteProgress(lengths).size(), chunks);
        const std::vector<std::string> start =
            c.analysis ? std::vector<std::string>{"A 0", "A 10", "A 100"}
                       : std::vector<std::string>{"A 0", "A 10"};
        const std::vector<std::string> archive =
            c.analysis ? std::vector<std::string>{"C 0", "C 70", "C 100"}
                       : std::vector<std::string>{"C 0", "C 100"};
        EXPECT_EQ(o.progress, Concat({start,
                                      {"P 0", "P 10", "P 20"},
                                      BackupProgress(board.parts.size()),
                                      {"P 60"},
                                      RewriteProgress(lengths),
                                      {"P 100"},
                                      archive,
                                      {"R 0", "R 0"}}))
            << Bracketed(o.progress);
        std::vector<std::string> log = {"Start of the update..."};
        if (c.analysis)
            log.push_back(kUpgradeLine);
        log.push_back("Congratulation!! The update has been completed!!");
        EXPECT_EQ(o.log, log);
        EXPECT_FALSE(targetExists(c.patchDir + "/b@ckup"));
        if (c.analysis) {
            EXPECT_EQ(ylib_testing::readFile("/volume1/ZelkUpgrade.tar.gz"), kArchive);
            EXPECT_EQ(ylib_testing::readFile("/volume1/ZelkUpgradePackages/app one.spk"),
                      "package");
            EXPECT_FALSE(targetExists(c.patchDir + "/hda1.tgz"));
        }
        for (const char *p : {"/tmp/pwned1", "/tmp/pwned2", "/tmp/pwned3"})
            EXPECT_FALSE(targetExists(p)) << p;
        // Each rewritten partition was unlocked and erased once, the kept
        // ones never.
        const auto trace = ylib_testing::trace();
        for (const auto &p : board.parts) {
            const std::string dev = "/dev/mtd" + std::to_string(p.mtd);
            EXPECT_EQ(Count(trace, dev, MEMERASE), p.newImage ? 1u : 0u) << p.name;
            EXPECT_EQ(Count(trace, dev, MEMUNLOCK), p.newImage ? 1u : 0u) << p.name;
        }
    }
}

// The rewrite fills P 60 to 100 whatever happens on the way: a kernel alone
// reaches 80 with its last chunk written and 100 with its last chunk read
// back; a partition whose first try ends half-way starts its second try at
// its share again, so no record goes past 100.
TEST(FullUpdate, RewriteProgressEdgeCases)
{
    const std::string patchDir = "/tmp/upd@te";
    SimBoard kernelOnly = ylib_testing::fullBoard();
    for (auto &p : kernelOnly.parts)
        if (p.name != "zImage")
            p.newImage.reset();
    const SimBoard full = ylib_testing::fullBoard();
    struct Case {
        const char *name;
        const SimBoard &board;
        std::optional<FirstTryStop> stop;
    };
    const Case cases[] = {
        {"only the kernel", kernelOnly, std::nullopt},
        {"the ramdisk's first try fails after two chunks", full, FirstTryStop{2, 2}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Install(c.board, patchDir);
        std::vector<uint32_t> lengths;
        for (const auto &p : c.board.parts)
            if (p.newImage)
                lengths.push_back(*p.newImage);
        if (c.stop) {
            // The third write to the partition fails: two chunks are on the
            // flash.
            const SimPartition &p = c.board.parts[ylib_testing::partIndex(c.board, "rd.gz")];
            ylib_testing::addFault({"write", "/dev/mtd" + std::to_string(p.mtd), std::nullopt,
                               c.stop->chunksWritten + 1, EIO});
        }
        const Outcome o = RunUpdate(patchDir, {"-r", "/volume1"});
        ASSERT_EQ(o.status, 0) << o.err;
        const std::vector<std::string> want = RewriteProgress(lengths, c.stop);
        EXPECT_EQ(o.progress, Concat({{"A 0", "A 10", "P 0", "P 10", "P 20"},
                                      BackupProgress(c.board.parts.size()),
                                      {"P 60"},
                                      want,
                                      {"P 100", "C 0", "C 100", "R 0", "R 0"}}))
            << Bracketed(o.progress);
        if (!c.stop) {
            const auto passes = RewritePasses(lengths, std::nullopt);
            ASSERT_EQ(passes.size(), 3u);
            EXPECT_EQ(passes[1].back(), "P 80");
            EXPECT_EQ(passes[2].back(), "P 100");
        }
    }
}

// ---- Failures ----

// How a step of one partition's rewrite is made to fail on every try (and
// only there: the roll-back's own calls succeed).
enum class Step { Unlock, Erase, Write, Verify, Extent, DirectoryEntry };

struct FaultCase {
    std::string part;
    Step step;
};

const char *StepName(Step s)
{
    switch (s) {
    case Step::Unlock:
        return "unlock";
    case Step::Erase:
        return "erase";
    case Step::Write:
        return "write";
    case Step::Verify:
        return "verify";
    case Step::Extent:
        return "extent";
    case Step::DirectoryEntry:
        return "directory entry";
    }
    return "?";
}

// The log line that shows the step failed for this device.
std::string StepFailure(Step s, const std::string &device)
{
    switch (s) {
    case Step::Unlock:
        return "UPDTDoPatch: unlock [" + device + "] fail";
    case Step::Erase:
        return "UPDTDoPatch: ZELKMTDErasePartition() fail";
    case Step::Write:
        return "(UPDTCopyFile) write file [" + device + "] error: (5) ";
    case Step::Verify:
        return "(UPDTVerifyFile) read file [" + device + "] error: (5) ";
    case Step::Extent:
        return "UPDTDoPatch: ZELKMTDModifyPartitionSize() fail";
    case Step::DirectoryEntry:
        return "UPDTDoPatch: ZELKMTDModifyFISEntry() fail";
    }
    return "?";
}

void AddFaults(const SimBoard &board, const FaultCase &c)
{
    const size_t i = ylib_testing::partIndex(board, c.part);
    const std::string dev = "/dev/mtd" + std::to_string(board.parts[i].mtd);
    const std::string fisDev = "/dev/mtd" + std::to_string(board.parts.back().mtd);
    switch (c.step) {
    case Step::Unlock:
    case Step::Erase:
        for (unsigned nth = 1; nth <= 3; ++nth)
            ylib_testing::addFault(
                {"ioctl", dev, c.step == Step::Unlock ? MEMUNLOCK : MEMERASE, nth, EIO});
        break;
    case Step::Write:
        // The first write of each try; the roll-back's writes come after.
        for (unsigned nth = 1; nth <= 3; ++nth)
            ylib_testing::addFault({"write", dev, std::nullopt, nth, EIO});
        break;
    case Step::Verify:
        // The first read of the device after each try's erase: the backup
        // read it before the first erase, and the roll-back only writes.
        for (unsigned nth = 1; nth <= 3; ++nth)
            ylib_testing::addFault(
                {"read", dev, std::nullopt, nth, EIO, ylib_testing::FaultArming{"ioctl", MEMERASE}});
        break;
    case Step::Extent:
        ylib_testing::addFault({"ioctl", dev, ZELK_MTD_SET_EXTENT, 1, EINVAL});
        break;
    case Step::DirectoryEntry: {
        // The directory entry of the k-th rewritten partition.
        unsigned k = 0;
        for (size_t j = 0; j <= i; ++j)
            k += board.parts[j].newImage ? 1 : 0;
        ylib_testing::addFault({"ioctl", fisDev, ZELK_MTD_MODIFY_FIS, k, EIO});
        break;
    }
    }
}

TEST(FullUpdate, AFailedRewriteRestoresEveryRewrittenPartition)
{
    const SimBoard board = ylib_testing::fullBoard();
    const std::string patchDir = "/volume1/upd@te";
    std::vector<FaultCase> cases;
    for (const auto &p : board.parts)
        if (p.newImage)
            for (Step s : {Step::Unlock, Step::Erase, Step::Write, Step::Verify, Step::Extent,
                           Step::DirectoryEntry})
                cases.push_back({p.name, s});
    for (const size_t n : ylib_testing::casesOfThisBuild(cases.size())) {
        const FaultCase &c = cases[n];
        SCOPED_TRACE(c.part + ": " + StepName(c.step));
        Install(board, patchDir);
        AddFaults(board, c);
        SyslogCapture syslog;
        const Outcome o = RunUpdate(patchDir, {"-r", "/volume1"});
        EXPECT_EQ(o.status, 20) << o.err;
        ExpectBoard(board, OldState(board));
        ASSERT_FALSE(o.progress.empty());
        EXPECT_EQ(o.progress.back(), "P -20");
        EXPECT_EQ(o.log,
                  (std::vector<std::string>{"Start of the update...",
                                            "Failed to accomplish the update! (errno = 20)"}));
        EXPECT_FALSE(targetExists(patchDir + "/b@ckup"));
        const size_t i = ylib_testing::partIndex(board, c.part);
        const std::string dev = "/dev/mtd" + std::to_string(board.parts[i].mtd);
        EXPECT_TRUE(syslog.waitFor(StepFailure(c.step, dev)));
        EXPECT_TRUE(syslog.waitFor("fail to patch new binaries!!"));
        // The run's last line is in: the roll-back said all it had to say.
        EXPECT_TRUE(syslog.waitFor("Failed to accomplish the update! (errno = 20)"));
        EXPECT_FALSE(Logged(syslog, "UPDTRollBack() fail"));
        if (c.step == Step::Unlock) {
            // Three refused unlocks and no erase: the partition is as the
            // backup holds it, so the roll-back leaves it alone too.
            const auto trace = ylib_testing::trace();
            EXPECT_EQ(Count(trace, dev, MEMUNLOCK), 3u);
            EXPECT_EQ(Count(trace, dev, MEMERASE), 0u);
            EXPECT_TRUE(ylib_testing::logLineHas(
                syslog, {"Try to Update [" + dev + "] 3 counts failed ..."}));
        }
    }
}

// The flash is new, but the system archive does not fit the volume: the
// flash is put back as it was.
TEST(FullUpdate, AFailedMoveOfTheArchiveRestoresTheFlash)
{
    const SimBoard board = ylib_testing::fullBoard();
    const std::string patchDir = "/tmp/upd@te";
    Install(board, patchDir);
    PlainRun plain(board, patchDir, 64 * 1024, {{"packageextractsize", "1"}});
    SyslogCapture syslog;
    const Outcome o = RunUpdate(patchDir, {});
    EXPECT_EQ(o.status, 26) << o.err;
    EXPECT_TRUE(syslog.waitFor("Fail to move/extract hda1 and packages!!"));
    ExpectBoard(board, OldState(board));
    ASSERT_FALSE(o.progress.empty());
    EXPECT_EQ(o.progress.back(), "C -26");
    EXPECT_EQ(o.log, (std::vector<std::string>{"Start of the update...", kUpgradeLine,
                                               "Failed to accomplish the update! (errno = 26)"}));
    EXPECT_FALSE(targetExists(patchDir + "/b@ckup"));
    EXPECT_FALSE(targetExists("/volume1/ZelkUpgrade.tar.gz"));
}

// A partition marked for rewriting without anything to write: an empty
// image (the rewrite's progress then has no bytes to count and stays at 60)
// fails and is rolled back.
TEST(FullUpdate, RewritesWithNothingToWriteAreRolledBack)
{
    const std::string patchDir = "/tmp/upd@te";
    SimBoard board = ylib_testing::fullBoard();
    for (auto &p : board.parts)
        p.newImage.reset();
    struct Case {
        const char *name;
        std::function<void()> patch;
        std::string logText;
        bool countsNothing;
    };
    const Case cases[] = {
        {"an empty kernel image", [&] { ylib_testing::writeFile(patchDir + "/zImage", ""); },
         "Try to Update [/dev/mtd1] 3 counts failed", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Install(board, patchDir);
        c.patch();
        SyslogCapture syslog;
        const Outcome o = RunUpdate(patchDir, {"-r", "/volume1"});
        EXPECT_EQ(o.status, 20) << o.err;
        EXPECT_TRUE(syslog.waitFor(c.logText)) << c.logText;
        ExpectBoard(board, OldState(board));
        ASSERT_FALSE(o.progress.empty());
        EXPECT_EQ(o.progress.back(), "P -20");
        if (c.countsNothing) {
            const auto from = std::find(o.progress.rbegin(), o.progress.rend(), "P 65").base();
            EXPECT_EQ(std::vector<std::string>(from, o.progress.end()),
                      (std::vector<std::string>{"P 60", "P 60", "P 60", "P 60", "P -20"}))
                << Bracketed(o.progress);
        }
    }
}

// The roll-back goes on past a partition it cannot restore, and keeps the
// backup, which then holds the only copy of that partition's old firmware.
TEST(FullUpdate, AFailedRollBackKeepsTheBackup)
{
    const SimBoard board = ylib_testing::fullBoard();
    const std::string patchDir = "/volume1/upd@te";
    const size_t kernel = ylib_testing::partIndex(board, "zImage");
    Install(board, patchDir);
    // The ramdisk cannot be erased; the kernel, already rewritten, cannot be
    // unlocked again for its roll-back.
    for (unsigned nth = 1; nth <= 3; ++nth)
        ylib_testing::addFault({"ioctl", "/dev/mtd2", MEMERASE, nth, EIO});
    ylib_testing::addFault({"ioctl", "/dev/mtd1", MEMUNLOCK, 2, EIO});
    SyslogCapture syslog;
    const Outcome o = RunUpdate(patchDir, {"-r", "/volume1"});
    EXPECT_EQ(o.status, 20);
    EXPECT_TRUE(syslog.waitFor("UPDTRollBack() fail"));

    // Everything but the kernel is back; the kernel keeps the new image
    // and its directory entry.
    BoardState want = OldState(board);
    Rewrite(want, board, kernel);
    ExpectBoard(board, want);
    EXPECT_EQ(o.progress.back(), "P -20");

    struct stat st;
    ASSERT_EQ(::stat((patchDir + "/b@ckup").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    for (size_t i = 0; i < board.parts.size(); ++i) {
        const std::string backup = patchDir + "/b@ckup/mtd_" + board.parts[i].name;
        EXPECT_EQ(firstDifference(ylib_testing::readFile(backup), ylib_testing::oldFlash(board, i)),
                  "")
            << board.parts[i].name;
    }
}

// A group update neither backs the flash up nor puts it back.
TEST(FullUpdate, GroupUpdateNeitherBacksUpNorRestores)
{
    const SimBoard board = ylib_testing::fullBoard();
    const std::string patchDir = "/volume1/upd@te";
    Install(board, patchDir);
    for (unsigned nth = 1; nth <= 3; ++nth)
        ylib_testing::addFault({"ioctl", "/dev/mtd2", MEMERASE, nth, EIO});
    SyslogCapture syslog;
    const Outcome o = RunUpdate(patchDir, {"-g"});
    EXPECT_EQ(o.status, 20);
    // The boot loader and the kernel keep their new images, the rest is old.
    BoardState want = OldState(board);
    Rewrite(want, board, 0);
    Rewrite(want, board, 1);
    ExpectBoard(board, want);
    // P 20 straight to P 60: no backup.
    const std::vector<std::string> head = {"A 0", "A 10", "P 0", "P 10", "P 20", "P 60"};
    ASSERT_GE(o.progress.size(), head.size());
    EXPECT_EQ(std::vector<std::string>(o.progress.begin(), o.progress.begin() + head.size()), head)
        << Bracketed(o.progress);
    EXPECT_EQ(o.progress.back(), "P -20");
    EXPECT_FALSE(targetExists(patchDir + "/b@ckup"));
    EXPECT_TRUE(syslog.waitFor("Failed to accomplish the update! (errno = 20)"));
    EXPECT_FALSE(Logged(syslog, "skip recoverying"));
}

// A "b@ckup" that an earlier run left is the only copy of the flash as it
// was before that run: a group update makes none of its own, and when it
// fails it keeps that one untouched.
TEST(FullUpdate, AFailedGroupUpdateKeepsTheBackupOfAnEarlierRun)
{
    const SimBoard board = ylib_testing::fullBoard();
    const std::string patchDir = "/volume1/upd@te";
    Install(board, patchDir);
    ylib_testing::makeDir(patchDir + "/b@ckup", 0700);
    for (size_t i = 0; i < board.parts.size(); ++i)
        ylib_testing::writeFile(patchDir + "/b@ckup/mtd_" + board.parts[i].name,
                                ylib_testing::oldFlash(board, i), 0600);
    for (unsigned nth = 1; nth <= 3; ++nth)
        ylib_testing::addFault({"ioctl", "/dev/mtd2", MEMERASE, nth, EIO});
    SyslogCapture syslog;
    const Outcome o = RunUpdate(patchDir, {"-g"});
    EXPECT_EQ(o.status, 20) << o.err;
    EXPECT_TRUE(syslog.waitFor("Failed to accomplish the update! (errno = 20)"));
    ASSERT_TRUE(targetExists(patchDir + "/b@ckup"));
    for (size_t i = 0; i < board.parts.size(); ++i) {
        const std::string backup = patchDir + "/b@ckup/mtd_" + board.parts[i].name;
        EXPECT_EQ(firstDifference(ylib_testing::readFile(backup), ylib_testing::oldFlash(board, i)),
                  "")
            << backup;
    }
}

// The kernel's new image is two blocks larger than its partition: the
// ramdisk, which has room to spare, gives them, so the kernel grows and the
// ramdisk starts two blocks later, shrunk by two, before anything is
// written. The boot loader's image is what the flash already holds: it stays.
TEST(FullUpdate, AShortPartitionMovesTheExtentsAndAnUnchangedBootLoaderStays)
{
    SimBoard board = ylib_testing::fullBoard();
    const uint32_t block = board.eraseSize;
    const size_t kernel = 1, ramdisk = 2, libs = 3;
    board.parts[kernel].newImage = (board.parts[kernel].blocks + 2) * block - 100;
    board.parts[libs].newImage.reset();
    const std::string patchDir = "/volume1/upd@te";
    Install(board, patchDir);
    // The boot loader image that the flash holds, without its erased tail.
    ylib_testing::writeFile(patchDir + "/RedBoot.msys", ylib_testing::oldFirmware(board, 0));

    SyslogCapture syslog;
    const Outcome o = RunUpdate(patchDir, {"-r", "/volume1"});
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_TRUE(syslog.waitFor("Skipping RedBoot.msys due to the checksum matches"));
    EXPECT_TRUE(syslog.waitFor("NEED RESIZE THE PARTITION"));

    BoardState want = OldState(board);
    const uint32_t kernelStart = ylib_testing::partStart(board, kernel);
    const uint32_t ramdiskStart = ylib_testing::partStart(board, ramdisk);
    Rewrite(want, board, kernel, kernelStart, (board.parts[kernel].blocks + 2) * block);
    Rewrite(want, board, ramdisk, ramdiskStart + 2 * block,
            (board.parts[ramdisk].blocks - 2) * block);
    ExpectBoard(board, want);
    // The partitions were given their new extents; the others kept theirs.
    const auto k = ylib_testing::mtdExtent(1), r = ylib_testing::mtdExtent(2);
    ASSERT_TRUE(k && r);
    EXPECT_EQ(k->start, kernelStart);
    EXPECT_EQ(k->size, (board.parts[kernel].blocks + 2) * block);
    EXPECT_EQ(r->start, ramdiskStart + 2 * block);
    const auto trace = ylib_testing::trace();
    EXPECT_EQ(Count(trace, "/dev/mtd0", MEMERASE), 0u);
    EXPECT_FALSE(ylib_testing::mtdExtent(0).has_value());
    EXPECT_FALSE(ylib_testing::mtdExtent(3).has_value());
    EXPECT_EQ(
        o.progress,
        Concat({{"A 0", "A 10", "P 0", "P 10", "P 20"},
                BackupProgress(board.parts.size()),
                {"P 60"},
                RewriteProgress({*board.parts[kernel].newImage, *board.parts[ramdisk].newImage}),
                {"P 100", "C 0", "C 100", "R 0", "R 0"}}))
        << Bracketed(o.progress);
}


// ---- Hand-built layouts ----

// A board whose directory lays the partitions out as given: the start of
// each in erase blocks from the board's flash base (board order), and the
// name the directory spells it with. Returns the board as installed.
struct LayoutPart {
    uint32_t startBlock;
    std::string spelling; // "" keeps the board table's name
};

BoardState InstallLayout(const SimBoard &board, const std::string &patchDir,
                         const std::vector<LayoutPart> &layout)
{
    Install(board, patchDir);
    BoardState s = OldState(board);
    for (size_t i = 0; i < layout.size(); ++i) {
        s.entries[i].flashBase = board.flashBase + layout[i].startBlock * board.eraseSize;
        if (!layout[i].spelling.empty())
            s.entries[i].name = layout[i].spelling;
    }
    std::string directory = ylib_testing::fisDirectory(s.entries);
    directory.resize(board.parts.back().blocks * board.eraseSize, '\xFF');
    ylib_testing::addMtdDevice(board.parts.back().mtd, directory, board.eraseSize);
    ylib_testing::clearTrace();
    return s;
}

// Starts, in blocks, of partitions lying back to back in board order.
std::vector<LayoutPart> BackToBack(const SimBoard &board)
{
    std::vector<LayoutPart> layout;
    uint32_t at = 0;
    for (const auto &p : board.parts) {
        layout.push_back({at, ""});
        at += p.blocks;
    }
    return layout;
}

// What the flash stage did to the flash itself, from the trace.
size_t FlashChanges(const std::vector<ylib_testing::TraceEntry> &trace)
{
    return static_cast<size_t>(std::count_if(trace.begin(), trace.end(), [](const auto &e) {
        return e.call == "write" ||
               (e.call == "ioctl" && (e.request == MEMUNLOCK || e.request == MEMERASE ||
                                      e.request == ZELK_MTD_SET_EXTENT ||
                                      e.request == ZELK_MTD_MODIFY_FIS));
    }));
}

// The plan is checked before anything is unlocked: a layout whose movable
// partitions do not lie back to back in table order, a kernel that already
// reaches into its neighbour, a partition that must move without an image
// to write into it, or an image larger than its fixed partition, fails the
// flash stage with code 20 and leaves every byte of the flash, and no
// unlock, erase, write, extent or directory request in the trace. Layouts
// the adjustment does fit (gaps, another flash order with nothing to move,
// a directory that spells the names in upper case) are updated.
TEST(FullUpdate, PlannedLayoutsAreCheckedBeforeTheFirstUnlock)
{
    const std::string patchDir = "/volume1/upd@te";
    const SimBoard plain = ylib_testing::fullBoard();
    const uint32_t block = plain.eraseSize;
    const size_t kernel = 1, ramdisk = 2, libs = 3, vendor = 4;
    SimBoard bigKernel = plain; // two blocks too large: the ramdisk gives them
    bigKernel.parts[kernel].newImage = (plain.parts[kernel].blocks + 2) * block - 100;
    SimBoard bigKernelKeptRamdisk = bigKernel;
    bigKernelKeptRamdisk.parts[ramdisk].newImage.reset();
    SimBoard bigVendor = plain;
    bigVendor.parts[vendor].newImage = 2 * block - 7;

    // Flash order RedBoot, zImage, AllLib.tgz, rd.gz, then the fixed ones.
    std::vector<LayoutPart> swapped = BackToBack(plain);
    swapped[libs].startBlock = swapped[ramdisk].startBlock;
    swapped[ramdisk].startBlock = swapped[libs].startBlock + plain.parts[libs].blocks;
    // The kernel's entry already two blocks longer, over the ramdisk.
    std::vector<LayoutPart> grown = BackToBack(plain);
    // Two unused blocks between the kernel and the ramdisk.
    std::vector<LayoutPart> gap = BackToBack(plain);
    for (size_t i = ramdisk; i < gap.size(); ++i)
        gap[i].startBlock += 2;
    std::vector<LayoutPart> upper = BackToBack(plain);
    upper[kernel].spelling = "ZIMAGE";
    upper[ramdisk].spelling = "RD.GZ";

    struct Case {
        const char *name;
        const SimBoard &board;
        std::vector<LayoutPart> layout;
        std::function<void(BoardState &)> edit; // changes to the directory before the run
        std::vector<std::string> args;
        const char *refusal; // nullptr: the update succeeds
    };
    const Case cases[] = {
        {"flash order unlike table order, nothing moves", plain, swapped, nullptr, {"-r", "/volume1"},
         nullptr},
        {"flash order unlike table order, a kernel grown into its neighbour", bigKernel, swapped,
         nullptr, {"-r", "/volume1"}, "overlaps [AllLib.tgz]"},
        {"a kernel entry that already covers the ramdisk", plain, grown,
         [&](BoardState &s) { s.entries[kernel].size += 2 * block; }, {"-r", "/volume1"},
         "overlaps [rd.gz]"},
        {"a kept partition that must move", bigKernelKeptRamdisk, BackToBack(plain), nullptr,
         {"-r", "/volume1"}, "[rd.gz] is to be rewritten, but the patch has no image"},
        {"a kept partition that must move, group update", bigKernelKeptRamdisk, BackToBack(plain),
         nullptr, {"-g"}, "[rd.gz] is to be rewritten, but the patch has no image"},
        {"an image larger than its fixed partition", bigVendor, BackToBack(plain), nullptr,
         {"-r", "/volume1"}, "the image of the fixed partition [vendor]"},
        {"an image larger than its fixed partition, group update", bigVendor, BackToBack(plain),
         nullptr, {"-g"}, "the image of the fixed partition [vendor]"},
        {"a gap that the grown kernel fills", bigKernel, gap, nullptr, {"-r", "/volume1"}, nullptr},
        {"a directory in upper case", plain, upper, nullptr, {"-r", "/volume1"}, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        BoardState before = InstallLayout(c.board, patchDir, c.layout);
        if (c.edit) {
            c.edit(before);
            std::string directory = ylib_testing::fisDirectory(before.entries);
            directory.resize(c.board.parts.back().blocks * block, '\xFF');
            ylib_testing::addMtdDevice(c.board.parts.back().mtd, directory, block);
        }
        SyslogCapture syslog;
        const Outcome o = RunUpdate(patchDir, c.args);
        if (c.refusal != nullptr) {
            EXPECT_EQ(o.status, 20) << o.err;
            EXPECT_TRUE(syslog.waitFor(c.refusal)) << c.refusal;
            ASSERT_FALSE(o.progress.empty());
            EXPECT_EQ(o.progress.back(), "P -20");
            ExpectBoard(c.board, before);
            EXPECT_EQ(FlashChanges(ylib_testing::trace()), 0u);
            EXPECT_FALSE(targetExists(patchDir + "/b@ckup"));
            continue;
        }
        ASSERT_EQ(o.status, 0) << o.err;
        BoardState want = before;
        const bool resized = *c.board.parts[kernel].newImage > c.board.parts[kernel].blocks * block;
        for (size_t i = 0; i < c.board.parts.size(); ++i) {
            if (!c.board.parts[i].newImage)
                continue;
            uint32_t start = want.entries[i].flashBase, size = want.entries[i].size;
            if (resized && i == kernel)
                size += 2 * block;
            if (resized && i == ramdisk) {
                start += 2 * block;
                size -= 2 * block;
            }
            Rewrite(want, c.board, i, start, size);
        }
        ExpectBoard(c.board, want);
        EXPECT_FALSE(targetExists(patchDir + "/b@ckup"));
    }
}

// ---- Kills and retries ----

// The board of the retries: a kernel two blocks too large, so a killed run
// may leave the extents half moved as well as partitions half written.
SimBoard RetryBoard()
{
    SimBoard board = ylib_testing::fullBoard();
    board.parts[1].newImage = (board.parts[1].blocks + 2) * board.eraseSize - 100;
    return board;
}

BoardState NewState(const SimBoard &board)
{
    BoardState want = OldState(board);
    const uint32_t block = board.eraseSize;
    for (size_t i = 0; i < board.parts.size(); ++i) {
        if (!board.parts[i].newImage)
            continue;
        uint32_t start = want.entries[i].flashBase, size = want.entries[i].size;
        if (i == 1)
            size += 2 * block;
        if (i == 2) {
            start += 2 * block;
            size -= 2 * block;
        }
        Rewrite(want, board, i, start, size);
    }
    return want;
}

// A run killed (-9) at a random moment of a full update, at a read, a
// write or a request of the flash, then run again. A retry that fails on a
// chosen partition (its erase refused three times) leaves every partition
// and the directory byte for byte as they were before the first run; a
// retry that succeeds leaves the new flash and no backup. The moments come
// from a fixed seed, so a failure can be run again; the sanitizer build runs
// three of the twenty trials.
TEST(FullUpdate, AKilledRunThenARetryNeverLosesTheOldFlash)
{
    const std::string patchDir = "/volume1/upd@te";
    const SimBoard board = RetryBoard();

    // How many calls of each kind a whole update makes.
    Install(board, patchDir);
    ASSERT_EQ(RunUpdate(patchDir, {"-r", "/volume1"}).status, 0);
    ExpectBoard(board, NewState(board));
    const auto reference = ylib_testing::trace();
    struct Kind {
        const char *call;
        std::optional<unsigned long> request;
        unsigned count;
    };
    // Requests by number: a fault on any ioctl would count the terminal
    // requests of every program the update runs too.
    std::vector<Kind> kinds = {{"read", std::nullopt, 0},
                               {"write", std::nullopt, 0},
                               {"ioctl", MEMGETINFO, 0},
                               {"ioctl", MEMUNLOCK, 0},
                               {"ioctl", MEMERASE, 0},
                               {"ioctl", ZELK_MTD_SET_EXTENT, 0},
                               {"ioctl", ZELK_MTD_MODIFY_FIS, 0}};
    for (auto &k : kinds)
        k.count = static_cast<unsigned>(
            std::count_if(reference.begin(), reference.end(), [&](const auto &e) {
                return e.call == k.call && (!k.request || e.request == *k.request);
            }));
    for (const auto &k : kinds)
        ASSERT_GT(k.count, 0u) << k.call;

    // The partitions every retry rewrites: the boot loader is skipped once
    // the killed run has written all of it.
    const std::vector<size_t> rewritten = {1, 2, 3};
    std::mt19937 random(20261215);
    for (const size_t trial : ylib_testing::casesOfThisBuild(20)) {
        const Kind &kind = kinds[random() % kinds.size()];
        const unsigned nth = 1 + static_cast<unsigned>(random() % kind.count);
        const size_t failing = rewritten[random() % rewritten.size()];
        const bool retryFails = trial % 4 != 3;
        SCOPED_TRACE("trial " + std::to_string(trial) + ": killed at " + kind.call + " " +
                     std::to_string(nth) + " of " + std::to_string(kind.count) +
                     (retryFails ? ", retry fails at " + board.parts[failing].name
                                 : ", retry succeeds"));
        Install(board, patchDir);
        ylib_testing::addFault({kind.call, "*", kind.request, nth, -SIGKILL});
        const Outcome killed = RunUpdate(patchDir, {"-r", "/volume1"});
        ASSERT_EQ(killed.status, 128 + SIGKILL) << killed.err;

        ylib_testing::clearFaults();
        const std::string dev = "/dev/mtd" + std::to_string(board.parts[failing].mtd);
        if (retryFails)
            for (unsigned n = 1; n <= 3; ++n)
                ylib_testing::addFault({"ioctl", dev, MEMERASE, n, EIO});
        const Outcome retry = RunUpdate(patchDir, {"-r", "/volume1"});
        if (retryFails) {
            EXPECT_EQ(retry.status, 20) << retry.err;
            ExpectBoard(board, OldState(board));
        } else {
            EXPECT_EQ(retry.status, 0) << retry.err;
            ExpectBoard(board, NewState(board));
        }
        EXPECT_FALSE(targetExists(patchDir + "/b@ckup"));
        EXPECT_FALSE(targetExists(patchDir + "/b@ckup.tmp"));
        if (HasFailure())
            break;
    }
}

// Every partition with a new image rewritten in place (the demo's boards
// need no extent to move), and the directory describing it.
BoardState AllNew(const SimBoard &board)
{
    BoardState want = OldState(board);
    for (size_t i = 0; i < board.parts.size(); ++i)
        if (board.parts[i].newImage)
            Rewrite(want, board, i);
    return want;
}

// A run killed (-9) at each directory-entry rewrite in turn, first to last,
// after that partition was written and read back, then the same command
// again as after a power cut (with "-r": the analysis and the move play no
// part here). The killed run leaves the old flash in "b@ckup"; the re-run
// uses it, keeps the boot loader that already holds its new image (no
// erase, no write) yet still brings its entry to the image's length, ends
// with every new image in flash and every new length in the directory, and
// only then removes "b@ckup". The demo's two boards, with 4 KiB blocks for
// their 64 KiB and so a 32nd of their flash: the partitions and their share
// of it are the same.
TEST(FullUpdate, AKillAtEachDirectoryRewriteThenARerunLeavesTheNewDirectory)
{
    const std::string patchDir = "/tmp/upd@te";
    for (const SimBoard &board : {ylib_testing::fullBoard(), ylib_testing::tinletBoard()}) {
        const std::string fisDev = "/dev/mtd" + std::to_string(board.parts.back().mtd);
        const unsigned rewrites = static_cast<unsigned>(std::count_if(
            board.parts.begin(), board.parts.end(), [](const auto &p) { return p.newImage; }));
        for (unsigned nth = 1; nth <= rewrites; ++nth) {
            SCOPED_TRACE(std::string(board.tinlet ? "tinlet" : "full") + " board, killed at rewrite " +
                         std::to_string(nth) + " of " + std::to_string(rewrites));
            Install(board, patchDir);
            ylib_testing::addFault({"ioctl", fisDev, ZELK_MTD_MODIFY_FIS, nth, -SIGKILL});
            const Outcome killed = RunUpdate(patchDir, {"-r", "/volume1"});
            ASSERT_EQ(killed.status, 128 + SIGKILL) << killed.err;
            for (size_t i = 0; i < board.parts.size(); ++i)
                ASSERT_EQ(firstDifference(
                              ylib_testing::readFile(patchDir + "/b@ckup/mtd_" + board.parts[i].name),
                              ylib_testing::oldFlash(board, i)),
                          "")
                    << board.parts[i].name;

            ylib_testing::clearFaults();
            ylib_testing::clearTrace();
            SyslogCapture syslog;
            const Outcome rerun = RunUpdate(patchDir, {"-r", "/volume1"});
            ASSERT_EQ(rerun.status, 0) << rerun.err;
            EXPECT_TRUE(syslog.waitFor("using the backup of an earlier run"));
            EXPECT_TRUE(syslog.waitFor("Skipping RedBoot.msys due to the checksum matches"));
            ExpectBoard(board, AllNew(board));
            const auto trace = ylib_testing::trace();
            EXPECT_EQ(Count(trace, "/dev/mtd0", MEMERASE), 0u);
            EXPECT_EQ(Count(trace, fisDev, ZELK_MTD_MODIFY_FIS), rewrites);
            ASSERT_FALSE(rerun.log.empty());
            EXPECT_EQ(rerun.log.back(), "Congratulation!! The update has been completed!!");
            EXPECT_FALSE(targetExists(patchDir + "/b@ckup"));
            EXPECT_FALSE(targetExists(patchDir + "/b@ckup.tmp"));
            if (HasFailure())
                return;
        }
    }
}

// The boot loader is compared with its image through a copy in /tmp
// padded with erased bytes to the partition's length, 64 KiB a write. A
// padding write that fails (a full /tmp) is a failed write of the boot
// loader's partition, before any partition was touched: code 20, the flash
// and its directory old, no copy left; the re-run ends new. The board's
// boot loader here takes three padding writes, the last writes of the copy
// (the copy tool's own come first): the first, the middle and the last
// fail in turn.
TEST(FullUpdate, AShortCopyOfTheBootLoaderFailsItsRewriteAndARerunEndsNew)
{
    const std::string patchDir = "/volume1/upd@te";
    SimBoard board = ylib_testing::fullBoard();
    SimPartition &loader = board.parts[0];
    loader.blocks = 64;
    loader.dataLength = 100 * 1024 - 3;
    loader.newImage = 96 * 1024 - 5; // 160 KiB and 5 bytes of padding
    const std::string copies = "/tmp/imgbuff.*";
    Install(board, patchDir);
    ylib_testing::addFault({.call = "write", .device = copies, .nth = UINT_MAX, .error = ENOSPC});
    ASSERT_EQ(RunUpdate(patchDir, {"-r", "/volume1"}).status, 0);
    const unsigned writes = static_cast<unsigned>(ylib_testing::faultCalls(0));
    ASSERT_GE(writes, 3u);
    for (const unsigned pad : {1u, 2u, 3u}) {
        SCOPED_TRACE("padding write " + std::to_string(pad) + " of 3 fails");
        Install(board, patchDir);
        ylib_testing::addFault(
            {.call = "write", .device = copies, .nth = writes - 3 + pad, .error = ENOSPC});
        SyslogCapture syslog;
        const Outcome o = RunUpdate(patchDir, {"-r", "/volume1"});
        EXPECT_EQ(o.status, 20) << o.err;
        EXPECT_EQ(ylib_testing::failures().size(), 1u);
        EXPECT_TRUE(ylib_testing::logLineHas(syslog, {"fail to pad the copy of Image (RedBoot.msys)"}));
        EXPECT_TRUE(syslog.waitFor("fail to patch new binaries!!"));
        ASSERT_FALSE(o.progress.empty());
        EXPECT_EQ(o.progress.back(), "P -20");
        ExpectBoard(board, OldState(board));
        for (const auto &e : std::filesystem::directory_iterator("/tmp"))
            EXPECT_NE(e.path().filename().string().rfind("imgbuff.", 0), 0u) << e.path();
        EXPECT_FALSE(targetExists(patchDir + "/b@ckup"));

        ylib_testing::clearFaults();
        const Outcome rerun = RunUpdate(patchDir, {"-r", "/volume1"});
        EXPECT_EQ(rerun.status, 0) << rerun.err;
        ExpectBoard(board, AllNew(board));
        if (HasFailure())
            return;
    }
}

// The configuration of an old build that the full update's upgrade
// changes: steps for builds from 2600 rewrite "/etc/zelkinfo.conf", the
// crontab and the time server's file, and make "/etc/ddns.conf".
const std::vector<std::string> kUpgradedFiles = {"/etc/zelkinfo.conf", "/etc/ddns.conf",
                                                 "/etc/crontab", "/etc/ntp.conf"};

void WriteOldConfiguration()
{
    ylib_testing::writeFile("/etc.defaults/VERSION", "majorversion=\"4\"\nbuildnumber=\"2600\"\n");
    ylib_testing::writeFile("/etc/zelkinfo.conf", "run_ntpd=\"yes\"\nhostname=\"board\"\n");
    ylib_testing::removeTree("/etc/ddns.conf");
    ylib_testing::writeFile("/etc/crontab", "0 1 * * * root vacuumdb -a\n1 2 * * * root /bin/true\n");
    ylib_testing::writeFile("/etc/ntp.conf", "driftfile /var/lib/ntp/drift\nserver a.example\n");
}

// Each file's content; none for a missing one.
std::vector<std::optional<std::string>> Contents(const std::vector<std::string> &files)
{
    std::vector<std::optional<std::string>> out;
    for (const std::string &f : files)
        out.push_back(targetExists(f) ? std::optional(ylib_testing::readFile(f)) : std::nullopt);
    return out;
}

// Whether a file a failed upgrade left is whole: there when it was there
// before, each of its lines one the file held or the upgrade writes, and
// every line both hold still in it (the steps done before the failure may
// have changed some keys, and none is lost or cut).
bool Whole(const std::optional<std::string> &now, const std::optional<std::string> &before,
           const std::optional<std::string> &after)
{
    if (!now)
        return !before;
    const auto lines = [](const std::optional<std::string> &text) {
        std::set<std::string> out;
        std::istringstream in(text.value_or(""));
        for (std::string line; std::getline(in, line);)
            out.insert(line);
        return out;
    };
    const std::set<std::string> has = lines(now), had = lines(before), gets = lines(after);
    if (!now->empty() && now->back() != '\n')
        return false;
    for (const std::string &line : has)
        if (!had.count(line) && !gets.count(line))
            return false;
    for (const std::string &line : had)
        if (gets.count(line) && !has.count(line))
            return false;
    return true;
}

// A file of the configuration upgrade that cannot be written (its
// temporary's write or sync, or the sync of "/etc" after its rename,
// failing) fails the update with -1 in stage C: the flash new and its
// backup gone, each file there whole, as it was or as the upgrade leaves
// it. The re-run finishes: every file as an unbroken run leaves it.
TEST(FullUpdate, AConfigurationFileThatCannotBeWrittenFailsTheUpdateAndARerunFinishesIt)
{
    const std::string patchDir = "/volume1/upd@te";
    const SimBoard board = ylib_testing::fullBoard();
    Install(board, patchDir);
    WriteOldConfiguration();
    const auto before = Contents(kUpgradedFiles);
    ASSERT_EQ(RunUpdate(patchDir, {"-r", "/volume1"}).status, 0);
    const auto after = Contents(kUpgradedFiles);
    for (size_t i = 0; i < kUpgradedFiles.size(); ++i)
        ASSERT_NE(before[i], after[i]) << kUpgradedFiles[i] << " is not upgraded";

    const ylib_testing::Fault faults[] = {
        {.call = "write", .device = "/etc/zelkinfo.conf.*", .error = ENOSPC},
        {.call = "fsync", .device = "/etc/zelkinfo.conf.*", .error = EIO},
        {.call = "write", .device = "/etc/ddns.conf.*", .error = ENOSPC},
        {.call = "fsync", .device = "/etc/ddns.conf.*", .error = EIO},
        {.call = "fsync", .device = "/etc", .error = EIO},
        {.call = "write", .device = "/etc/crontab.*", .error = ENOSPC},
        {.call = "fsync", .device = "/etc/ntp.conf.*", .error = EIO},
    };
    for (const size_t n : ylib_testing::casesOfThisBuild(std::size(faults))) {
        const ylib_testing::Fault &f = faults[n];
        SCOPED_TRACE(f.call + " " + f.device + " fails");
        Install(board, patchDir);
        WriteOldConfiguration();
        ylib_testing::addFault(f);
        SyslogCapture syslog;
        const Outcome o = RunUpdate(patchDir, {"-r", "/volume1"});
        EXPECT_EQ(o.status, 255) << o.err;
        EXPECT_EQ(ylib_testing::failures().size(), 1u);
        ASSERT_FALSE(o.progress.empty());
        EXPECT_EQ(o.progress.back(), "C 1");
        ASSERT_FALSE(o.log.empty());
        EXPECT_EQ(o.log.back(), "Failed to accomplish the update! (errno = -1)");
        EXPECT_TRUE(syslog.waitFor("fail to write the upgraded configuration"));
        ExpectBoard(board, AllNew(board));
        EXPECT_FALSE(targetExists(patchDir + "/b@ckup"));
        const auto now = Contents(kUpgradedFiles);
        for (size_t i = 0; i < kUpgradedFiles.size(); ++i)
            EXPECT_TRUE(Whole(now[i], before[i], after[i]))
                << kUpgradedFiles[i] << ": " << now[i].value_or("(missing)");

        ylib_testing::clearFaults();
        const Outcome rerun = RunUpdate(patchDir, {"-r", "/volume1"});
        EXPECT_EQ(rerun.status, 0) << rerun.err;
        EXPECT_EQ(Contents(kUpgradedFiles), after);
        ExpectBoard(board, AllNew(board));
        if (HasFailure())
            return;
    }
}

// The updater killed at the points of one group of kinds of a full
// update of the retry board (extents moved, partitions rewritten), then
// the same command again as after a power cut: the flash, the directory,
// the extents and lock flags the stand-in keeps, the patch folder, the
// volume and the configuration must end as one unbroken run leaves them,
// and no temporary file is left. The program
// starts are those of the updater itself; "write" is a write of a flash
// device.
struct FullSweep {
    const char *name;
    std::vector<const char *> calls;
    unsigned spread;  // points kept of each kind; 0: every one
};

void PrintTo(const FullSweep &p, std::ostream *out) { *out << p.name; }

class FullUpdateKillSweep : public testing::TestWithParam<FullSweep> {};

// What a sweep of a full update of the board compares and runs: the
// program from the patch folder with "-r", the flash as old or new
// firmware (then set back to the old), the update log's last run and the
// folders the update writes. The board is installed.
ylib_testing::Sweep UpdateSweep(const SimBoard &board, const std::string &patchDir)
{
    Install(board, patchDir);
    const std::string program = patchDir + "/updater";
    if (::symlink(kUpdaterProgram.c_str(), program.c_str()) != 0)
        throw ylib_testing::FixtureError("symlink " + program);
    ylib_testing::Sweep sweep;
    sweep.folders = {"/run/standin/mtd", "/tmp", "/volume1", "/var/log", "/etc", "/etc.defaults",
                     "/usr/zelk"};
    const std::vector<std::string> args = {program, "-r", "/volume1"};
    sweep.operation = [args] { return ylib_testing::run(args).status; };
    // Of the update log, the texts of the last run, the retry's.
    sweep.comparable = [](ylib_testing::State s) {
        auto &log = s[UPDT_UPDATE_LOG_FILE].body;
        std::string texts;
        std::istringstream in(log);
        for (std::string line; std::getline(in, line);) {
            const std::string text = line.substr(line.find('\t') + 1);
            if (text == "Start of the update...")
                texts.clear();
            texts += text + "\n";
        }
        log = texts;
        return s;
    };
    // What each partition holds, old or new firmware; then the flash is set
    // back to the old firmware for the next run (the sweep's restore cannot
    // write it: the stand-in keeps writes to the devices to NOR rules).
    const BoardState before = OldState(board), after = NewState(board);
    sweep.queries = {[board, before, after] {
        std::string out;
        for (size_t i = 0; i < board.parts.size(); ++i) {
            const bool directory = i + 1 == board.parts.size();
            std::string oldFlash = directory ? ylib_testing::fisDirectory(before.entries) : before.flash[i];
            std::string newFlash = directory ? ylib_testing::fisDirectory(after.entries) : after.flash[i];
            if (directory) {
                oldFlash.resize(board.parts[i].blocks * board.eraseSize, '\xFF');
                newFlash.resize(board.parts[i].blocks * board.eraseSize, '\xFF');
            }
            const std::string flash = ylib_testing::mtdFlash(board.parts[i].mtd);
            out += board.parts[i].name + ": " +
                   (flash == oldFlash   ? "old"
                    : flash == newFlash ? "new"
                                        : "neither; from the new: " + firstDifference(flash, newFlash)) +
                   "\n";
            ylib_testing::addMtdDevice(board.parts[i].mtd, ylib_testing::oldFlash(board, i), board.eraseSize);
        }
        return out;
    }};
    return sweep;
}

TEST_P(FullUpdateKillSweep, KilledAnywhereThenRunAgainEndsAsAnUnbrokenRun)
{
    const FullSweep &p = GetParam();
    const SimBoard board = RetryBoard();
    ylib_testing::Sweep sweep = UpdateSweep(board, "/tmp/upd@te");
    char real[PATH_MAX];
    ASSERT_NE(realpath(kUpdaterProgram.c_str(), real), nullptr);
    sweep.kinds.clear();
    for (const std::string call : p.calls) {
        if (call == "start")
            sweep.kinds.push_back({.call = call, .device = real});
        else if (call == "ioctl")
            for (unsigned long request : {MEMUNLOCK, MEMLOCK, MEMERASE, ZELK_MTD_SET_EXTENT,
                                          ZELK_MTD_MODIFY_FIS})
                sweep.kinds.push_back({.call = call, .request = request});
        else
            sweep.kinds.push_back({.call = call});
    }
    sweep.maxPoints = p.spread;
    const ylib_testing::Result r = ylib_testing::runSweep(sweep);
    EXPECT_EQ(r.differences, "");
    EXPECT_GT(r.points, 0u);
    std::printf("%s: %u of %u points\n", p.name, r.points, r.counted);
}

// The update as the retry tests run it, with "-r": the analysis, the move
// of the archive and the configuration upgrade after it are swept
// elsewhere. The flash's points are spread evenly, the first and the last
// included, for the suite's time.
INSTANTIATE_TEST_SUITE_P(
    Kinds, FullUpdateKillSweep,
    testing::Values(FullSweep{"files", {"rename", "mkdir", "chown", "start"}, 0},
                    FullSweep{"flash", {"ioctl", "write"}, 12}),
    [](const testing::TestParamInfo<FullSweep> &info) { return std::string(info.param.name); });

// The update with one write, sync or rename of its own failing in one of
// its stages, at a few points of each kind (for the suite's time: the
// first of each in the backup and the flash, which the kill sweep and the
// rewrite's tables cover too; the first and the last in the
// configuration): the update fails (any code) or is whole, and the re-run
// ends as an unbroken run. The board of the kill sweep, with an old
// configuration for the upgrade to change. A write of the flash fails with
// EIO as a worn block would, a file's with ENOSPC.
struct StageFaults {
    const char *name;
    std::vector<ylib_testing::FaultKind> faults;
    unsigned spread;
};

void PrintTo(const StageFaults &p, std::ostream *out) { *out << p.name; }

class FullUpdateFaultSweep : public testing::TestWithParam<StageFaults> {};

TEST_P(FullUpdateFaultSweep, AFailingWriteSyncOrRenameFailsTheUpdateOrLeavesItWhole)
{
    const StageFaults &p = GetParam();
    const SimBoard board = RetryBoard();
    ylib_testing::Sweep sweep = UpdateSweep(board, "/tmp/upd@te");
    WriteOldConfiguration();
    // The updater's code is its report: any failure sets it (its 3 is no
    // silent failure, nor its 255 a signal).
    sweep.operation = [run = sweep.operation] {
        const int status = run();
        return status == 0 ? 0 : status > 128 && status <= 128 + 64 ? status : 1;
    };
    sweep.program = kUpdaterProgram;
    sweep.maxPoints = p.spread;
    const ylib_testing::Result r = ylib_testing::runFaultSweepTimed(sweep, p.faults);
    EXPECT_EQ(r.differences, "");
    EXPECT_GT(r.points, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Stages, FullUpdateFaultSweep,
    testing::Values(StageFaults{"backup",
                                {{.call = "write", .error = ENOSPC, .device = "/tmp/upd@te/b@ckup*"},
                                 {.call = "fsync", .error = EIO, .device = "/tmp/upd@te/b@ckup*"},
                                 {.call = "rename", .error = EIO, .device = "/tmp/upd@te/b@ckup*"}},
                                1},
                    StageFaults{"flash", {{.call = "write", .error = EIO, .device = "/dev/mtd*"}}, 1},
                    StageFaults{"configuration",
                                {{.call = "write", .error = ENOSPC, .device = "/etc/*"},
                                 {.call = "fsync", .error = EIO, .device = "/etc*"},
                                 {.call = "rename", .error = EIO, .device = "/etc/*"}},
                                2}),
    [](const testing::TestParamInfo<StageFaults> &info) { return std::string(info.param.name); });

// A directory entry that reads back otherwise than it was written (the
// stand-in shows another data length once the entry is rewritten) fails
// the update as a failed write would: code 20, the flash rolled back. The
// directory cannot be shown to hold the old entries either, so "b@ckup",
// the one copy known to be right, is kept. One case has the kept boot
// loader's entry brought to its image's length and read back wrong.
TEST(FullUpdate, ADirectoryEntryThatReadsBackWrongFailsTheUpdateAndKeepsTheBackup)
{
    const std::string patchDir = "/volume1/upd@te";
    const SimBoard board = ylib_testing::fullBoard();
    struct Case {
        const char *name;
        std::string entry;
        bool bootLoaderHoldsImage; // its flash already holds the new image, its entry the old length
    };
    const Case cases[] = {
        {"a rewritten partition's entry", "rd.gz", false},
        {"the kept boot loader's entry", "RedBoot", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Install(board, patchDir);
        BoardState before = OldState(board);
        if (c.bootLoaderHoldsImage) {
            std::string flash = ylib_testing::newImage(board, 0);
            flash.resize(board.parts[0].blocks * board.eraseSize, '\xFF');
            ylib_testing::addMtdDevice(0, flash, board.eraseSize);
            before.flash[0] = flash;
        }
        const size_t i = ylib_testing::partIndex(board, c.entry);
        ylib_testing::misreadFisEntry(board.parts.back().mtd, c.entry,
                                 *board.parts[i].newImage + 0x100);
        SyslogCapture syslog;
        const Outcome o = RunUpdate(patchDir, {"-r", "/volume1"});
        EXPECT_EQ(o.status, 20) << o.err;
        EXPECT_TRUE(ylib_testing::logLineHas(
            syslog, {"UPDTDoPatch: the FIS entry [" + c.entry + "] reads back"}));
        EXPECT_TRUE(syslog.waitFor("fail to patch new binaries!!"));
        EXPECT_TRUE(syslog.waitFor("UPDTRollBack() fail"));
        ASSERT_FALSE(o.progress.empty());
        EXPECT_EQ(o.progress.back(), "P -20");
        EXPECT_EQ(o.log, (std::vector<std::string>{"Start of the update...",
                                                   "Failed to accomplish the update! (errno = 20)"}));
        // The flash, directory included, is as it was before the run.
        ExpectBoard(board, before);
        EXPECT_TRUE(targetExists(patchDir + "/b@ckup/mtd_" + c.entry));
        if (c.bootLoaderHoldsImage) {
            EXPECT_TRUE(ylib_testing::logLineHas(syslog, {"keeping [RedBoot]; its directory entry"}));
        }
    }
}

} // namespace
