// The backup task sets of the three kinds: the lenient reader, the builders'
// defaults, the writers that keep what they do not write, and the host-MAC
// id the defaults come from.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "testing/support/compare/file_state.h"
#include "testing/support/compare/log_lines.h"
#include "testing/support/root/fixture.h"
#include "testing/support/root/net_link.h"
#include "ylib_cipher.h"
#include "ylib_error.h"
#include "zelk_backup.h"

namespace {

using namespace ylib_testing;
using Section = std::map<std::string, std::string>;

// What ZELKBkpCreateHostMac makes under addHost: the host name "box", an underscore and the twelve
// hex digits of the interface's address without separators. Defaults are checked against it: a
// network set's destination folder is this text as it stands, and a task id is this text with "_0"
// added.
const char *const kHostMac = "box_021A2B3C4D5E";


// The sections of a file as the writers lay them out: every line that is
// not empty is a header or "\t<key>=\"<value>\"".
std::map<std::string, Section> writtenSections(const std::string &path)
{
    std::map<std::string, Section> out;
    const std::string text = readFile(path);
    std::string current;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t nl = text.find('\n', at);
        // The last line may have no newline. Its end is then the end of the text, and the step to
        // nl + 1 goes past size(), which ends the loop.
        if (nl == std::string::npos)
            nl = text.size();
        const std::string line = text.substr(at, nl - at);
        at = nl + 1;
        if (line.empty())
            continue; // the section writer's spacing
        if (line[0] == '[') {
            // Cuts the first and the last character, so the header must end in its bracket with
            // nothing after it: "[daily]" has 7 characters, and 5 of them from index 1 give
            // "daily".
            current = line.substr(1, line.size() - 2);
            // Naming the entry creates it, so a section without keys still shows in size() and
            // count(). A header that comes twice falls into the same entry, and its keys are
            // merged.
            out[current];
            continue;
        }
        const std::size_t eq = line.find("=\"");
        if (line.size() < 4 || line[0] != '\t' || eq == std::string::npos || line.back() != '"') {
            // ADD_FAILURE does not end the function, so the rest of the file is still parsed and a
            // stray line is reported instead of being lost from the map.
            ADD_FAILURE() << "not a written key line: [" << line << "]";
            continue;
        }
        // For a tab followed by ssh="0" the line has 8 characters and eq is 4: the key is the 3
        // characters after the tab, the value starts at 6 and is 8 - 4 - 3 = 1 long. A repeated
        // key keeps its last value.
        out[current][line.substr(1, eq - 1)] = line.substr(eq + 2, line.size() - eq - 3);
    }
    return out;
}

std::string enciphered(const char *plain)
{
    char out[256];
    // A fatal ASSERT can stand only in a function that returns void, so a failure here is recorded
    // and the caller goes on.
    EXPECT_NE(YLIBCryptSzEncrypt(plain, out, sizeof out), nullptr);
    return out;
}


TEST(BackupHostMac, HostNameAndFirstInterface)
{
    addHost();
    char buf[ZELK_BKP_HOST_MAC_SIZE];
    ASSERT_EQ(ZELKBkpCreateHostMac(buf, sizeof buf), 0);
    EXPECT_STREQ(buf, kHostMac);
    char small[8];
    // Eight bytes hold seven characters and the terminator. The result is 0 all the same, so the
    // return value does not tell a caller that the id was cut.
    ASSERT_EQ(ZELKBkpCreateHostMac(small, sizeof small), 0);
    EXPECT_STREQ(small, "box_021") << "cut as snprintf cuts";

    ylib_testing::SyslogCapture log;
    // The interface from addHost is still there, so the empty name alone makes the id fail.
    ASSERT_EQ(sethostname("", 0), 0);
    EXPECT_EQ(ZELKBkpCreateHostMac(buf, sizeof buf), -1);
    EXPECT_TRUE(ylib_testing::logLineHas(log, {"ZELKLnxGetHostname() failed!!"}));
}

