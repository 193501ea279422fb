// The migration of the old one-file iSCSI configuration into targets,
// LUNs, mappings and access lists.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <unistd.h>
#include <vector>

#include "testing/support/root/fixture.h"
#include "updt_steps.h"
#include "ylib_file.h"
#include "ylib_info.h"
#include "ylib_list.h"
#include "zelk_iscsi.h"

namespace {

using namespace ylib_testing;

// Writes an old configuration file by hand, runs UpdateMigrateISCSIConf on it and compares what
// the migration stored with expected text. Section builds the input and Fresh puts it in place
// after clearing the results of earlier runs, so it has to come before anything a test plants.
// Conf then loads the new configuration and turns its lists into lines of text, while AclSections
// reads the access lists straight from their file. The tests share fixed paths under /etc, and a
// Conf shows the state at the moment it was constructed, so it is created after the run it checks.
const char *kOld = "/etc/iscsitrg.conf";

// Starts from a complete set of keys, then applies extra, then drop, so a key named in both ends
// up absent. The defaults follow from name and tid: Section("b", 2, "/dev/sdb") gives user "ub",
// password "pbsecret" and lun 1. The map writes the keys in alphabetical order, not in the order
// listed here.
std::string Section(const std::string &name, int tid, const std::string &root,
                    const std::map<std::string, std::string> &extra = {},
                    const std::string &drop = "")
{
    std::map<std::string, std::string> keys = {
        {"tid", std::to_string(tid)},
        {"name", "iqn.2008-01.old:" + name},
        {"enabled", "YES"},
        {"rootpath", root},
        {"bytes", "10737418240"},
        {"authen", "yes"},
        {"username", "u" + name},
        {"password", "p" + name + "secret"},
        {"mutual", "no"},
        {"mutual_username", "mu"},
        {"mutual_password", "mp"},
        {"hdr_chksum", "yes"},
        {"data_chksum", "no"},
        {"send_seg_bytes", "262144"},
        {"recv_seg_bytes", "131072"},
        {"lun", std::to_string(tid - 1)},
    };
    for (const auto &[k, v] : extra) keys[k] = v;
    if (!drop.empty()) keys.erase(drop);
    std::string s = "[" + name + "]\n";
    for (const auto &[k, v] : keys) s += k + "=" + v + "\n";
    return s;
}

// Owns the loaded lists and frees them on destruction, so pointers returned by all() are valid
// only while this object lives.
struct Conf {
    ISCSI_CONF c{};
    Conf()
    {
        ISCSI_CONF_FILTER f{};
        f.flags = ZELK_ISCSI_LOAD_ALL;
        // ADD_FAILURE because a constructor can't use the ASSERT macros, which return from the
        // function.
        if (ZELKIscsiConfGet(&f, &c) != 0) ADD_FAILURE() << "configuration not readable";
    }
    ~Conf() { ZELKIscsiConfFree(&c); }
    // Walks a circular list whose links sit inside the entries, stepping back from each link to
    // the start of its T by the offset of the member link. The head is no entry itself. It is
    // taken by reference because the walk ends on its address; a copy would never be met.
    template <class T> std::vector<const T *> all(ISCSI_LIST_LINK &head) const
    {
        std::vector<const T *> out;
        for (ISCSI_LIST_LINK *l = head.next; l != &head; l = l->next)
            out.push_back(reinterpret_cast<const T *>(reinterpret_cast<const char *>(l) -
                                                      offsetof(T, link)));
        return out;
    }
    // "name tid iqn" of every target, "lid kind path" of LUNs, "tid lid lun".
    std::string targets()
    {
        std::string s;
        for (const ISCSI_TARGET *t : all<ISCSI_TARGET>(c.targetList))
            s += std::string(t->szName) + " " + std::to_string(t->tid) + " " + t->szIqn + "\n";
        return s;
    }
    std::string luns()
    {
        std::string s;
        for (const ISCSI_LUN *l : all<ISCSI_LUN>(c.lunList))
            s += std::to_string(l->lid) + " " + std::to_string(l->kind) + " " + l->szRootPath + "\n";
        return s;
    }
    std::string mappings()
    {
        std::string s;
        for (const ISCSI_MAPPING *m : all<ISCSI_MAPPING>(c.mappingList))
            s += std::to_string(m->tid) + " " + std::to_string(m->lid) + " " +
                 std::to_string(m->lun) + "\n";
        return s;
    }
};

// Gives the section names in the order the library lists them, one per line, or an empty string
// when there are none. The list goes in by address, so the pointer used and freed afterwards is
// the one the call left.
std::string AclSections()
{
    PYLIBSZLIST list = YLIBCSzListAlloc(1024);
    std::string s;
    if (YLIBCFileEnumSection(ZELK_ISCSI_ACL_CONF, &list) > 0)
        for (int i = 0; i < list->nItem; ++i) s += std::string(YLIBCSzListGet(list, i)) + "\n";
    YLIBCSzListFree(list);
    return s;
}

// The line AclSections yields for one target's access list, newline included, so that expectations
// can be joined as Acl(1) + Acl(2).
std::string Acl(int tid)
{
    return "iSCSI_ACL_T" + std::to_string(tid) + "_" ZELK_ISCSI_DEFAULT_IQN_PREFIX
           ZELK_ISCSI_DEFAULT_ACL_SUFFIX "\n";
}

void Fresh(const std::string &old)
{
    // The backup goes too, otherwise one left by an earlier run would satisfy a check that this
    // run renamed the old file. Files that don't exist are no error here.
    for (const char *f : {ZELK_ISCSI_TARGET_CONF, ZELK_ISCSI_LUN_CONF, ZELK_ISCSI_MAPPING_CONF,
                          ZELK_ISCSI_ACL_CONF, "/etc/iscsitrg.conf.bak"})
        unlink(f);
    makeDir("/usr/zelk/etc");
    writeFile(YLIB_INFO_CONF, "max_iscsitrgs=\"10\"\n");
    writeFile(kOld, old, 0600);
}

TEST(IscsiMigration, SectionsBecomeTargetsWithLunsMappingsAndAccess)
{
    Fresh(Section("a", 1, "/volume1/iscsi/a.img") + Section("b", 2, "/dev/sdb"));
    EXPECT_EQ(UpdateMigrateISCSIConf(), 0);
    Conf conf;
    EXPECT_EQ(conf.targets(), "Target-1 1 iqn.2008-01.old:a\nTarget-2 2 iqn.2008-01.old:b\n");
    EXPECT_EQ(conf.luns(), "1 1 /volume1/iscsi/a.img\n2 2 /dev/sdb\n");
    // The lun is the old file's own number, tid - 1 by default, so target 2 maps LUN entry 2 as
    // number 1.
    EXPECT_EQ(conf.mappings(), "1 1 0\n2 2 1\n");
    EXPECT_EQ(AclSections(), Acl(1) + Acl(2));
    const ISCSI_TARGET *t = conf.all<ISCSI_TARGET>(conf.c.targetList)[0];
    EXPECT_EQ(t->auth, ZELK_ISCSI_AUTH_CHAP);
    EXPECT_STREQ(t->szPassword, "pasecret");
    EXPECT_EQ(t->isEnabled, 1);
    EXPECT_EQ(t->hdrChksum, 1);
    EXPECT_EQ(t->dataChksum, 0);
    // The old section has no key for this; the migration supplies the value.
    EXPECT_EQ(t->maxSessions, 1);
    EXPECT_EQ(t->recvSegBytes, 131072);
    EXPECT_NE(access(kOld, F_OK), 0);
    EXPECT_EQ(access("/etc/iscsitrg.conf.bak", F_OK), 0);
    // Without the old file there is nothing to do, and the step says -1.
    EXPECT_EQ(UpdateMigrateISCSIConf(), -1);
}

TEST(IscsiMigration, TakenNamesSkippedSectionsAndRollBack)
{
    struct Case {
        const char *name;
        std::string old;
        bool takeTarget1;
        std::string targets, luns, acl;
        bool renamed;
    };
    // New names take the lowest free Target number whatever the tid: with Target-1 held by tid 9,
    // tid 1 becomes Target-2. A section lacking a key, with an unknown path or with tid 300 is
    // skipped and the old file is still renamed, while an empty rootpath is accepted as kind 2. A
    // mapping that fails, here for lun 300, also takes back its section's target, LUN and access
    // list, and the old file stays.
    const Case cases[] = {
        {"Target-1 taken", Section("a", 1, "/dev/sda") + Section("b", 2, "/dev/sdb"), true,
         "Target-1 9 iqn.other\nTarget-2 1 iqn.2008-01.old:a\nTarget-3 2 iqn.2008-01.old:b\n",
         "1 2 /dev/sda\n2 2 /dev/sdb\n", Acl(1) + Acl(2), true},
        {"no mutual_password", Section("a", 1, "/dev/sda", {}, "mutual_password") +
             Section("b", 2, "/dev/sdb"), false,
         "Target-1 2 iqn.2008-01.old:b\n", "2 2 /dev/sdb\n", Acl(2), true},
        {"unknown device type and a bad tid",
         Section("a", 1, "/mnt/x") + Section("b", 300, "/dev/sdb") + Section("c", 3, ""), false,
         "Target-1 3 iqn.2008-01.old:c\n", "3 2 \n", Acl(3), true},
        {"a failed mapping is rolled back",
         Section("a", 1, "/dev/sda", {{"lun", "300"}}) + Section("b", 2, "/dev/sdb"), false,
         // The rolled-back section's name is free again for the next one.
         "Target-1 2 iqn.2008-01.old:b\n", "2 2 /dev/sdb\n", Acl(2), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Fresh(c.old);
        // Planted after Fresh, which deletes the target file.
        if (c.takeTarget1) {
            ISCSI_TARGET t{};
            t.tid = 9;
            snprintf(t.szName, sizeof t.szName, "Target-1");
            snprintf(t.szIqn, sizeof t.szIqn, "iqn.other");
            ASSERT_EQ(ZELKIscsiConfTargetAdd(&t), 0);
        }
        // Zero even for the row with the rolled-back section; there, the old file left in place is
        // what tells the difference.
        EXPECT_EQ(UpdateMigrateISCSIConf(), 0);
        Conf conf;
        EXPECT_EQ(conf.targets(), c.targets);
        EXPECT_EQ(conf.luns(), c.luns);
        EXPECT_EQ(AclSections(), c.acl);
        EXPECT_EQ(access(kOld, F_OK) != 0, c.renamed);
    }
    // Too few target names for the sections: the whole step fails.
    Fresh(Section("a", 1, "/dev/sda"));
    // Replaces the limit of 10 that Fresh wrote. With one name allowed and Target-1 taken below,
    // section a can't get any.
    writeFile(YLIB_INFO_CONF, "max_iscsitrgs=\"1\"\n");
    ISCSI_TARGET t{};
    t.tid = 9;
    snprintf(t.szName, sizeof t.szName, "Target-1");
    ASSERT_EQ(ZELKIscsiConfTargetAdd(&t), 0);
    EXPECT_EQ(UpdateMigrateISCSIConf(), -1);
    EXPECT_EQ(access(kOld, F_OK), 0);
}

// A run stopped after the first section was converted whole and inside the
// second (its target written, nothing else) leaves the old file beside the
// new ones; the next run converts only what is missing and renames it.
TEST(IscsiMigration, AHalfConvertedFileIsFinishedNextRun)
{
    const std::string old = Section("a", 1, "/dev/sda") + Section("b", 2, "/dev/sdb") +
                            Section("c", 3, "/dev/sdc");
    Fresh(old);
    EXPECT_EQ(UpdateMigrateISCSIConf(), 0);
    Conf whole;
    // Kept as strings to serve as the reference: the result of one uninterrupted run over the
    // three sections.
    const std::string targets = whole.targets(), luns = whole.luns(), maps = whole.mappings();
    const std::string acl = AclSections();

    Fresh(Section("a", 1, "/dev/sda"));
    EXPECT_EQ(UpdateMigrateISCSIConf(), 0);
    // Puts the three-section file back, since the run over section a alone renamed its input.
    writeFile(kOld, old, 0600);
    ISCSI_TARGET half{};
    // Section b's target as a full run would write it, same tid, name and iqn, but with no LUN,
    // mapping or access list.
    half.tid = 2;
    snprintf(half.szName, sizeof half.szName, "Target-2");
    snprintf(half.szIqn, sizeof half.szIqn, "iqn.2008-01.old:b");
    ASSERT_EQ(ZELKIscsiConfTargetAdd(&half), 0);

    EXPECT_EQ(UpdateMigrateISCSIConf(), 0);
    Conf after;
    // Equal text means a and b were not added a second time and the order matches the
    // uninterrupted run.
    EXPECT_EQ(after.targets(), targets);
    EXPECT_EQ(after.luns(), luns);
    EXPECT_EQ(after.mappings(), maps);
    EXPECT_EQ(AclSections(), acl);
    EXPECT_NE(access(kOld, F_OK), 0);
}

}  // namespace
