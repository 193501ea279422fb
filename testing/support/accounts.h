// Fixtures of the account tests: the five account files of a small
// appliance, the stand-in of the event-log tool, users that only the name
// service knows (through the extrausers module), and running a step in a
// process of its own (the user database keeps per-process state).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "testing/support/fixture.h"
#include "ylib_bdb.h"

namespace ylib_testing::accounts {

// The account files as a fresh appliance holds them: root, admin (1024) and
// guest (1025), index line 1029, no privilege lists.
struct AccountFiles {
    std::string passwd;
    std::string shadow;
    std::string userConf;
    std::string smbpasswd;
    std::string appPrivilege;
};
AccountFiles baseAccountFiles();
// Also writes "/etc/zelkinfo.conf" with kSystemSettings (the code page the
// LAN Manager hash needs).
void writeAccountFiles(const AccountFiles &files);
inline constexpr const char *kSystemSettings = "codepage=\"utf8\"\n";
// The five files as they are now, in the same order.
AccountFiles readAccountFiles();

// "/usr/zelk/bin/zelklogset1": records its call and exits 0.
StandinProgram installEventLogTool();

// The name service answers from "files" and then from extrausers, whose
// passwd and shadow files get these contents.
void useExtrausers(const std::string &passwd, const std::string &shadow);

// A record of text stored with its zero, read straight from the table;
// "<absent>" when it cannot be read.
std::string storedText(PYLIBBDB table, const std::string &key);
// A 4-byte record such as "#CURRENT_UID" (key without a zero); -1 when
// absent or of another size.
int32_t storedInt32(PYLIBBDB table, const char *key, size_t cbKey);

// Fills the volume holding the folder with a file "filler" in it until not
// one byte more fits.
void fillVolumeOf(const std::string &folder);

// The extrausers group file: groups that only the name service knows.
void useExtrausersGroups(const std::string &group);

// True when no temporary file of the user database's dump is left beside
// the account files.
bool noDumpTemporaries();

// Users and groups of a Windows domain and an LDAP directory as the name
// service shows them: CORP\carl (200001, primary group "CORP\Domain
// Admins") and CORP\dora (200002, a member of it), lucy@example.com
// (300001) and max@example.com (300002, in "administrators@example.com").
inline constexpr const char *kRemotePasswd =
    "CORP\\carl:x:200001:200010:Carl:/home/carl:/bin/sh\n"
    "CORP\\dora:x:200002:200000:Dora:/home/dora:/bin/sh\n"
    "lucy@example.com:x:300001:300000:Lucy:/home/lucy:/bin/sh\n"
    "max@example.com:x:300002:300000:Max:/home/max:/bin/sh\n";
inline constexpr const char *kRemoteGroup =
    "CORP\\domain users:x:200000:\n"
    "CORP\\Domain Admins:x:200010:CORP\\dora\n"
    "people@example.com:x:300000:\n"
    "administrators@example.com:x:300010:max@example.com\n";

}  // namespace ylib_testing::accounts