// A read of all sets makes the host id once for all of them; the next read
// makes it again, so a host renamed between two reads shows in the second.
TEST(BackupHostMac, EachReadOfAllSetsTakesTheIdOfItsTime)
{
    addHost();
    // The first two sets have no task_id and show the default. The third has its own, which must
    // come through both reads unchanged.
    writeFile(ZELK_LOCALBKP_CONF, "[a]\n[b]\n[c]\n\ttask_id=\"own\"\n");
    const auto taskIds = [] {
        void **raw = nullptr;
        std::vector<std::string> ids;
        const int n = ZELKBackupConfGetAll(&raw, ZELK_BKP_KIND_LOCAL);
        // Copied into a string here, because the record and its text are gone after
        // ZELKBackupConfFreeAll.
        for (int i = 0; i < n; ++i)
            ids.emplace_back(static_cast<ZELKLOCALBKPCONF *>(raw[i])->szTaskId);
        if (n > 0)
            ZELKBackupConfFreeAll(raw, n, ZELK_BKP_KIND_LOCAL);
        return ids;
    };
    const std::string boxId = std::string(kHostMac) + "_0";
    EXPECT_EQ(taskIds(), (std::vector<std::string>{boxId, boxId, "own"}));
    ASSERT_EQ(sethostname("crate", 5), 0);
    // substr(3) drops "box" and keeps "_021A2B3C4D5E_0", so the two expected ids differ in the
    // host part alone.
    const std::string crateId = "crate" + boxId.substr(3);
    EXPECT_EQ(taskIds(), (std::vector<std::string>{crateId, crateId, "own"}));
    // A builder on its own, outside a read, makes its own.
    ASSERT_EQ(sethostname("box", 3), 0);
    // An empty hash gives the builder no key, so the task id is the default. The hash is freed
    // before the record is read, so the record has to hold strings of its own.
    YLIBSZHASH *keys = YLIBCSzHashAlloc(8);
    ZELKLOCALBKPCONF *one = ZELKLocalBkpConfAlloc("alone", keys);
    YLIBCSzHashFree(keys);
    ASSERT_NE(one, nullptr);
    EXPECT_STREQ(one->szTaskId, boxId.c_str());
    ZELKLocalBkpConfFree(one);
}

TEST(BackupHostMac, NoInterfaceFailsTheBuilders)
{
    // Just the name is set and addHost is left out: the host part of the id can be made, and the
    // interface lookup is what fails.
    ASSERT_EQ(sethostname("box", 3), 0);
    ylib_testing::SyslogCapture log;
    char buf[ZELK_BKP_HOST_MAC_SIZE];
    EXPECT_EQ(ZELKBkpCreateHostMac(buf, sizeof buf), -1);
    EXPECT_TRUE(ylib_testing::logLineHas(log, {"ZELKNetGetCard1() failed!!"}));
    // The set brings its own task_id and the read still fails as a whole, because the host id is
    // made for the read and not on demand for a set that lacks one.
    writeFile(ZELK_LOCALBKP_CONF, "[set]\n\ttask_id=\"t\"\n");
    // A value that is neither NULL nor an array, so the check below shows that a failing read
    // stores NULL and does not leave the output untouched.
    void **sets = reinterpret_cast<void **>(1);
    EXPECT_EQ(ZELKBackupConfGetAll(&sets, ZELK_BKP_KIND_LOCAL), -1);
    EXPECT_EQ(sets, nullptr);
    EXPECT_TRUE(ylib_testing::logLineHas(log, {"ZELKBkpCreateHostMac() failed."}));
}

