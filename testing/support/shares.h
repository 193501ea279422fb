// Fixtures of the share tests: an appliance whose account files hold the
// given users and whose group tables hold the given groups, the Samba
// configuration, moving a file's time so that a staleness check sees a
// change whatever the clock's resolution, and the appliance whose "docs"
// the share-change kill tests change; below them the small helpers that
// several share test files use alike.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "testing/support/fixture.h"
#include "testing/support/share_volumes.h"
#include "ylib_list.h"
#include "zelk_share.h"

namespace ylib_testing::shares {

// Groups by name with their members; "users" is gid 100, others count from
// 65536 in name order.
using Groups = std::map<std::string, std::vector<std::string>>;

// The base account files plus these users (uids from 1026 in the given
// order), "/etc/group" and ready group tables for the groups, and
// "/etc.defaults/zelkinfo.conf" of a board with four disk slots.
void writeShareAccounts(const std::vector<std::string> &users, const Groups &groups = {});

// The Samba configuration at its literal path, mode 0644.
void writeSmbConf(const std::string &text);

// Sets a file's modification time to its current one plus the given
// seconds.
void shiftMtime(const std::string &path, long seconds);
time_t mtimeOf(const std::string &path);

// A share as a test states it; templ() points a record at its texts (the
// Spec must outlive it).
struct ShareSpec {
    std::string name, comment, path, deny, write, read;
    int fType = 1;
    int browseable = 1;
    int ftpDisable = 0;
    uint32_t flags = 0;
    int lenEncKey = 32;

    ZELKSHARE templ() const;
};

struct ShareFree {
    void operator()(PZELKSHARE p) const { ZELKShareFree(p); }
};
using Share = std::unique_ptr<ZELKSHARE, ShareFree>;
struct ShareDbClose {
    void operator()(PZELKSHAREDB p) const { ZELKShareDBClose(p); }
};
using ShareDb = std::unique_ptr<ZELKSHAREDB, ShareDbClose>;

// The stored share of that name; none when it cannot be read.
Share getShare(const char *name);
// Its flags; 0xFFFFFFFF when it cannot be read.
uint32_t flagsOf(const char *name);

// Creates (oldName null) or changes a share to the settings given; ZELKShareSet's
// result.
int setShare(const char *oldName, const ShareSpec &spec);

// What "testparm -s" printed, as sections of key/value pairs.
using SambaSections = std::map<std::string, std::map<std::string, std::string>>;
SambaSections testparmSections(const std::string &printed);
// Every share's path as Samba's testparm reads the configuration (a
// FixtureError when testparm refuses the file).
std::map<std::string, std::string> sambaPaths();

// The options of docs' NFS rule for each of its hosts.
inline constexpr const char *kDocsNfsOptions =
    "(rw,sync,no_wdelay,no_root_squash,insecure_locks,anonuid=0,anongid=0)";

// "docs" on /volume1 (a file and one in a folder) with an NFS rule for the
// hosts 10.1.0.1 and 10.1.0.2 in both export files, named as the USB copy
// destination, the anonymous FTP root and the default share; an empty
// "public" beside it; an empty /volume2; no key, no pending change. The
// Samba configuration was written long before (a configuration a change
// writes is newer), and the share and account tables are built from it,
// as on a running box. The ACL tool does nothing; pauses end at once.
class DocsAppliance {
public:
    DocsAppliance();
    ~DocsAppliance();
    DocsAppliance(const DocsAppliance &) = delete;
    DocsAppliance &operator=(const DocsAppliance &) = delete;

private:
    ShareVolumes volumes_{{{.number = 1}, {.number = 2}}};
    StandinProgram acl_{"/usr/zelk/bin/zelkacltool", "exit 0\n"};
};

// The ordinary change made after a cut one on that appliance: another
// share's ("public") comment. 0, or 1 when it failed (a child's status).
int changePublicComment();

// Small helpers that several share test files use alike.

// Every file below a folder (relative path to size and digest, so a
// failing comparison stays readable) and folder ("/" at the end); the
// side-data folders "@eaDir" left out. Empty when root is no folder.
using FileTree = std::map<std::string, std::string>;
FileTree fileTree(const std::string &root);

// The value of a key in the appliance's settings file ("/etc/zelkinfo.conf");
// none when it is absent.
std::optional<std::string> infoKey(const char *key);
// The same, "<absent>" for none (a failing comparison names it).
std::string infoOrAbsent(const char *key);

// Owner of a string list of the core.
struct SzListFree {
    void operator()(PYLIBSZLIST p) const { YLIBCSzListFree(p); }
};
using SzList = std::unique_ptr<YLIBSZLIST, SzListFree>;

// Big-endian numbers appended to the bytes of a side file built by hand.
inline void appendBe32(std::string &out, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out += static_cast<char>((v >> shift) & 0xff);
}
inline void appendBe16(std::string &out, uint16_t v)
{
    out += static_cast<char>(v >> 8);
    out += static_cast<char>(v & 0xff);
}

// The file-system ids the side-data calls take for their source and
// destination: the box's own volumes (ext) and a FAT disk.
inline constexpr int kNativeFs = 2;
inline constexpr int kFatFs = 1;

// An error code no operation sets: an operation that must not touch the
// error state leaves it in place.
inline constexpr int kUntouchedCode = 0x7700;

// The file-index queue and database of a share "photo" on /volume1.
inline constexpr char kPhotoIndexQueue[] = "/volume1/@eaDir/photo/ZELK@file_index_queue";
inline constexpr char kPhotoIndexDb[] = "/volume1/@eaDir/photo/ZELK@.fileindexdb";

}  // namespace ylib_testing::shares
