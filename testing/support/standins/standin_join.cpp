/*
 * Puts shell scripts in place of the domain-join tools and reads back what they saw.
 * installJoinTools turns the options of a JoinTools into small files in one join folder, which the
 * scripts look at on each run. Joins and kinit leave numbered copies of their configuration there,
 * and joinSmbAdsCopies and kinitKrb5Copies return them. Install first, run the code under test,
 * then read: a new install empties the folder.
 */
#include "testing/support/standins/standin_join.h"

#include <filesystem>
#include <unistd.h>

#include "testing/preload/control.h"
#include "testing/support/root/fixture.h"

namespace ylib_testing {

namespace {

const std::string kJoinDir = std::string(ZELK_STANDIN_DIR) + "/join";

// The file's presence is the flag: the scripts test it with -f and never read it, so switching off
// means unlinking, and a file that was not there is fine.
void setJoinFlag(const std::string &name, bool on)
{
    const std::string path = kJoinDir + "/" + name;
    if (on)
        writeFile(path, "");
    else
        ::unlink(path.c_str());
}

// A numbered copy of a file into the join folder: "<name>.<n>".
#define JOIN_KEEP_COPY(file, name)                                                        \
    "__n=$(/bin/cat \"$__j/" name ".count\" 2>/dev/null || echo 0); __n=$((__n + 1))\n"   \
    "echo $__n > \"$__j/" name ".count\"\n"                                                \
    "/bin/cp " file " \"$__j/" name ".$__n\"\n"

// Needs __pw set by the script it is put into. A join reads the password before it sources
// join.during, so those lines cannot take it from standard input. It copies smb.ads after them but
// before any check, so the copy shows their edits and a refused join leaves one too. The loop
// keeps the previous word in __p: from "-s /tmp/a -S dc1", __s becomes /tmp/a and __S dc1. need_S
// and need_sign bind "ads join" alone; join.fail stops "rpc join" as well.
const char kNetJoinCases[] =
    "__j=" ZELK_STANDIN_DIR "/join\n"
    "case \"$1 $2\" in\n"
    "'ads info')\n"
    "  if [ \"$3\" = -w ] && [ -f \"$__j/adsinfo.no_w\" ]; then exit 1; fi\n"
    "  printf 'LDAP server: 127.0.0.1\\nRealm = %s\\nBind Path: dc=CORP\\n' "
    "\"$(/bin/cat \"$__j/realm\")\"\n"
    "  exit 0 ;;\n"
    "'lookup dc'|'lookup pdc')\n"
    "  printf '127.0.0.1\\n'; exit 0 ;;\n"
    "'ads join'|'rpc join')\n"
    "  IFS= read -r __in || __in=\n"
    "  [ -f \"$__j/join.during\" ] && . \"$__j/join.during\"\n"
    "  __s=; __S=; __p=\n"
    "  for __a in \"$@\"; do case \"$__p\" in -s) __s=$__a ;; -S) __S=$__a ;; esac; __p=$__a; done\n"
    JOIN_KEEP_COPY("\"$__s\"", "smb.ads")
    "  if [ \"$__in\" != \"$__pw\" ] || [ \"$PASSWD_FD\" != 0 ]; then\n"
    "    echo 'Failed to join domain: The attempted logon is invalid.'; exit 1\n"
    "  fi\n"
    "  [ -f \"$__j/join.fail\" ] && { echo 'Failed to join domain: no logon servers'; exit 1; }\n"
    "  if [ \"$1\" = ads ] && [ -f \"$__j/join.need_S\" ] && [ -z \"$__S\" ]; then\n"
    "    echo 'Failed to join domain: failed to find DC'; exit 1\n"
    "  fi\n"
    "  if [ \"$1\" = ads ] && [ -f \"$__j/join.need_sign\" ] &&\n"
    "     ! /bin/grep -qx 'client ldap sasl wrapping=sign' \"$__s\"; then\n"
    "    echo 'Failed to join domain: Strong(er) authentication required'; exit 1\n"
    "  fi\n"
    "  if [ \"$1\" = ads ]; then __k=ads:dc_name; __t=ads:mtime; else __k=rpc:desthost; __t=rpc:mtime; fi\n"
    "  printf '%s=dc1\\n%s=%s\\n' \"$__k\" \"$__t\" \"$(/bin/date +%s)\" > /usr/zelk/etc/private/domain_info\n"
    "  echo \"Joined domain as $4\"\n"
    "  exit 0 ;;\n"
    "'setauthuser -U')\n"
    "  IFS= read -r __in || __in=\n"
    "  [ \"$PASSWD_FD\" = 0 ] || exit 1\n"
    "  __wg=$(/bin/sed -n 's/^[[:space:]]*workgroup[[:space:]]*=[[:space:]]*//p' /usr/zelk/etc/smb.conf | /bin/head -n 1)\n"
    "  (umask 077; printf '%s\\\\%s%%%s\\n' \"$__wg\" \"$3\" \"$__in\" > \"$__j/authuser\")\n"
    "  exit 0 ;;\n"
    "esac\n";

// INet~Services stands on the first group line and the chosen name on the second, so a caller that
// takes the first such line gets the wrong name.
const char kNmblookupBody[] =
    "__j=" ZELK_STANDIN_DIR "/join\n"
    "[ \"$1\" = -A ] || exit 1\n"
    "printf 'Looking up status of %s\\n' \"$2\"\n"
    "printf '\\tINet~Services  #1c$ - #GROUP$ B #ACTIVE$\\n'\n"
    "printf '\\t%s            #1c$ - #GROUP$ B #ACTIVE$\\n' \"$(/bin/cat \"$__j/netbios\")\"\n"
    "exit 0\n";

// The copy is taken before the password is compared, so a refused run adds one too. With
// kinit.no_kdc present, even the right password fails while krb5.conf has a "kdc = " line.
const char kKinitBody[] =
    "__j=" ZELK_STANDIN_DIR "/join\n"
    "__pw=$(/bin/cat " ZELK_STANDIN_DIR "/domain/password)\n"
    "IFS= read -r __in || __in=\n"
    JOIN_KEEP_COPY("/etc/krb5.conf", "krb5.conf")
    "if [ \"$__in\" != \"$__pw\" ] ||\n"
    "   { [ -f \"$__j/kinit.no_kdc\" ] && /bin/grep -q '^[[:space:]]*kdc = ' /etc/krb5.conf; }; then\n"
    "  echo 'kinit: Password incorrect while getting initial credentials' >&2\n"
    "  exit 1\n"
    "fi\n"
    "exit 0\n";

}  // namespace

void installJoinTools(const JoinTools &tools)
{
    DomainTools domain = tools.domain;
    domain.netCases = kNetJoinCases;
    installDomainTools(domain);
    // A fresh install starts the copies anew.
    std::filesystem::remove_all(kJoinDir);
    // Owner only, as setauthuser leaves a password in here.
    makeDir(kJoinDir, 0700);
    writeFile(kJoinDir + "/netbios", tools.netbiosName);
    writeFile(kJoinDir + "/realm", tools.realm);
    setJoinFlag("adsinfo.no_w", !tools.adsInfoByWorkgroup);
    setJoinFlag("join.need_S", tools.joinNeedsController);
    setJoinFlag("join.need_sign", tools.joinNeedsSigning);
    setJoinFlag("join.fail", tools.joinFails);
    setJoinFlag("kinit.no_kdc", tools.kinitRefusesKdcLines);
    if (!tools.duringJoin.empty())
        writeFile(kJoinDir + "/join.during", tools.duringJoin);
    StandinProgram("/usr/zelk/bin/nmblookup", kNmblookupBody);
    StandinProgram("/usr/zelk/sbin/kinit", kKinitBody, StandinInput::Private);
    StandinProgram("/usr/zelk/bin/zelksyncdctime", "exit 0\n");
}

namespace {

// Counts up from 1 as the scripts do and stops at the first number without a file, so the copies
// come in run order, .10 after .9, and no run gives an empty list.
std::vector<std::string> joinCopies(const std::string &name)
{
    std::vector<std::string> copies;
    for (int n = 1;; ++n) {
        const std::string path = kJoinDir + "/" + name + "." + std::to_string(n);
        if (::access(path.c_str(), F_OK) != 0)
            return copies;
        copies.push_back(readFile(path));
    }
}

}  // namespace

std::vector<std::string> joinSmbAdsCopies() { return joinCopies("smb.ads"); }
std::vector<std::string> kinitKrb5Copies() { return joinCopies("krb5.conf"); }
std::string authUserStore() { return kJoinDir + "/authuser"; }

}  // namespace ylib_testing