TEST(BackupSets, NetworkSetsAreReadLeniently)
{
    addHost();
    const std::string pass2 = enciphered("s3cr3t");
    // The lines cover what the reader forgives: a key before the first header, missing quotes,
    // blanks and a carriage return around a value, a line without an equals sign, one without a
    // key, and a blank after a header. The key under "[]" must reach neither the set before it nor
    // the one after it.
    writeFile(ZELK_NETBKP_CONF,
              "bkp_server=before-any-section\n"
              "[daily]\n"
              "\tbkp_server=\"nas2\"\n"
              "  bkp_ip = 10.0.0.2 \r\n"
              "no equals sign here\n"
              "=\"no key\"\n"
              "\n"
              "\tserver_pass2=\"" + pass2 + "\"\n"
              "\tcompression=\"1\"\n"
              "\tdata_compression=\"0\"\n"
              "\tdata_version=\"nxo_3_1\"\n"
              "\tbandwidthlimit=\"512\"\n"
              "\tlast_bkp_status=\"3\"\n"
              "\tlast_bkp_status=\"-1\"\n"
              "[]\n"
              "\tbkp_server=\"lost\"\n"
              "[weekly] \n"
              "\tdata_version=\"nxo_4_0\"\n"
              "\tbandwidthlimit=\"0\"\n"
              "\ttask_id=\"mine\"\n"
              "[empty limit]\n"
              "\tbandwidthlimit=\"\"\n");
    // This count takes in the "[]" header and gives 4, while the read of the sets below gives 3.
    // The two numbers must not be used for each other.
    EXPECT_EQ(ZELKBackupConfSectionCount(ZELK_NETBKP_CONF), 4);
    void **raw = nullptr;
    ASSERT_EQ(ZELKBackupConfGetAll(&raw, ZELK_BKP_KIND_NET), 3) << "\"[]\" is no set";
    // The element type follows from the kind, so the read, this cast and the free at the end have
    // to name the same one.
    auto **sets = reinterpret_cast<ZELKNETBKPCONF **>(raw);
    const ZELKNETBKPCONF &daily = *sets[0];
    EXPECT_STREQ(daily.szSetName, "daily");
    EXPECT_STREQ(daily.szServer, "nas2");
    EXPECT_STREQ(daily.szServerIp, "10.0.0.2");
    EXPECT_STREQ(daily.szPlainPass, "s3cr3t");
    EXPECT_STREQ(daily.szServerPass2, pass2.c_str());
    EXPECT_EQ(daily.compression, 1) << "from \"compression\" only";
    EXPECT_EQ(daily.dataVersion, 2);
    EXPECT_EQ(daily.bandwidthLimit, 512);
    // The flag is derived from the limit: 512 sets it, while "0" in weekly and the empty value in
    // the third set leave both the flag and the limit at 0.
    EXPECT_EQ(daily.blBandwidthLimit, 1);
    EXPECT_EQ(daily.lastBkpStatus, -1) << "a later line of a key wins";
    // Defaults of the keys not there.
    EXPECT_EQ(daily.ssh, 0);
    EXPECT_EQ(daily.metadataBkp, 1);
    EXPECT_EQ(daily.eaBkp, 1);
    EXPECT_EQ(daily.serverType, 1);
    EXPECT_EQ(daily.maxConfVersion, 1);
    EXPECT_STREQ(daily.szModule, "");
    EXPECT_STREQ(daily.szDestDir, kHostMac);
    EXPECT_STREQ(daily.szTaskId, (std::string(kHostMac) + "_0").c_str());

    const ZELKNETBKPCONF &weekly = *sets[1];
    EXPECT_STREQ(weekly.szSetName, "weekly");
    EXPECT_EQ(weekly.dataVersion, 1);
    EXPECT_EQ(weekly.blBandwidthLimit, 0);
    EXPECT_EQ(weekly.bandwidthLimit, 0);
    EXPECT_STREQ(weekly.szTaskId, "mine");
    EXPECT_STREQ(weekly.szPlainPass, "") << "no \"server_pass2\"";
    EXPECT_STREQ(weekly.szServer, "");
    EXPECT_EQ(sets[2]->blBandwidthLimit, 0);
    EXPECT_EQ(sets[2]->bandwidthLimit, 0);
    ZELKBackupConfFreeAll(raw, 3, ZELK_BKP_KIND_NET);
}

