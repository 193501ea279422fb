// Stand-ins for the Samba tools of a Windows domain member, which are
// missing here and would need a domain controller: "/usr/zelk/bin/net" and
// "/usr/zelk/bin/wbinfo" answering for the domain CORP. Their calls are
// recorded as every stand-in program's, but net's standard input (which
// carries the password) is not: net checks it against its own store.
#pragma once

#include <string>
#include <vector>

namespace ylib_testing {

struct DomainTools {
    // The stored join credential: "CORP\administrator%<password>". The
    // password lives only in the stand-in's own store, mode 0600.
    std::string password = "Secret1";
    bool credentialStored = true;
    // The lists both tools print, one "name:rid" a line.
    std::vector<std::string> users = {"CORP\\alice:1103", "CORP\\bob:1104"};
    std::vector<std::string> groups = {"CORP\\Domain Users:513", "CORP\\Sales Team:1105"};
    bool netLists = true;     // net "ads|rpc user|group": false fails (exit 1)
    bool wbinfoLists = true;  // wbinfo -u / -g: false fails
    bool wbinfoWarns = false; // wbinfo -u / -g also write warnings on standard error
    // More cases of net, tried before its own (the join's tools); the
    // script sees the store folder as $__d and the password as $__pw.
    std::string netCases;
};

// Installs both tools. net: "getauthuser" prints the credential; "lookup
// ldap" prints "127.0.0.1:389"; "ads|rpc user|group" wants the password as
// the first line of its standard input with PASSWD_FD=0 in its environment
// after -U, and no input after -P, else fails. wbinfo: "-D" prints the SID
// S-1-5-21-11-22-33, "-s" its groups 512 and 519 as "CORP\Domain Admins 2"
// and "CORP\Enterprise Admins 2". Either tool exits 97 when an argument
// holds the password.
void installDomainTools(const DomainTools &tools = {});

// What net made of each list call's password, in order: "ok" (the right
// one after -U), "wrong", "none" (after -P, and nothing on standard input),
// "input after -P".
std::vector<std::string> netPasswordChecks();

// While held, both tools wait (up to a minute) before they do anything: a
// test lets a caller finish before the list builder it started goes on.
void holdDomainTools(bool hold);

// The store file holding the password.
std::string domainToolStore();

}  // namespace ylib_testing
