/*
 * Writes the accounts, group tables, Samba configuration and share settings of a test appliance,
 * and reads shares, files and keys back in forms that are easy to compare. DocsAppliance joins
 * these steps in a fixed order: old state goes first, then accounts and configuration are written,
 * and the share is loaded last. getShare and setShare wrap the C calls of the share library, with
 * Share owning what was read.
 */
#include "testing/support/shares.h"

#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

#include "accounts/internal/group_db_internal.h"
#include "shares/internal/pending_change.h"
#include "testing/preload/devices_control.h"
#include "testing/support/accounts.h"
#include "testing/support/fixture.h"
#include "testing/support/layer_libs.h"
#include "testing/support/standin.h"
#include "ylib_file.h"
#include "ylib_info.h"
#include "zelk_group.h"
#include "zelk_nfs.h"

namespace ylib_testing::shares {

namespace {

// The group tables as a finished build leaves them: filled under a
// temporary base, then renamed to the live names.
void buildGroupTables(const Groups &groups)
{
    const std::string base = std::string(ZELK_GROUPDB_TMP_BASE) + ".fixture";
    PZELKGROUPDB db = nullptr;
    if (GROUPIDBTablesOpen(&db, base.c_str()) < 0)
        throw FixtureError("cannot make group tables at " + base);
    uint32_t next = 65536;
    for (const auto &[name, members] : groups) {
        std::vector<const char *> argv;
        for (const auto &m : members)
            argv.push_back(m.c_str());
        // A null pointer ends the list, as the call takes no count. The other pointers refer to
        // strings in groups, which outlives them.
        argv.push_back(nullptr);
        PZELKGROUP g = nullptr;
        // This numbering must match the one in writeShareAccounts. Both loops walk the same sorted
        // map, and "users" uses up no number: admins, users, web get 65536, 100 and 65537.
        const uint32_t gid = name == "users" ? 100 : next++;
        if (ZELKGroupAlloc2(&g, name.c_str(), gid, argv.data()) != 0 ||
            ZELKGroupDBSet(db, nullptr, 0, g) != 0) {
            // Both are raw pointers without an owner object, so they are released by hand before
            // the throw.
            ZELKGroupFree(g);
            ZELKGroupDBClose(db);
            throw FixtureError("cannot store group " + name);
        }
        ZELKGroupFree(g);
    }
    // The tables are closed before they are renamed, and a failed close stops here, so the live
    // names are not given to tables that were not written out.
    if (ZELKGroupDBClose(db) != 0)
        throw FixtureError("cannot write the group tables");
    for (const auto &t : zelk::group::kGroupTables) {
        const std::string from = base + t.suffix;
        const std::string to = std::string(ZELK_GROUPDB_BASE) + t.suffix;
        if (std::rename(from.c_str(), to.c_str()) != 0)
            throw FixtureError("cannot rename " + from);
    }
}

}  // namespace

void writeShareAccounts(const std::vector<std::string> &users, const Groups &groups)
{
    auto files = accounts::baseAccountFiles();
    // The first user gets 1026, the next 1027. Their primary group 100 is the gid that "users" has
    // below.
    int uid = 1026;
    for (const auto &u : users) {
        files.passwd += u + ":x:" + std::to_string(uid++) + ":100::/var/services/homes/" + u +
                        ":/sbin/nologin\n";
        files.shadow += u + ":!:20000:0:99999:7:::\n";
        files.userConf += u + ":0:\n";
    }
    accounts::writeAccountFiles(files);
    std::string groupFile;
    uint32_t next = 65536;
    for (const auto &[name, members] : groups) {
        const uint32_t gid = name == "users" ? 100 : next++;
        std::string line = name + ":x:" + std::to_string(gid) + ":";
        // The comma goes before each member but the first, giving "web:x:65536:alice,bob"; a group
        // without members ends in the colon.
        for (size_t i = 0; i < members.size(); ++i)
            line += (i ? "," : "") + members[i];
        groupFile += line + "\n";
    }
    writeFile("/etc/group", groupFile, 0644);
    writeFile("/etc.defaults/zelkinfo.conf", "maxdisks=\"4\"\n", 0644);
    buildGroupTables(groups);
}

ZELKSHARE ShareSpec::templ() const
{
    ZELKSHARE t{};
    // The casts only fit the record's non-const fields. No text is copied, so changing a string of
    // the spec later can leave the record with a stale pointer. Fields not set here stay zero.
    t.szName = const_cast<char *>(name.c_str());
    t.szComment = const_cast<char *>(comment.c_str());
    t.szPath = const_cast<char *>(path.c_str());
    t.szDenyList = const_cast<char *>(deny.c_str());
    t.szWriteList = const_cast<char *>(write.c_str());
    t.szReadList = const_cast<char *>(read.c_str());
    t.fType = fType;
    t.browseable = browseable;
    t.ftpDisable = ftpDisable;
    t.flags = flags;
    t.lenEncKey = lenEncKey;
    return t;
}

void writeSmbConf(const std::string &text) { writeFile("/usr/zelk/etc/smb.conf", text, 0644); }

time_t mtimeOf(const std::string &path)
{
    struct stat st {};
    if (stat(path.c_str(), &st) != 0)
        throw FixtureError("cannot examine " + path);
    return st.st_mtime;
}

void shiftMtime(const std::string &path, long seconds)
{
    const time_t t = mtimeOf(path) + seconds;
    // Both the access and the modification time are set to the shifted value.
    const struct utimbuf times {t, t};
    if (utime(path.c_str(), &times) != 0)
        throw FixtureError("cannot set the time of " + path);
}

Share getShare(const char *name)
{
    PZELKSHARE raw = nullptr;
    if (ZELKShareGet(name, &raw) != 0) {
        // Whatever a failed call left in raw is released here, since no Share takes it over.
        ZELKShareFree(raw);
        return nullptr;
    }
    return Share(raw);
}

uint32_t flagsOf(const char *name)
{
    const Share share = getShare(name);
    return share ? share->flags : 0xFFFFFFFFu;
}

int setShare(const char *oldName, const ShareSpec &spec)
{
    ZELKSHARE t = spec.templ();
    return ZELKShareSet(oldName, &t, nullptr);
}

SambaSections testparmSections(const std::string &printed)
{
    SambaSections out;
    std::string section;
    size_t at = 0;
    while (at < printed.size()) {
        const size_t nl = printed.find('\n', at);
        // Without a final newline nl is npos; the length is then cut to the end of the text, so
        // the last line still counts.
        const std::string line = printed.substr(at, nl - at);
        at = nl == std::string::npos ? printed.size() : nl + 1;
        if (!line.empty() && line[0] == '[') {
            // For "[docs]" the bracket is at 5, so four characters from position 1 give "docs".
            section = line.substr(1, line.find(']') - 1);
            continue;
        }
        // Splitting at the first " = " keeps a later one inside the value. In a tab followed by
        // "path = /volume1/docs", eq is 5: the key is the four characters after the tab and the
        // value starts at 8.
        const size_t eq = line.find(" = ");
        if (eq != std::string::npos && line[0] == '\t')
            out[section][line.substr(1, eq - 1)] = line.substr(eq + 3);
    }
    return out;
}

std::map<std::string, std::string> sambaPaths()
{
    const auto r = run({"testparm", "-s", ZELK_SMB_CONF});
    if (r.status != 0) throw FixtureError("testparm refused " + std::string(ZELK_SMB_CONF) + ": " + r.err);
    std::map<std::string, std::string> out;
    for (const auto &[section, keys] : testparmSections(r.out)) {
        const auto path = keys.find("path");
        // A section without a path, as [global] usually is, gets no entry.
        if (path != keys.end()) out[section] = path->second;
    }
    return out;
}

DocsAppliance::DocsAppliance()
{
    // The members are constructed before this body, so both volumes are already mounted when files
    // are written below /volume1. The share database, keys and pending changes of an earlier
    // appliance are removed before anything new is built.
    removeTree(ZELK_SHARE_DB_PATH);
    removeTree(ZELK_SHARE_ENC_KEY_DIR);
    removeTree(zelk::share::set::kPendingChangeDir);
    writeFile(ZELK_STANDIN_NO_PAUSE, "");
    writeShareAccounts({"alice"});
    // This extends the file that writeShareAccounts has just written, so it must come after that
    // call.
    writeFile("/etc.defaults/zelkinfo.conf",
              readFile("/etc.defaults/zelkinfo.conf") + "supportNFS=\"yes\"\nusbcopy=\"yes\"\n");
    standin::installLayerLib(standin::LayerLib::Exportent);
    writeSmbConf("[global]\n\tworkgroup=WORKGROUP\n[docs]\n\tpath=/volume1/docs\n\tcomment=Texts\n"
                 "[public]\n\tpath=/volume1/public\n");
    shiftMtime(ZELK_SMB_CONF, -10);
    writeFile("/etc/zelkinfo.conf", "hostname=\"box\"\nusbcopyfolder=\"docs\"\n"
                                    "ftpanonymousroot=\"docs\"\ndefshare=\"docs\"\n");
    const std::string rule = std::string("\n/volume1/docs\t10.1.0.1") + kDocsNfsOptions +
                             "\t10.1.0.2" + kDocsNfsOptions;
    writeFile(ZELK_NFS_EXPORTS, rule, 0600);
    writeFile(ZELK_NFS_EXPORTS_MAP, rule, 0600);
    makeDir("/volume1/public", 0777);
    writeFile("/volume1/docs/a letter.txt", "dear");
    writeFile("/volume1/docs/sub/\xc3\xa9t\xc3\xa9", "summer");
    makeDir("/var/lib/nfs");
    makeDir(ZELK_STANDIN_DOS);
    // The share is read only once the accounts, configuration and export files are in place. Its
    // record is released when the constructor ends.
    Share built = getShare("docs");
    standin::clearFaults();
}

// Faults a test has set are cleared before the members are torn down, so neither the teardown nor
// the next test meets them.
DocsAppliance::~DocsAppliance() { standin::clearFaults(); }

int changePublicComment()
{
    // The spec states the whole share, so name and path are repeated and the rest takes
    // ShareSpec's defaults. Reducing the result to 0 or 1 makes it fit an exit status.
    return setShare("public", {.name = "public", .comment = "Open", .path = "/volume1/public"}) == 0 ? 0 : 1;
}

FileTree fileTree(const std::string &root)
{
    namespace fs = std::filesystem;
    FileTree out;
    std::error_code ec;
    // symlink_status does not follow links, so a root that is itself a link to a folder gives an
    // empty tree. With ec a missing root does so too instead of throwing.
    if (!fs::is_directory(fs::symlink_status(root, ec)))
        return out;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::end(it); ++it) {
        if (it->path().filename() == "@eaDir") {
            // Skipping the entry alone would still descend into the folder on the next step.
            it.disable_recursion_pending();
            continue;
        }
        const std::string rel = fs::relative(it->path(), root).string();
        if (it->is_directory()) {
            out[rel + "/"] = "";
        } else {
            const std::string content = readFile(it->path().string());
            // A file holding "dear" is listed as "4:" and its hash. std::hash is only sure to
            // repeat within one run of the program, so trees should be compared in the run that
            // made them.
            out[rel] = std::to_string(content.size()) + ":" + std::to_string(std::hash<std::string>{}(content));
        }
    }
    return out;
}

std::optional<std::string> infoKey(const char *key)
{
    char value[1024] = {};
    // A result of zero counts as absent, just like a negative one.
    if (YLIBCFileGetKeyValue(YLIB_INFO_CONF, key, value, sizeof value, 0) <= 0)
        return std::nullopt;
    return std::string(value);
}

std::string infoOrAbsent(const char *key) { return infoKey(key).value_or("<absent>"); }

}  // namespace ylib_testing::shares