TEST(BackupSets, LocalAndS3SetsAndTheirDefaults)
{
    addHost();
    // Four sets for four outcomes: two known types, one known type in the wrong case, and no type
    // at all. The last two both end as ZELK_LOCALBKP_DEST_NONE.
    writeFile(ZELK_LOCALBKP_CONF, "[a]\n\tdest_type=\"usb\"\n\tdest_share=\"usbshare1\"\n"
                                  "[b]\n\tdest_type=\"esatabkp\"\n[c]\n\tdest_type=\"USB\"\n[d]\n");
    void **raw = nullptr;
    ASSERT_EQ(ZELKBackupConfGetAll(&raw, ZELK_BKP_KIND_LOCAL), 4);
    auto **local = reinterpret_cast<ZELKLOCALBKPCONF **>(raw);
    EXPECT_EQ(local[0]->destType, ZELK_LOCALBKP_DEST_USB);
    EXPECT_STREQ(local[0]->szDestShare, "usbshare1");
    EXPECT_EQ(local[1]->destType, ZELK_LOCALBKP_DEST_ESATABKP);
    EXPECT_EQ(local[2]->destType, ZELK_LOCALBKP_DEST_NONE) << "compared exactly";
    EXPECT_EQ(local[3]->destType, ZELK_LOCALBKP_DEST_NONE);
    EXPECT_STREQ(local[3]->szDestDir, "LocalBackup");
    EXPECT_STREQ(local[3]->szTaskId, (std::string(kHostMac) + "_0").c_str());
    EXPECT_EQ(local[3]->metadataBkp, 1);
    ZELKBackupConfFreeAll(raw, 4, ZELK_BKP_KIND_LOCAL);

    writeFile(ZELK_NETBKPS3_CONF, "[s3]\n\taccesskey=\"AKID\"\n\tsecretkey=\"c2VjcmV0\"\n\tRRS=\"1\"\n");
    ASSERT_EQ(ZELKBackupConfGetAll(&raw, ZELK_BKP_KIND_S3), 1);
    auto **s3 = reinterpret_cast<ZELKNETBKPS3CONF **>(raw);
    EXPECT_STREQ(s3[0]->szAccessKey, "AKID");
    EXPECT_STREQ(s3[0]->szSecretKey, "c2VjcmV0") << "passed through still enciphered";
    EXPECT_EQ(s3[0]->rrs, 1);
    EXPECT_EQ(s3[0]->lastBkpStatus, -1);
    EXPECT_STREQ(s3[0]->szDestDir, kHostMac);
    EXPECT_STREQ(s3[0]->szBucket, "");
    ZELKBackupConfFreeAll(raw, 1, ZELK_BKP_KIND_S3);

    // No file, no sets; an unknown kind and a NULL array are refused.
    raw = reinterpret_cast<void **>(1);
    unlink(ZELK_NETBKPS3_CONF);
    EXPECT_EQ(ZELKBackupConfGetAll(&raw, ZELK_BKP_KIND_S3), 0);
    EXPECT_EQ(raw, nullptr);
    EXPECT_EQ(ZELKBackupConfSectionCount(ZELK_NETBKPS3_CONF), 0);
    // Here the file exists but holds no named section. The answer must be the same as for an
    // absent file: 0 sets and a NULL array.
    writeFile(ZELK_NETBKPS3_CONF, "key=\"outside\"\n[]\n");
    EXPECT_EQ(ZELKBackupConfGetAll(&raw, ZELK_BKP_KIND_S3), 0);
    EXPECT_EQ(raw, nullptr);
    EXPECT_EQ(ZELKBackupConfGetAll(&raw, 3), -1);
    EXPECT_EQ(ZELKBackupConfGetAll(nullptr, ZELK_BKP_KIND_NET), -1);
    // Reads the code left by the call with the NULL array just above, so no library call may be
    // put in between.
    EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_BAD_PARAM);
    EXPECT_EQ(ZELKBackupConfSectionCount(nullptr), -1);
    // A path that is a folder is a failure, unlike an absent file, which counts as 0 sections.
    EXPECT_EQ(ZELKBackupConfSectionCount("/etc"), -1);
}

