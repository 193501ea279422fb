/*
 * Fetches a domain's user or group list with the net tool into the temp file named for this kind
 * and process. The entry function picks the protocol from the Samba security setting, then tries
 * the servers in turn with the stored credential, then again with the machine account, and at
 * last, for ADS, without naming a server. The first run that returns 0 ends the search. The list
 * builder forms the same temp name from the same process id and moves the file into place.
 */
#include <cstring>
#include <string.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "accounts/internal/domain_tools.h"
#include "core/internal/log.h"
#include "zelk_wins.h"

namespace {

// The stored join credential, wiped when it goes.
struct DomainCredential {
    char domain[129] = {};
    char user[1025] = {};
    char pass[1025] = {};
    char secret[1025 + 1] = {};  // the password and the newline the tool reads up to
    bool read = false;

    DomainCredential()
    {
        // An empty user name counts as no credential: the -U runs are then skipped and the machine
        // account is used.
        read = WINIGetAuthUser(domain, sizeof domain, user, sizeof user, pass, sizeof pass) == 0 &&
               user[0] != '\0';
        if (read) {
            // The longest password pass can hold, 1024 characters, puts the newline at index 1024
            // and leaves the zero at index 1025 to end the string.
            const size_t len = std::strlen(pass);
            std::memcpy(secret, pass, len);
            secret[len] = '\n';
        }
        // Wiped whether or not the read succeeded, so that secret is the one copy this object
        // keeps until its destructor.
        explicit_bzero(pass, sizeof pass);
    }
    ~DomainCredential() { explicit_bzero(secret, sizeof secret); }
    DomainCredential(const DomainCredential &) = delete;
    DomainCredential &operator=(const DomainCredential &) = delete;
};

// "net <method> <object> [-S <server>] (-U <user> | -P)": the password
// only on the tool's standard input.
int run_net_list(const char *method, const char *object, const std::string *server,
                 const DomainCredential *cred, const std::string &temp)
{
    // The vector holds bare pointers into server and cred, so both must outlive the run.
    std::vector<const char *> argv{ZELK_NET_TOOL, method, object};
    if (server != nullptr) {
        argv.push_back("-S");
        argv.push_back(server->c_str());
    }
    if (cred != nullptr) {
        argv.push_back("-U");
        argv.push_back(cred->user);
    } else {
        argv.push_back("-P");
    }
    argv.push_back(nullptr);
    const zelk::wins::ToolEnvironment env(cred != nullptr);
    return WINIRunListCommand(argv.data(), env.Get(), cred ? cred->secret : nullptr, temp.c_str());
}

}  // namespace

extern "C" int WINIGetDomainUGByNet(int kind, const char *szServerList)
{
    if (szServerList == nullptr || kind < ZELK_DOMAIN_LIST_USER || kind > ZELK_DOMAIN_LIST_GROUP) {
        YLOG_ERR("get domain info: invalid paramter");
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    const bool ads = BlWINIIsADS() == 1;
    const char *method = ads ? "ads" : "rpc";
    const char *object = kind == ZELK_DOMAIN_LIST_GROUP ? "group" : "user";
    const std::string temp = zelk::wins::DomainListTemp(kind, getpid());
    const std::vector<std::string> servers = zelk::wins::ServerEntries(szServerList);

    const DomainCredential cred;
    if (cred.read)
        for (const std::string &server : servers)
            if (run_net_list(method, object, &server, &cred, temp) == 0)
                return 0;
    // The machine account.
    for (const std::string &server : servers)
        if (run_net_list(method, object, &server, nullptr, temp) == 0)
            return 0;
    // An Active Directory domain finds its own controller.
    if (ads && (*szServerList == '\0' || std::strchr(szServerList, '*') != nullptr)) {
        if (cred.read && run_net_list(method, object, nullptr, &cred, temp) == 0)
            return 0;
        if (run_net_list(method, object, nullptr, nullptr, temp) == 0)
            return 0;
    }
    return -1;
}
