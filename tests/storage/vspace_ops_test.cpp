// The layer machinery on a recording table: each row records its calls and
// answers what the test chose, so the walk order, the arguments and the
// status-file entries can be checked without any real layer.
#include <gtest/gtest.h>

#include <map>
#include <unistd.h>
#include <string>
#include <vector>

#include "testing/support/compare/log_lines.h"
#include "testing/support/fixtures/space_records.h"
#include "testing/support/fixtures/storage.h"
#include "testing/support/root/fixture.h"
#include "ylib_error.h"
#include "ylib_hash.h"
#include "zelk_vspace.h"

namespace {

using namespace ylib_testing;

// Forced results and paths are looked up by row name and operation, such as "HA load", while the
// recorded calls carry the argument as well. An operation without an entry succeeds with 0.
struct Recorder {
    std::vector<std::string> calls;
    std::map<std::string, int> results;      // "<name> <op>" -> forced result
    std::map<std::string, std::string> outs; // "<name> <op>" -> output path
    // One answer for all rows, as is the one below.
    int supported = 1;
    int canApply = 1;
};
// Global because the table holds plain function pointers, which cannot carry an object. The
// fixture's SetUp clears it before each test.
Recorder gRec;

// The row number is a template argument, so every row gets functions of its own that know their
// name. The order of the names must match the rows of kRecordingTable.
template <int Row>
const char *rowName()
{
    static const char *const names[] = {"FCACHE", "HA", "SNAPSHOT_ORG"};
    return names[Row];
}

// The shared body of the recorded operations. The call is noted before the result is looked up, so
// failing calls are listed too. With no forced path, a load of row 1 writes "/dev/HA-load".
template <int Row>
int recorded(const std::string &op, const std::string &arg, char *out = nullptr)
{
    const std::string key = std::string(rowName<Row>()) + " " + op;
    gRec.calls.push_back(key + " " + arg);
    auto forced = gRec.results.find(key);
    const int rc = forced != gRec.results.end() ? forced->second : 0;
    // A negative result leaves the output alone, even when a path was set for the operation.
    if (out != nullptr && rc >= 0) {
        auto given = gRec.outs.find(key);
        const std::string path =
            given != gRec.outs.end() ? given->second : "/dev/" + std::string(rowName<Row>()) + "-" + op;
        // Writes up to VSPACE_PATH_SIZE bytes, so the buffer passed in must be at least that
        // large.
        snprintf(out, VSPACE_PATH_SIZE, "%s", path.c_str());
    }
    return rc;
}

template <int Row>
int recCreate(const VSPACE_CREATE_ARG *a, char *out)
{
    return recorded<Row>("create", a->szDevice, out);
}
// A configuration handed to the load shows as " conf" after the device; its absence in an expected
// line means that none was given.
template <int Row>
int recLoad(const VSPACE_CREATE_ARG *a, char *out)
{
    return recorded<Row>("load", std::string(a->szDevice) + (a->pConfig ? " conf" : ""), out);
}
// Delete and unload note the layer's own path, whereas create, load and resize note the device
// passed to them.
template <int Row>
int recDelete(const VSPACE_DELETE_ARG *a)
{
    return recorded<Row>("delete", a->szLayerPath);
}
template <int Row>
int recUnload(const VSPACE_DELETE_ARG *a)
{
    return recorded<Row>("unload", a->szLayerPath);
}
template <int Row>
int recChange(const VSPACE_CHANGE_ARG *a)
{
    return recorded<Row>("change", std::to_string(a->flags));
}
template <int Row>
int recResize(const VSPACE_RESIZE_ARG *a)
{
    return recorded<Row>("resize", a->szDevice);
}
// Does not go through recorded, so its answer comes from canApply and a forced result has no
// effect on it.
template <int Row>
int recCanApply(const VSPACE_CAN_APPLY_ARG *a)
{
    gRec.calls.push_back(std::string(rowName<Row>()) + " can-apply " + std::to_string(a->action) +
                         " force " + std::to_string(a->force));
    return gRec.canApply;
}
// Leaves no trace among the calls, so the expected lists say nothing about when it was asked.
template <int Row>
int recSupported()
{
    return gRec.supported;
}
// Without a list there is no match and the output stays untouched. Otherwise the list pointer
// itself serves as the configuration found.
template <int Row>
int recConfSearch(const VSPACE_CONF_SEARCH_ARG *a, void **config)
{
    if (a->pConfigList == nullptr)
        return 0;
    *config = a->pConfigList;
    return 1;
}
// Only its address is used, as a configuration list that is not null.
int gConfigList = 0;
template <int Row>
void *recConfigGet()
{
    // Only the flash cache keeps configurations.
    return Row == 0 ? &gConfigList : nullptr;
}
// Also called with null by the rows that keep no list, so " list" marks the calls that really had
// one to free.
template <int Row>
void recConfigFree(void *list)
{
    gRec.calls.push_back(std::string(rowName<Row>()) + " config-free" + (list ? " list" : ""));
}

// A null pointer in the change or resize slot is how a row says that it lacks the operation. The
// values follow the field order of VSPACE_IMPL, so a new field there must be matched here.
template <int Row>
constexpr VSPACE_IMPL recRow(int type, bool change, bool resize)
{
    return {type,
            rowName<Row>(),
            recCreate<Row>,
            recDelete<Row>,
            recLoad<Row>,
            recUnload<Row>,
            change ? recChange<Row> : nullptr,
            resize ? recResize<Row> : nullptr,
            nullptr,
            nullptr,
            recCanApply<Row>,
            recSupported<Row>,
            recConfSearch<Row>,
            recConfigGet<Row>,
            recConfigFree<Row>};
}

// The slots the built-in table has: change only for FCACHE, resize only for
// SNAPSHOT_ORG.
const VSPACE_IMPL kRecordingTable[] = {
    recRow<0>(VSPACE_TYPE_FCACHE, true, false),
    recRow<1>(VSPACE_TYPE_HA, false, false),
    recRow<2>(VSPACE_TYPE_SNAPSHOT_ORG, false, true),
    {},
};

// Puts the recording table in place of the built-in one for the length of a test. The code under
// test reads the table through a global pointer, so it has to be put back afterwards.
struct VSpaceOpsTest : ::testing::Test {
    void SetUp() override
    {
        gRec = Recorder();
        gpVSpaceImplTable = kRecordingTable;
        makeDir("/etc/space", 0700);
    }
    void TearDown() override { gpVSpaceImplTable = gVSpaceImplBuiltin; }