TEST(BackupSets, NetworkWriterKeepsWhatItDoesNotWrite)
{
    addHost();
    // The file starts with mode 0644, so the 0600 found after the write is the writer's doing.
    writeFile(ZELK_NETBKP_CONF, "[other]\n\tbkp_server=\"x\"\n"
                                "[daily]\n\tcompression=\"1\"\n\tmetadatabkp=\"0\"\n"
                                "\ttask_id=\"t1\"\n\tvendor_key=\"kept\"\n\tdata_version=\"nxo_3_1\"\n",
              0644);
    void **raw = nullptr;
    ASSERT_EQ(ZELKBackupConfGetAll(&raw, ZELK_BKP_KIND_NET), 2);
    // The sets come in the order of the file, so index 1 is [daily].
    ZELKNETBKPCONF *daily = reinterpret_cast<ZELKNETBKPCONF **>(raw)[1];
    daily->compression = 0;
    daily->lastBkpStatus = -1;
    daily->blBandwidthLimit = 1;
    daily->bandwidthLimit = 512;
    daily->maxConfVersion = 12;
    ASSERT_EQ(ZELKNetBkpConfSetOne("daily", daily), 0);
    EXPECT_EQ(targetModeOf(ZELK_NETBKP_CONF), 0600u) << "the file holds secrets";
    std::map<std::string, Section> file = writtenSections(ZELK_NETBKP_CONF);
    ASSERT_EQ(file.size(), 2u);
    const Section &s = file["daily"];
    // The reader fills the field from "compression" but the writer stores it under
    // "data_compression". The 0 set above therefore shows in the next line, while this key keeps
    // its 1.
    EXPECT_EQ(s.at("compression"), "1") << "the old key stays as it was";
    EXPECT_EQ(s.at("data_compression"), "0");
    EXPECT_EQ(s.at("metadatabkp"), "0");
    EXPECT_EQ(s.at("task_id"), "t1");
    EXPECT_EQ(s.at("vendor_key"), "kept");
    EXPECT_EQ(s.at("data_version"), "nxo_3_1");
    EXPECT_EQ(s.at("last_bkp_status"), "-1");
    EXPECT_EQ(s.at("bandwidthlimit"), "512");
    EXPECT_EQ(s.at("maxConfVersion"), "12");
    EXPECT_EQ(s.count("dest_directory"), 0u);
    EXPECT_EQ(file["other"], (Section{{"bkp_server", "x"}}));

    // Renamed on the way; a data version of neither kind leaves the key.
    std::free(daily->szSetName);
    // The record owns its strings and ZELKBackupConfFreeAll releases them later, so the old name
    // is freed and the new one is a heap copy. A literal here would break that release.
    daily->szSetName = ::strdup("nightly");
    daily->dataVersion = 7;
    daily->blBandwidthLimit = 0;
    // The first argument is the section's name in the file, the record holds the name it is to
    // have. When the two differ the section is renamed.
    ASSERT_EQ(ZELKNetBkpConfSetOne("daily", daily), 0);
    file = writtenSections(ZELK_NETBKP_CONF);
    EXPECT_EQ(file.count("daily"), 0u);
    EXPECT_EQ(file["nightly"].at("data_version"), "nxo_3_1");
    // bandwidthLimit is still 512 in the record. The cleared flag decides, and "0" is written.
    EXPECT_EQ(file["nightly"].at("bandwidthlimit"), "0");

    // Read back, the record is what was written.
    void **again = nullptr;
    ASSERT_EQ(ZELKBackupConfGetAll(&again, ZELK_BKP_KIND_NET), 2);
    // Still index 1: the rename leaves the section in its place after [other].
    const ZELKNETBKPCONF &back = *reinterpret_cast<ZELKNETBKPCONF **>(again)[1];
    EXPECT_EQ(back.lastBkpStatus, -1);
    EXPECT_EQ(back.maxConfVersion, 12);
    EXPECT_EQ(back.compression, 1) << "the reader takes \"compression\" only";
    EXPECT_EQ(back.dataVersion, 2);
    ZELKBackupConfFreeAll(again, 2, ZELK_BKP_KIND_NET);

    // An old name not in the file adds the set; a new set whose name is
    // taken, or a value with a line break, changes nothing.
    std::free(daily->szSetName);
    daily->szSetName = ::strdup("added");
    ASSERT_EQ(ZELKNetBkpConfSetOne("missing", daily), 0);
    EXPECT_EQ(writtenSections(ZELK_NETBKP_CONF).count("added"), 1u);
    // The text after the last write that succeeds. The two refused writes that follow must leave
    // it as it is, byte for byte.
    const std::string before = readFile(ZELK_NETBKP_CONF);
    // Without an old name the record is a new set, and its name "added" was taken by the write
    // above.
    EXPECT_EQ(ZELKNetBkpConfSetOne(nullptr, daily), -1);
    std::free(daily->szFolders);
    // Stored as it stands, the part after the line break would become a section header of its own,
    // so the whole write has to be refused.
    daily->szFolders = ::strdup("/a\n[evil]");
    EXPECT_EQ(ZELKNetBkpConfSetOne("added", daily), -1);
    EXPECT_EQ(readFile(ZELK_NETBKP_CONF), before);
    EXPECT_EQ(ZELKNetBkpConfSetOne("added", nullptr), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_BAD_PARAM);
    // The count belongs to the array and not to the file: raw was read when there were 2 sets, and
    // the file has 3 by now.
    ZELKBackupConfFreeAll(raw, 2, ZELK_BKP_KIND_NET);
}

