/*
 * Installs two shell scripts in place of net and wbinfo, with the state they share kept as files
 * in one folder. installDomainTools fills the folder first and writes the scripts last. Both
 * scripts start with the same head, which waits while held, loads the password and refuses
 * arguments that hold it. They look at the folder on every call, so a flag changed later works
 * without installing again. net appends its verdict on each password to a file that
 * netPasswordChecks reads back.
 */
#include "testing/support/standins/standin_domain.h"

#include <sstream>
#include <unistd.h>

#include "testing/preload/control.h"
#include "testing/support/root/fixture.h"

namespace ylib_testing {

namespace {

const std::string kDomainDir = std::string(ZELK_STANDIN_DIR) + "/domain";
const std::string kPasswordStore = kDomainDir + "/password";
const std::string kChecks = kDomainDir + "/net.checks";

std::string joinedLines(const std::vector<std::string> &lines)
{
    std::string text;
    for (const std::string &line : lines)
        text += line + "\n";
    return text;
}

// The scripts test these files only for existence, so they stay empty.
void setFlag(const std::string &name, bool on)
{
    const std::string path = kDomainDir + "/" + name;
    if (on)
        writeFile(path, "");
    else
        ::unlink(path.c_str());
}

// Shared head of both tools: the password never travels as an argument.
const char kRefusePasswordArgument[] =
    "__d=" ZELK_STANDIN_DIR "/domain\n"
    "__t=0\n"
    "while [ -f \"$__d/hold\" ] && [ $__t -lt 6000 ]; do /bin/sleep 0.01; __t=$((__t + 1)); done\n"
    "__pw=$(/bin/cat \"$__d/password\")\n"
    "for __a in \"$@\"; do\n"
    "  case \"$__a\" in *\"$__pw\"*) exit 97 ;; esac\n"
    "done\n";

// Runs after the shared head, which sets $__d and $__pw. The spaces around $* let " -P " and " -U
// " match whole words at either end too, and -P wins if both are given. After -U the password line
// must end in a newline, as read fails without one and the input is then taken as empty. The
// verdict is written before net.lists is tested, so a list call made to fail still leaves one.
const char kNetBody[] =
    "case \"$1\" in\n"
    "getauthuser)\n"
    "  [ -f \"$__d/credential\" ] || exit 1\n"
    "  printf 'CORP\\\\administrator%%%s\\n' \"$__pw\"\n"
    "  exit 0 ;;\n"
    "lookup)\n"
    "  [ \"$2\" = ldap ] || exit 1\n"
    "  printf '127.0.0.1:389\\n'\n"
    "  exit 0 ;;\n"
    "ads|rpc)\n"
    "  case \"$2\" in user) __list=users ;; group) __list=groups ;; *) exit 1 ;; esac\n"
    "  case \" $* \" in\n"
    "  *' -P '*)\n"
    "    if IFS= read -r __in; then echo 'input after -P' >> \"$__d/net.checks\"; exit 1; fi\n"
    "    echo none >> \"$__d/net.checks\" ;;\n"
    "  *' -U '*)\n"
    "    IFS= read -r __in || __in=\n"
    "    if [ \"$__in\" != \"$__pw\" ] || [ \"$PASSWD_FD\" != 0 ]; then\n"
    "      echo wrong >> \"$__d/net.checks\"; exit 1\n"
    "    fi\n"
    "    echo ok >> \"$__d/net.checks\" ;;\n"
    "  *) exit 1 ;;\n"
    "  esac\n"
    "  [ -f \"$__d/net.lists\" ] || exit 1\n"
    "  /bin/cat \"$__d/$__list\"\n"
    "  exit 0 ;;\n"
    "esac\n"
    "exit 1\n";

// "--domain=CORP -u" is shifted by the first case, and the second then sees -u; a plain -u matches
// nothing in the first and falls through. With warnings on, one comes before the list and one
// after it, and the exit status stays 0.
const char kWbinfoBody[] =
    "case \"$1\" in\n"
    "-D)\n"
    "  printf 'Name              : %s\\nAlt_Name          : corp.example\\n' \"$2\"\n"
    "  printf 'SID               : S-1-5-21-11-22-33\\nActive Directory  : Yes\\n'\n"
    "  exit 0 ;;\n"
    "-s)\n"
    "  case \"$2\" in\n"
    "  S-1-5-21-11-22-33-512) printf '%s\\n' 'CORP\\Domain Admins 2' ;;\n"
    "  S-1-5-21-11-22-33-519) printf '%s\\n' 'CORP\\Enterprise Admins 2' ;;\n"
    "  *) echo \"failed to call wbcLookupSid\" >&2; exit 1 ;;\n"
    "  esac\n"
    "  exit 0 ;;\n"
    "--domain=*) shift ;;\n"
    "esac\n"
    "case \"$1\" in -u) __list=users ;; -g) __list=groups ;; *) exit 1 ;; esac\n"
    "[ -f \"$__d/wbinfo.lists\" ] || exit 1\n"
    "if [ -f \"$__d/wbinfo.warns\" ]; then\n"
    "  echo 'WARNING: could not contact the domain controller: WBC_ERR_DOMAIN_NOT_FOUND' >&2\n"
    "fi\n"
    "/bin/cat \"$__d/$__list\"\n"
    "if [ -f \"$__d/wbinfo.warns\" ]; then echo 'Warning:partial list' >&2; fi\n"
    "exit 0\n";

}  // namespace

void installDomainTools(const DomainTools &tools)
{
    makeDir(kDomainDir, 0700);
    // Must not be empty: the head looks for it inside each argument, and an empty one would match
    // them all and end every such call with 97.
    writeFile(kPasswordStore, tools.password, 0600);
    writeFile(kDomainDir + "/users", joinedLines(tools.users));
    writeFile(kDomainDir + "/groups", joinedLines(tools.groups));
    setFlag("credential", tools.credentialStored);
    setFlag("net.lists", tools.netLists);
    setFlag("wbinfo.lists", tools.wbinfoLists);
    setFlag("wbinfo.warns", tools.wbinfoWarns);
    // The extra cases run between head and body, so they must be whole shell statements ending in
    // a newline. One that does not exit goes on into the built-in cases.
    StandinProgram("/usr/zelk/bin/net", std::string(kRefusePasswordArgument) + tools.netCases + kNetBody,
                   StandinInput::Private);
    StandinProgram("/usr/zelk/bin/wbinfo", std::string(kRefusePasswordArgument) + kWbinfoBody);
}

std::vector<std::string> netPasswordChecks()
{
    std::vector<std::string> checks;
    // The file appears with the first verdict, so its absence means no password has been judged
    // yet.
    if (::access(kChecks.c_str(), F_OK) != 0)
        return checks;
    std::istringstream lines(readFile(kChecks));
    for (std::string line; std::getline(lines, line);)
        checks.push_back(line);
    return checks;
}

// The scripts poll for this flag every 0.01 s for at most 6000 turns, about 60 s, and then go on
// even if it is still set.
void holdDomainTools(bool hold) { setFlag("hold", hold); }

std::string domainToolStore() { return kPasswordStore; }

}  // namespace ylib_testing
