// Fixtures of the share tests: an appliance whose account files hold the
// given users and whose group tables hold the given groups, the Samba
// configuration, moving a file's time so that a staleness check sees a
// change whatever the clock's resolution, and the appliance whose "docs"
// the share-change kill tests change.
#pragma once

#include <cstdint>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "testing/support/fixture.h"
#include "testing/support/share_volumes.h"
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

}  // namespace ylib_testing::shares