TEST(BackupSets, LocalAndS3WritersMakePrivateFiles)
{
    addHost();
    // With no mask, group and other bits would stay on a file created in the ordinary way, so the
    // 0600 checked below comes from the writer.
    umask(0);
    // The braces zero every field, so strings that are not set are NULL. The writer stores them as
    // empty values, as "last_bkp_time" shows. The set strings are local arrays, so this record
    // must not go to a free function.
    ZELKNETBKPS3CONF s3{};
    char name[] = "cloud", access[] = "AKID", secret[] = "c2VjcmV0", bucket[] = "b1";
    s3.szSetName = name;
    s3.szAccessKey = access;
    s3.szSecretKey = secret;
    s3.szBucket = bucket;
    s3.lastBkpStatus = -1;
    s3.rrs = 1;
    s3.maxConfVersion = 1;
    ASSERT_EQ(ZELKNetBkpS3ConfSetOne(nullptr, &s3), 0);
    EXPECT_EQ(targetModeOf(ZELK_NETBKPS3_CONF), 0600u);
    EXPECT_EQ(writtenSections(ZELK_NETBKPS3_CONF)["cloud"],
              (Section{{"accesskey", "AKID"}, {"secretkey", "c2VjcmV0"}, {"bucket_name", "b1"},
                       {"last_bkp_time", ""}, {"bkp_folders", ""}, {"bkp_apps", ""},
                       {"last_bkp_status", "-1"}, {"ssh", "0"}, {"incrbkp", "0"}, {"RRS", "1"},
                       {"maxConfVersion", "1"}}));

    ZELKLOCALBKPCONF local{};
    char lname[] = "usb copy", share[] = "usbshare1";
    local.szSetName = lname;
    local.szDestShare = share;
    local.destType = ZELK_LOCALBKP_DEST_ESATA;
    local.maxConfVersion = 3;
    // An empty old name does what NULL does above: the set is new and gets added.
    ASSERT_EQ(ZELKLocalBkpConfSetOne("", &local), 0);
    EXPECT_EQ(targetModeOf(ZELK_LOCALBKP_CONF), 0600u);
    EXPECT_EQ(writtenSections(ZELK_LOCALBKP_CONF)["usb copy"],
              (Section{{"dest_type", "esata"}, {"dest_share", "usbshare1"}, {"bkp_folders", ""},
                       {"bkp_apps", ""}, {"last_bkp_time", ""}, {"last_bkp_result", ""},
                       {"dest_id", ""}, {"incrbkp", "0"}, {"maxConfVersion", "3"}}));
    // A type outside the known ones does not make the write fail. Read back, the set has
    // ZELK_LOCALBKP_DEST_NONE and its other values are kept.
    local.destType = 9;
    ASSERT_EQ(ZELKLocalBkpConfSetOne("usb copy", &local), 0);
    void **raw = nullptr;
    ASSERT_EQ(ZELKBackupConfGetAll(&raw, ZELK_BKP_KIND_LOCAL), 1);
    EXPECT_EQ(reinterpret_cast<ZELKLOCALBKPCONF **>(raw)[0]->destType, ZELK_LOCALBKP_DEST_NONE);
    EXPECT_EQ(reinterpret_cast<ZELKLOCALBKPCONF **>(raw)[0]->maxConfVersion, 3);
    ZELKBackupConfFreeAll(raw, 1, ZELK_BKP_KIND_LOCAL);
}

// The sets of a kind's file changed as the upgrade steps change them, and
// written back either one by one through the kind's writer or all at once:
// the file and the count of sets not written are what each returns.
struct WrittenBack {
    std::string file;
    // Counted here from the single writers' results, or taken as it is from what
    // ZELKBackupConfSetAll returns.
    int failed = 0;
};