    // The array's UUID, uuid-md2, is the key that writeEntry uses for the space's status line.
    ylib_testing::SpacePtr space = ylib_testing::makeSpace(
        {.path = "/dev/md2", .reference = "/volume1", .arrays = {{.path = "/dev/md2", .uuid = "uuid-md2"}}});
};


// Builds the parsed form of a status line, which always has SPACE and REFERENCE; only the layers
// vary.
Hash stackOf(std::initializer_list<std::pair<const char *, const char *>> layers)
{
    Hash h;
    h.set("SPACE", "/dev/md2").set("REFERENCE", "/volume1");
    for (auto [name, value] : layers)
        h.set(name, value);
    return h;
}

// Replaces the whole status file with one line. Each layer in the entry must end with a comma,
// because REFERENCE follows directly: "FCACHE:/dev/fc," is right.
void writeEntry(const std::string &entry)
{
    writeFile(VSPACE_LAYER_STATUS_FILE, "uuid-md2=\"SPACE:/dev/md2," + entry + "REFERENCE:/volume1\"\n");
}

// The walk down from a type looks for a present layer but leaves out the lowest row, FCACHE. So
// under HA lies /dev/md2 even when a cache is present, and callers that delete HA get that device
// back.
TEST_F(VSpaceOpsTest, UnderPathNeverExaminesTheLowestRow)
{
    Hash all = stackOf({{"FCACHE", "/dev/fc"}, {"HA", "/dev/ha"}, {"SNAPSHOT_ORG", "/dev/so"}});
    Hash noHa = stackOf({{"FCACHE", "/dev/fc"}, {"SNAPSHOT_ORG", "/dev/so"}});
    struct Case {
        int type;
        // A reference, so that several rows can share one hash without copying it.
        const Hash &hash;
        const char *under;
    } cases[] = {
        {VSPACE_TYPE_SNAPSHOT_ORG, all, "/dev/ha"},
        {VSPACE_TYPE_HA, all, "/dev/md2"},
        {VSPACE_TYPE_FCACHE, all, "/dev/md2"},
        {VSPACE_TYPE_SNAPSHOT_ORG, noHa, "/dev/md2"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        char out[128] = {};
        EXPECT_EQ(VSpaceOpUnderPathGet(c.type, c.hash.p, out, sizeof out), 0);
        EXPECT_STREQ(out, c.under);
    }
    Hash bare;
    bare.set("HA", "/dev/ha");
    char out[128] = {};
    // Without a layer below, the answer is the SPACE item, and this hash has none.
    EXPECT_EQ(VSpaceOpUnderPathGet(VSPACE_TYPE_HA, bare.p, out, sizeof out), -1);
}

// The walk unloads from the top until it meets the given type, which stays loaded. A type that is
// absent never stops it, so even the layers that belong below, here FCACHE, are unloaded.
TEST_F(VSpaceOpsTest, UnloadAboveStopsAtThePresentTypeAndUnloadsAllForAnAbsentOne)
{
    Hash all = stackOf({{"FCACHE", "/dev/fc"}, {"HA", "/dev/ha"}, {"SNAPSHOT_ORG", "/dev/so"}});
    Hash noHa = stackOf({{"FCACHE", "/dev/fc"}, {"SNAPSHOT_ORG", "/dev/so"}});
    struct Case {
        const char *name;
        const Hash &hash;
        // For a present type the mode chooses between the path under the layer and the layer's own
        // path. For an absent one both modes give the space's device.
        int mode;
        const char *out;
        std::vector<std::string> calls;
    } cases[] = {
        {"present, under", all, VSPACE_UNLOAD_ABOVE_UNDER, "/dev/md2", {"SNAPSHOT_ORG unload /dev/so"}},
        {"present, self", all, VSPACE_UNLOAD_ABOVE_SELF, "/dev/ha", {"SNAPSHOT_ORG unload /dev/so"}},
        {"absent, under", noHa, VSPACE_UNLOAD_ABOVE_UNDER, "/dev/md2",
         {"SNAPSHOT_ORG unload /dev/so", "FCACHE unload /dev/fc"}},
        {"absent, self", noHa, VSPACE_UNLOAD_ABOVE_SELF, "/dev/md2",
         {"SNAPSHOT_ORG unload /dev/so", "FCACHE unload /dev/fc"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        gRec.calls.clear();
        char out[128] = {};
        EXPECT_EQ(VSpaceOpUnloadAbove("uuid-md2", space.get(), VSPACE_TYPE_HA, c.hash.p, c.mode, out,
                                      sizeof out), 0);
        EXPECT_STREQ(out, c.out);
        EXPECT_EQ(gRec.calls, c.calls);
    }
    // A failing unload fails the walk where it stands.
    gRec.calls.clear();
    gRec.results["SNAPSHOT_ORG unload"] = -1;
    char out[128] = {};
    EXPECT_EQ(VSpaceOpUnloadAbove("uuid-md2", space.get(), VSPACE_TYPE_FCACHE, all.p,
                                  VSPACE_UNLOAD_ABOVE_UNDER, out, sizeof out), -1);
    // HA should have been next on the way down to FCACHE but is not called after the failure.
    EXPECT_EQ(gRec.calls, std::vector<std::string>{"SNAPSHOT_ORG unload /dev/so"});
}

// Walks upwards from the given type and passes each load's output on as the next device: HA is
// loaded on /dev/newcache and answers /dev/HA-load, on which SNAPSHOT_ORG is loaded. The given
// type itself is not loaded again.
TEST_F(VSpaceOpsTest, ReloadLoadsEachLayerAboveOnTheDeviceBelowIt)
{
    Hash all = stackOf({{"FCACHE", "/dev/fc"}, {"HA", "/dev/ha"}, {"SNAPSHOT_ORG", "/dev/so"}});
    char out[128] = {};
    ASSERT_EQ(VSpaceOpReload(VSPACE_TYPE_FCACHE, "/dev/newcache", "uuid-md2", space.get(), all.p, out,
                             sizeof out), 0);
    EXPECT_STREQ(out, "/dev/SNAPSHOT_ORG-load");
    // The configuration list is handed back after each load. Neither row keeps one, so " list" is
    // missing.
    const std::vector<std::string> expected = {
        "HA load /dev/newcache", "HA config-free", "SNAPSHOT_ORG load /dev/HA-load",
        "SNAPSHOT_ORG config-free"};
    EXPECT_EQ(gRec.calls, expected);

    // A failing load ends the reload.
    gRec.calls.clear();
    gRec.results["HA load"] = -1;
    EXPECT_EQ(VSpaceOpReload(VSPACE_TYPE_FCACHE, "/dev/newcache", "uuid-md2", space.get(), all.p, out,
                             sizeof out), -1);
    // The list is handed back even though the load failed, and SNAPSHOT_ORG is not reached.
    EXPECT_EQ(gRec.calls, (std::vector<std::string>{"HA load /dev/newcache", "HA config-free"}));
}

// Resizing is possible only if every type in the mask has a resize operation, so an empty mask
// passes and one cache in the mask is enough to refuse. Changing is more lenient: a missing or
// failing operation does not make the whole call fail.
TEST_F(VSpaceOpsTest, CanResizeAndChangeFollowTheSlotsOfTheMask)
{
    // Run on both tables, so the recording table cannot drift from the built-in one in its resize
    // slots.
    for (const VSPACE_IMPL *table : {kRecordingTable, gVSpaceImplBuiltin}) {
        gpVSpaceImplTable = table;
        EXPECT_EQ(VSpaceOpCanResize(VSPACE_TYPE_SNAPSHOT_ORG), 1);
        EXPECT_EQ(VSpaceOpCanResize(VSPACE_TYPE_SNAPSHOT_ORG | VSPACE_TYPE_FCACHE), 0);
        EXPECT_EQ(VSpaceOpCanResize(0), 1);
    }
    gpVSpaceImplTable = kRecordingTable;
    ylib_testing::SyslogCapture log;
    // Rows without a change operation and a change that answers -99 are
    // nothing to report; another failure is logged, and the walk goes on.
    gRec.results["FCACHE change"] = VSPACE_OP_ABSENT;
    EXPECT_EQ(VSpaceOpChange(space.get(), 1, "/volume9", nullptr, nullptr, VSPACE_TYPE_ALL), 0);
    // Waits 300 ms for a line that must not come; the wait is what gives a late message the chance
    // to show.
    EXPECT_FALSE(log.waitFor("Failed to change", std::chrono::milliseconds(300)));
    gRec.results["FCACHE change"] = -3;
    EXPECT_EQ(VSpaceOpChange(space.get(), 1, "/volume9", nullptr, nullptr, VSPACE_TYPE_ALL), 0);
    EXPECT_TRUE(log.waitFor("Failed to change on vspace [FCACHE] of space [/dev/md2]"));
    // One call for each of the two changes, as FCACHE is the only row with the operation.
    EXPECT_EQ(gRec.calls, (std::vector<std::string>{"FCACHE change 1", "FCACHE change 1"}));
}

// Two answers are checked: the return value, which says whether the action may go ahead, and the
// number written through the pointer. They can differ: action 4 on FCACHE with only HA present
// returns 0 but writes 1.
TEST_F(VSpaceOpsTest, CanDoDecidesByActionMaskAndPresentLayers)
{
    struct Case {
        int action;
        int mask;
        // For action 0 the present layers matter. FCACHE is allowed on a bare space, but refused
        // with one code when it is already there and with another when HA is.
        const char *entry; // items between SPACE and REFERENCE; nullptr: no line
        int supported;
        int canApply;
        int result;
        int code; // 0: not looked at
        int answer; // -7: left alone
    } cases[] = {
        {0, VSPACE_TYPE_FCACHE, nullptr, 1, 1, 1, 0, 1},
        {0, VSPACE_TYPE_FCACHE, "FCACHE:/dev/fc,", 1, 1, 0, 0xC000, 0},
        {0, VSPACE_TYPE_FCACHE, "HA:/dev/ha,", 1, 1, 0, 0x6400, 0},
        {0, VSPACE_TYPE_FCACHE, nullptr, 0, 1, 0, 0xD100, -7},
        {0, VSPACE_TYPE_FCACHE, nullptr, 1, 0, 0, 0x0300, -7},
        {0, 8, nullptr, 1, 1, 0, 0xBC00, -7},
        {1, VSPACE_TYPE_SNAPSHOT_ORG, "SNAPSHOT_ORG:/dev/so,", 1, 1, 1, 0, 1},
        // Masks 0 and 7 ask no layer whether it applies.
        {1, VSPACE_TYPE_ALL, nullptr, 0, 0, 1, 0, 0},
        {10, VSPACE_TYPE_ALL, "SNAPSHOT_ORG:/dev/so,", 1, 1, 1, 0, 0},
        {10, VSPACE_TYPE_ALL, "FCACHE:/dev/fc,", 1, 1, 1, 0, 1},
        {11, 0, "HA:/dev/ha,", 1, 1, 1, 0, 0},
        {4, VSPACE_TYPE_FCACHE, "FCACHE:/dev/fc,", 1, 1, 1, 0, 1},
        {4, VSPACE_TYPE_FCACHE, "HA:/dev/ha,", 1, 1, 0, 0, 1},
        {12, 0, nullptr, 1, 1, 0, 0x0D00, -7},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("action " + std::to_string(c.action) + " mask " + std::to_string(c.mask) +
                     " entry " + (c.entry ? c.entry : "none"));
        if (c.entry != nullptr)
            writeEntry(c.entry);
        else
            ::unlink(VSPACE_LAYER_STATUS_FILE);
        gRec.supported = c.supported;
        gRec.canApply = c.canApply;
        // Clears the error of the previous row, which could otherwise satisfy the code expected
        // here.
        YLIBCErrorSet(0, "", 0);
        // A value that the function does not write, so -7 afterwards means that it returned
        // without an answer.
        int answer = -7;
        EXPECT_EQ(ZELKVirtualSpaceCanDo(space.get(), c.action, c.mask, &answer), c.result);
        if (c.code != 0) {
            EXPECT_EQ(YLIBCErrorGetCode(), c.code);
        }
        EXPECT_EQ(answer, c.answer);
    }
    // A missing space is an error, -1, and not a plain no.
    EXPECT_EQ(ZELKVirtualSpaceCanDo(nullptr, 0, 1, nullptr), -1);
    // Creation asks with the force flag, other actions without.
    gRec.calls.clear();
    ::unlink(VSPACE_LAYER_STATUS_FILE);
    // These calls pass null for the answer, which is allowed when only the return value or the
    // side effects matter.
    ZELKVirtualSpaceCanDo(space.get(), 0, VSPACE_TYPE_HA, nullptr);
    ZELKVirtualSpaceCanDo(space.get(), 2, VSPACE_TYPE_HA, nullptr);
    EXPECT_EQ(gRec.calls,
              (std::vector<std::string>{"HA can-apply 0 force 1", "HA can-apply 2 force 0"}));
}

// A create checks first, then makes the device, then writes the status line and its archive copy
// and updates the space record. The refusal afterwards must come from the check, with only the
// can-apply question recorded.
TEST_F(VSpaceOpsTest, CreateRecordsTheLayerAndIsRefusedOverOtherLayers)
{
    char out[128] = {};
    ASSERT_EQ(ZELKVirtualSpaceCreate(space.get(), VSPACE_TYPE_FCACHE, nullptr, out, sizeof out), 0);
    // The configuration list is fetched and handed back twice, once before the create operation
    // and once after it.
    const std::vector<std::string> expected = {
        "FCACHE can-apply 0 force 1", "FCACHE config-free list", "FCACHE create /dev/md2",
        "FCACHE config-free list"};
    EXPECT_EQ(gRec.calls, expected);
    EXPECT_STREQ(out, "/dev/FCACHE-create");
    const std::string line =
        "uuid-md2=\"SPACE:/dev/md2,FCACHE:/dev/FCACHE-create,REFERENCE:/volume1\"\n";
    EXPECT_EQ(readFile(VSPACE_LAYER_STATUS_FILE), line);
    EXPECT_EQ(readFile(VSPACE_LAYER_ARCHIVE_FILE), line);
    EXPECT_STREQ(space->szTopLayerPath, "/dev/FCACHE-create");
    // Only the top path changes; the snapshot path belongs to the SNAPSHOT_ORG layer.
    EXPECT_STREQ(space->szSnapshotLayerPath, "");

    // Another type over it is refused before anything is unloaded.
    gRec.calls.clear();
    EXPECT_EQ(ZELKVirtualSpaceCreate(space.get(), VSPACE_TYPE_HA, nullptr, out, sizeof out), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), VSPACE_ERR_OTHER_LAYERS);
    EXPECT_EQ(gRec.calls, std::vector<std::string>{"HA can-apply 0 force 1"});

    writeEntry("FCACHE:/dev/fc,HA:/dev/ha,SNAPSHOT_ORG:/dev/so,");
    int bits = 0;
    ASSERT_EQ(ZELKVirtualSpaceLayerNumGet(space.get(), &bits), 0);
    // The number is a mask with one bit per present layer, so three layers give 7, the same as
    // VSPACE_TYPE_ALL.
    EXPECT_EQ(bits, 7);
}

// A create operation can answer 0 and still give no path. That has to count as a failed step, just
// like a negative result, and neither may leave a status line.
TEST_F(VSpaceOpsTest, ACreateThatMakesNoDeviceRecordsNoLayer)
{
    // An empty path given on purpose; without this entry the row would invent one.
    gRec.outs["FCACHE create"] = "";
    EXPECT_EQ(ZELKVirtualSpaceCreate(space.get(), VSPACE_TYPE_FCACHE, nullptr, nullptr, 0), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), VSPACE_ERR_STEP);
    EXPECT_NE(::access(VSPACE_LAYER_STATUS_FILE, F_OK), 0);
    // Starts at -1, so the 0 below has to be written by the call.
    int bits = -1;
    ASSERT_EQ(ZELKVirtualSpaceLayerNumGet(space.get(), &bits), 0);
    EXPECT_EQ(bits, 0);

    gRec.results["FCACHE create"] = -1;
    EXPECT_EQ(ZELKVirtualSpaceCreate(space.get(), VSPACE_TYPE_FCACHE, nullptr, nullptr, 0), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), VSPACE_ERR_STEP);
    EXPECT_NE(::access(VSPACE_LAYER_STATUS_FILE, F_OK), 0);
}

// Deleting from the middle of a stack means unloading what lies above, deleting the layer, and
// loading the upper ones again on what is now beneath them. Deleting a type that is not there
// succeeds without asking any row.
TEST_F(VSpaceOpsTest, DeleteRemovesOneLayerAndAnAbsentTypeIsANoOp)
{
    writeEntry("FCACHE:/dev/fc,HA:/dev/ha,SNAPSHOT_ORG:/dev/so,");
    char out[128] = {};
    ASSERT_EQ(ZELKVirtualSpaceDelete(space.get(), VSPACE_TYPE_HA, out, sizeof out), 0);
    const std::vector<std::string> expected = {
        "HA can-apply 1 force 0", "SNAPSHOT_ORG unload /dev/so", "HA delete /dev/ha",
        // Under HA is the space's own device: the lowest row is never
        // examined as the layer under another.
        "SNAPSHOT_ORG load /dev/md2", "SNAPSHOT_ORG config-free"};
    EXPECT_EQ(gRec.calls, expected);
    // The path handed back is the new top of the stack, the output of the last load.
    EXPECT_STREQ(out, "/dev/SNAPSHOT_ORG-load");
    EXPECT_EQ(readFile(VSPACE_LAYER_STATUS_FILE),
              "uuid-md2=\"SPACE:/dev/md2,FCACHE:/dev/fc,SNAPSHOT_ORG:/dev/so,REFERENCE:/volume1\"\n");

    gRec.calls.clear();
    EXPECT_EQ(ZELKVirtualSpaceDelete(space.get(), VSPACE_TYPE_HA, out, sizeof out), 0);
    // Not even the can-apply question is asked.
    EXPECT_TRUE(gRec.calls.empty());

    // The last layer takes the line with it.
    writeEntry("SNAPSHOT_ORG:/dev/so,");
    // A caller that does not want the resulting path may pass null with size 0.
    ASSERT_EQ(ZELKVirtualSpaceDelete(space.get(), VSPACE_TYPE_SNAPSHOT_ORG, nullptr, 0), 0);
    EXPECT_EQ(readFile(VSPACE_LAYER_STATUS_FILE), "");
}

// Unlike the deletion of one type, this deletes every layer directly from the top down, with no
// unload or reload in between. Only this space's line may leave the status file.
TEST_F(VSpaceOpsTest, DeleteAllDeletesTopDownAndCopiesThePathOnlyIntoAGivenBuffer)
{
    writeEntry("FCACHE:/dev/fc,SNAPSHOT_ORG:/dev/so,");
    // A second space's line, with a layer of its own, which must survive unchanged.
    writeFile(VSPACE_LAYER_STATUS_FILE, readFile(VSPACE_LAYER_STATUS_FILE) +
                                            "other=\"SPACE:/dev/md3,HA:/dev/ha,REFERENCE:/volume3\"\n");
    char kept[4] = "abc";
    // With size 0 the buffer must not be touched, although the pointer is valid.
    ASSERT_EQ(ZELKVirtualSpaceDeleteAll(space.get(), kept, 0), 0);
    EXPECT_STREQ(kept, "abc");
    EXPECT_EQ(gRec.calls,
              (std::vector<std::string>{"SNAPSHOT_ORG delete /dev/so", "FCACHE delete /dev/fc"}));
    EXPECT_EQ(readFile(VSPACE_LAYER_STATUS_FILE),
              "other=\"SPACE:/dev/md3,HA:/dev/ha,REFERENCE:/volume3\"\n");
    // The archive file follows the status file on deletion too.
    EXPECT_EQ(readFile(VSPACE_LAYER_ARCHIVE_FILE), readFile(VSPACE_LAYER_STATUS_FILE));

    char out[128] = {};
    // The space has no layers any more, which is a success, and the path is its own device.
    EXPECT_EQ(ZELKVirtualSpaceDeleteAll(space.get(), out, sizeof out), 0);
    EXPECT_STREQ(out, "/dev/md2");

    writeEntry("FCACHE:/dev/fc,");
    gRec.results["FCACHE delete"] = -1;
    EXPECT_EQ(ZELKVirtualSpaceDeleteAll(space.get(), out, sizeof out), -1);
    // After a failed delete the layer may still be there, so its record must not be dropped.
    EXPECT_NE(readFile(VSPACE_LAYER_STATUS_FILE), "");
}

} // namespace
