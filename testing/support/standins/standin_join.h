// Stand-ins for the tools of a Windows domain join, missing here and in
// need of a controller: net's "ads info", "ads join", "rpc join", "lookup
// dc|pdc" and "setauthuser" (on top of the domain tools' net), nmblookup,
// kinit and zelksyncdctime, answering for the domain CORP.EXAMPLE.COM.
#pragma once

#include <string>
#include <vector>

#include "testing/support/standins/standin_domain.h"

namespace ylib_testing {

struct JoinTools {
    DomainTools domain;                     // the password lives here
    std::string netbiosName = "CORP";       // nmblookup's group line
    std::string realm = "CORP.EXAMPLE.COM"; // "net ads info"
    bool adsInfoByWorkgroup = true;         // "ads info -w" answers
    bool joinNeedsController = false;       // "ads join" fails without -S
    bool joinNeedsSigning = false;          // "ads join" fails unless smb.ads signs
    bool joinFails = false;                 // every join fails
    bool kinitRefusesKdcLines = false;      // kinit fails while krb5.conf names a kdc
    // Shell lines each "ads join" and "rpc join" run first, as another
    // writer of the configuration would while the join runs.
    std::string duringJoin;
};

// Installs net (with the domain tools), nmblookup, kinit and zelksyncdctime.
// The joins and kinit check the password on their standard input (net with
// PASSWD_FD=0); a join keeps a copy of "smb.ads" and writes "ads:dc_name" =
// "dc1" and "ads:mtime" (or "rpc:desthost" and "rpc:mtime") into
// "domain_info"; kinit keeps a copy of "/etc/krb5.conf" and fails with
// "kinit: Password incorrect while getting initial credentials";
// setauthuser keeps "<workgroup>\<user>%<password>" in a 0600 file.
void installJoinTools(const JoinTools &tools = {});

// The copies of "smb.ads" each join run saw, and of "/etc/krb5.conf" each
// kinit run saw, in order.
std::vector<std::string> joinSmbAdsCopies();
std::vector<std::string> kinitKrb5Copies();
// The file setauthuser stores into.
std::string authUserStore();

}  // namespace ylib_testing