// Lays the file out, reads its sets, changes one string in each and writes them back. Both ways
// start from the same text and make the same changes, so their results can be compared directly.
// kind and path must belong together, since the library is told the kind alone.
WrittenBack writeBack(int kind, const std::string &path, const std::string &text, bool allAtOnce,
                      bool breakSecond)
{
    writeFile(path, text, 0644);
    void **raw = nullptr;
    const int n = ZELKBackupConfGetAll(&raw, kind);
    EXPECT_GE(n, 0);
    WrittenBack out;
    for (int i = 0; i < n; ++i) {
        const std::string mark = "changed" + std::to_string(i);
        // Picks one string field of each record type. The result is the field's address, so the
        // free and the new copy below act on the record itself.
        char **field = kind == ZELK_BKP_KIND_NET
                           ? &static_cast<ZELKNETBKPCONF *>(raw[i])->szServerPass2
                       : kind == ZELK_BKP_KIND_S3
                           ? &static_cast<ZELKNETBKPS3CONF *>(raw[i])->szSecretKey
                           : &static_cast<ZELKLOCALBKPCONF *>(raw[i])->szDestShare;
        std::free(*field);
        // A value with a line break is one that no writer takes.
        *field = ::strdup(breakSecond && i == 1 ? "a\n[evil]" : mark.c_str());
        // For the single call the loop just prepares the records; the write follows once all of
        // them are changed.
        if (allAtOnce)
            continue;
        // The old name is the record's own, so nothing is renamed and the section is updated where
        // it stands.
        const int rc = kind == ZELK_BKP_KIND_NET
                           ? ZELKNetBkpConfSetOne(static_cast<ZELKNETBKPCONF *>(raw[i])->szSetName,
                                                  static_cast<ZELKNETBKPCONF *>(raw[i]))
                       : kind == ZELK_BKP_KIND_S3
                           ? ZELKNetBkpS3ConfSetOne(
                                 static_cast<ZELKNETBKPS3CONF *>(raw[i])->szSetName,
                                 static_cast<ZELKNETBKPS3CONF *>(raw[i]))
                           : ZELKLocalBkpConfSetOne(
                                 static_cast<ZELKLOCALBKPCONF *>(raw[i])->szSetName,
                                 static_cast<ZELKLOCALBKPCONF *>(raw[i]));
        // A refused set is counted and the loop goes on, so the sets after it are still written.
        out.failed += rc != 0;
    }
    if (allAtOnce)
        out.failed = ZELKBackupConfSetAll(raw, n, kind);
    out.file = readFile(path);
    EXPECT_EQ(targetModeOf(path), 0600u);
    ZELKBackupConfFreeAll(raw, n, kind);
    return out;
}

TEST(BackupSets, AllSetsWrittenAtOnceLeaveWhatOneByOneLeaves)
{
    addHost();
    // Holds what a rewrite could lose: comments, one of them with an equals sign like a key line,
    // a blank line, blanks after a header and a key that the record does not carry.
    const std::string sets = "# task sets\n"
                             "[daily]\n\tbkp_server=\"nas1\"\n\tvendor_key=\"kept\"\n"
                             "#note=kept as it stands\n\n"
                             "[weekly]  \n\tbkp_ip=\"10.0.0.2\"\n\tserver_pass2=\"old\"\n"
                             "[monthly]\n\ttask_id=\"t3\"\n";
    struct Row {
        const char *what;
        int kind;
        std::string text;
        bool breakSecond;
        int failed;
    };
    // The count of failures holds for both ways of writing. A value with a line break costs one
    // set, and so does the text with a section without keys, while a repeated header costs none.
    const Row rows[] = {
        {"sets with comments and blanks", ZELK_BKP_KIND_NET, sets, false, 0},
        {"one set no writer takes", ZELK_BKP_KIND_NET, sets, true, 1},
        {"a section without keys", ZELK_BKP_KIND_NET, sets + "[empty]\n[last]\n\tssh=\"1\"\n",
         false, 1},
        {"a repeated header", ZELK_BKP_KIND_NET, sets + "[daily]\n\tbkp_ip=\"10.0.0.9\"\n", false,
         0},
        {"S3 sets", ZELK_BKP_KIND_S3, "[cloud]\n\tbucket_name=\"b\"\n[cold]\n\tRRS=\"1\"\n", false,
         0},
        {"local sets", ZELK_BKP_KIND_LOCAL, "[usb]\n\tdest_type=\"usb\"\n[sata]\n\tincrbkp=\"1\"\n",
         false, 0},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        const std::string path = r.kind == ZELK_BKP_KIND_NET  ? ZELK_NETBKP_CONF
                                 : r.kind == ZELK_BKP_KIND_S3 ? ZELK_NETBKPS3_CONF
                                                              : ZELK_LOCALBKP_CONF;
        // Each call of writeBack lays the file out anew, so the second run does not start from the
        // changes of the first.
        const WrittenBack one = writeBack(r.kind, path, r.text, false, r.breakSecond);
        const WrittenBack all = writeBack(r.kind, path, r.text, true, r.breakSecond);
        EXPECT_EQ(one.failed, r.failed);
        EXPECT_EQ(all.failed, one.failed);
        EXPECT_EQ(all.file, one.file);
        // Two files that were both left unchanged would be equal too; this shows that the new
        // values arrived.
        EXPECT_NE(all.file.find("changed"), std::string::npos);
    }
    // NULL entries are passed over and are no failures. A NULL array is accepted with a count of 0
    // and refused with a count of 2.
    void *none[2] = {nullptr, nullptr};
    EXPECT_EQ(ZELKBackupConfSetAll(none, 2, ZELK_BKP_KIND_NET), 0);
    EXPECT_EQ(ZELKBackupConfSetAll(nullptr, 0, ZELK_BKP_KIND_NET), 0);
    EXPECT_EQ(ZELKBackupConfSetAll(nullptr, 2, ZELK_BKP_KIND_NET), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_BAD_PARAM);
    EXPECT_EQ(ZELKBackupConfSetAll(none, 2, 7), -1);
}

