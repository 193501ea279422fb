// Whole configuration upgrades of an old firmware's tree through the real
// updater, event by event, compared with the tree the steps must leave.
#include <gtest/gtest.h>

#include <string>
#include <unistd.h>
#include <vector>

#include "testing/support/fixture.h"
#include "testing/support/old_tree.h"

namespace {

using namespace ylib_testing;

const std::string kData = YLIB_TEST_DATA_DIR;
const std::string kTree = kData + "/old_tree";
// Folders that only the tree fills: anything else found there is a fault
// (a temporary file left behind, a file written where it should not be).
const std::vector<std::string> kOwned = {"/usr/zelk", "/etc.defaults", "/etc/sysconfig",
                                         "/var/packages", "/usr/local/etc/rc.d"};

std::string Joined(const std::vector<std::string> &lines)
{
    std::string s;
    for (const auto &l : lines) s += l + "\n";
    return s;
}

TEST(OldTree, Dump)
{
    old_tree::load(kTree, 500);
    SyslogCapture log;
    for (int round = 0; round < 2; ++round) {
    const auto statuses = old_tree::upgrade(YLIB_BUILD_DIR "/updater");
    for (int s : statuses) printf("status %d\n", s);
    if (round == 0) run({"sh", "-c", "mkdir -p /tmp/r1 && cd / && tar cf /tmp/r1/t.tar etc/passwd etc/shadow etc/group etc/group_desc etc/zelkuser.conf etc/zelkappprivilege.conf etc/zelkinfo.conf usr/zelk etc/sysconfig && cd /tmp/r1 && tar xf t.tar"});
    }
    usleep(300000);
    for (const auto &l : log.lines()) printf("LOG %s\n", l.c_str());
    printf("ROUNDDIFF %s\n", run({"sh", "-c", "cd / && for f in etc/passwd etc/shadow etc/group etc/group_desc etc/zelkuser.conf etc/zelkappprivilege.conf etc/zelkinfo.conf usr/zelk/etc/smb.conf usr/zelk/etc/private/smbpasswd; do diff -u /tmp/r1/$f /$f; done"}).out.c_str());
    const auto diffs = old_tree::differences(kTree, kTree + "/none", kOwned);
    printf("%s", Joined(diffs).c_str());
    const auto r = run({"sh", "-c", "cd / && tar cf /tmp/t.tar etc/passwd etc/shadow etc/group etc/group_desc etc/zelkuser.conf etc/zelkappprivilege.conf etc/zelkinfo.conf etc/mail usr/zelk etc.defaults etc/sysconfig var/spool/zelkeaupgrade.init var/log/zelksys.log; base64 -w0 /tmp/t.tar"});
    printf("ERR %s\nTAR\n%s\nENDTAR\n", r.err.c_str(), r.out.c_str());
}

}  // namespace