TEST(BackupSets, PasswordsAndDataVersions)
{
    struct Row {
        const char *stored;
        std::string plain;
    };
    const std::string b64 = enciphered("pa ss:word");
    // A row holds just the pointer to its stored text, so b64 has to outlive the loop. An empty
    // stored password gives an empty string, not NULL.
    for (const Row &r : {Row{b64.c_str(), "pa ss:word"}, Row{"", ""}}) {
        char *plain = ZELKNetBkpPassDecode(r.stored);
        ASSERT_NE(plain, nullptr);
        EXPECT_EQ(std::string(plain), r.plain);
        std::free(plain);
    }
    // Text that is not Base64 is deciphered as it stands: the cipher
    // applied twice gives the text back.
    char once[16] = {};
    ASSERT_EQ(ZELKStrCrypt("plain!", once, sizeof once), 0);
    // Enciphered text may contain a zero byte, which would end the string early. The decoding is
    // tried when all 6 characters of "plain!" are there.
    if (std::strlen(once) == 6) {
        char *plain = ZELKNetBkpPassDecode(once);
        ASSERT_NE(plain, nullptr);
        EXPECT_STREQ(plain, "plain!");
        std::free(plain);
    }
    EXPECT_EQ(ZELKNetBkpPassDecode(nullptr), nullptr);
    // The exact text counts, not an order of versions: "nxo_4_0" gives 1 just like "nxo_3_0" and
    // NULL.
    EXPECT_EQ(ZELKNetBkpDataVersionGet("nxo_3_1"), 2);
    EXPECT_EQ(ZELKNetBkpDataVersionGet("nxo_3_0"), 1);
    EXPECT_EQ(ZELKNetBkpDataVersionGet("nxo_4_0"), 1);
    EXPECT_EQ(ZELKNetBkpDataVersionGet(nullptr), 1);
}

TEST(BackupSets, FreesAndTheLogger)
{
    ylib_testing::SyslogCapture log;
    // A NULL array must be left alone even though the count says 3.
    ZELKBackupConfFreeAll(nullptr, 3, ZELK_BKP_KIND_NET);
    void *one[1] = {nullptr};
    ZELKBackupConfFreeAll(one, 1, 7);
    EXPECT_TRUE(ylib_testing::logLineHas(log, {"bad backup type [7]"}));
    ZELKNetBkpS3ConfFree(nullptr);
    EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_BAD_PARAM);
    // This call must leave no line and the next one must. Each text carries a mark of its own, so
    // the loop below can look for the first one in everything captured.
    ZELKBackupLog(2, ZELK_BKP_LOG_NET, "backup-log-dropped %d", 1);
    ZELKBackupLog(0, 9, "backup-log-kept %s", "general");
    EXPECT_TRUE(ylib_testing::logLineHas(log, {"backup-log-kept general"}));
    for (const std::string &line : log.lines())
        EXPECT_EQ(line.find("backup-log-dropped"), std::string::npos);
    EXPECT_EQ(ZELKNetBkpConfAlloc("", nullptr), nullptr);
    EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_BAD_PARAM);
}

} // namespace
