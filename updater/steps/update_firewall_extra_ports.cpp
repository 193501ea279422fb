#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <iterator>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "core/internal/atomic_file.h"
#include "core/internal/fd.h"
#include "core/internal/fd_io.h"
#include "core/internal/temp_file.h"
#include "core/internal/owned_containers.h"
#include "core/internal/shared_folder.h"
#include "updater/steps/internal/step_files.h"
#include "updater/steps/internal/step_log.h"
#include "updt_steps.h"
#include "ylib_error.h"
#include "ylib_file.h"
#include "ylib_hash.h"
#include "ylib_info.h"
#include "zelk_firewall.h"
#include "zelk_service.h"

namespace {

constexpr const char *kDescName = "zelk_apachesys.sc";
constexpr const char *kInstalledDesc = "/usr/zelk/etc/services.d/zelk_apachesys.sc";

struct ExtraPort {
    const char *switchKey;
    const char *portKey;
    const char *defaultPort;
    const char *section;
    const char *title;
    const char *titleKey;
    const char *desc;
    const char *descKey;
    const char *oldName;  // the service's name in old firewall files
};

constexpr ExtraPort kExtraPorts[] = {
    {"customizedfiledeck", "cfs_httpport", "7000", "ZELK.QVB.App.FileDeck3.Instance_http",
     "File Deck (Extra)", "firewall:firewall_service_opt_file_extra", "Extra HTTP port",
     "firewall:firewall_service_desc_file_extra", nullptr},
    {"cfs_httpsenable", "cfs_httpsport", "7001", "ZELK.QVB.App.FileDeck3.Instance_https",
     "File Deck (Extra)", "firewall:firewall_service_opt_file_extra", "Additional HTTPS port",
     "firewall:firewall_service_desc_file_https_extra", nullptr},
    {"css_enable", "SurveillancePort", "9900", "ZELK.QVB.SurveillanceDeck_http",
     "Surveillance Deck", "firewall:firewall_service_opt_surveillance_extra",
     "HTTP (Additional port)", "firewall:firewall_service_desc_surveillance_extra",
     "surveillance_deck_extra"},
    {"css_httpsenable", "secure_SurveillancePort", "9901", "ZELK.QVB.SurveillanceDeck_https",
     "Surveillance Deck", "firewall:firewall_service_opt_surveillance_extra",
     "HTTPS (Additional port)", "firewall:firewall_service_desc_surveillance_https_extra",
     "surveillance_deck_https_extra"},
};

constexpr const char *kFirewallDir = "/etc/firewall";

// The services the step renames in the firewall files, old name first.
constexpr const char *kRenames[][2] = {
    {"file_deck_extra", "ZELK.QVB.App.FileDeck3.Instance_http"},
    {"file_deck_https_extra", "ZELK.QVB.App.FileDeck3.Instance_https"},
    {"surveillance_deck_extra", "ZELK.QVB.SurveillanceDeck_http"},
    {"surveillance_deck_https_extra", "ZELK.QVB.SurveillanceDeck_https"},
};

struct FirewallFile {
    std::string name;
    uid_t owner;
    std::string text;
    bool read;
};

// The regular files of the firewall folder with their owner and text.
std::vector<FirewallFile> FirewallFiles()
{
    std::vector<FirewallFile> files;
    ylib::UniqueFd dirFd(open(kFirewallDir, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    DIR *dir = dirFd.Valid() ? fdopendir(dirFd.Get()) : nullptr;
    if (dir == nullptr)
        return files;
    const int dfd = dirFd.Release();
    while (const dirent *e = readdir(dir)) {
        struct stat st {};
        if (fstatat(dfd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
            continue;
        FirewallFile f{e->d_name, st.st_uid, {}, false};
        const ylib::UniqueFd fd(openat(dfd, e->d_name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        f.read = fd.Valid() && ylib::ReadAll(fd.Get(), f.text);
        files.push_back(std::move(f));
    }
    closedir(dir);
    return files;
}

// Whether file is what a sed -i of these renames stopped before its rename
// left: named "sed" and six letters or digits (GNU sed) or as another
// file there of the same owner with six added (busybox sed), and holding
// the start of that other file with one of the step's services renamed.
bool LeftByKilledRewrite(const FirewallFile &file, const std::vector<FirewallFile> &files)
{
    const std::string_view name(file.name);
    const bool sedName = name.size() == 9 && name.substr(0, 3) == "sed" &&
                         ylib::IsTempRandomPart(name.substr(3));
    for (const FirewallFile &other : files) {
        if (&other == &file || !other.read || other.owner != file.owner)
            continue;
        const bool besideName = name.size() == other.name.size() + 6 &&
                                name.substr(0, other.name.size()) == other.name &&
                                ylib::IsTempRandomPart(name.substr(other.name.size()));
        if (!sedName && !besideName)
            continue;
        for (const auto &rename : kRenames)
            if (updt::steps::ReplacedAll(other.text, rename[0], rename[1]).starts_with(file.text))
                return true;
    }
    return false;
}

// Earlier firmwares' updaters made these renames with sed -i, which writes
// a file's new content into a temporary file beside it and renames that
// over the file: one stopped before its rename left the temporary in the
// firewall folder, where every later rewrite and every reader of the
// profiles would take it for a profile of its own. The step removes them.
void RemoveKilledRewrites()
{
    const std::vector<FirewallFile> files = FirewallFiles();
    for (const FirewallFile &f : files)
        if (f.read && LeftByKilledRewrite(f, files))
            unlink((std::string(kFirewallDir) + "/" + f.name).c_str());
}

// Renames a service in every regular file of the firewall folder, as the
// "find -type f -exec sed -i" over it would, but each file through the
// core's replacement in this process: a rewrite stopped at any point leaves
// the file whole, its temporary is cleared by the next, and no helper
// program's temporary is left for good once the keys are gone. The
// profiles are the folder's own files (the rule writers take every entry
// for one); links are not followed, and a file that does not hold the name
// is left as it is. 0; YLIB_ERR_READ when the folder or a file could not
// be read, or the replacement's code for the first file it could not
// rewrite (the others are still brought over).
int RenameInFirewallFiles(const char *from, const char *to)
{
    ylib::UniqueFd dirFd(open(kFirewallDir, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    DIR *dir = dirFd.Valid() ? fdopendir(dirFd.Get()) : nullptr;
    if (dir == nullptr)
        return YLIB_ERR_READ;
    const int dfd = dirFd.Release();
    std::vector<std::string> names;
    while (const dirent *e = readdir(dir))
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
            names.emplace_back(e->d_name);
    int first = 0;
    for (const std::string &name : ylib::FilesOfTheirOwn(kFirewallDir, std::move(names))) {
        struct stat st {};
        if (fstatat(dfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT && first == 0)  // gone meanwhile: nothing to rename
                first = YLIB_ERR_READ;
            continue;
        }
        if (!S_ISREG(st.st_mode))
            continue;
        const ylib::UniqueFd fd(openat(dfd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        std::string text;
        if (!fd.Valid() || !ylib::ReadAll(fd.Get(), text)) {
            if (first == 0)
                first = YLIB_ERR_READ;
            continue;
        }
        if (text.find(from) == std::string::npos)
            continue;
        const std::string path = std::string(kFirewallDir) + "/" + name;
        const int rc = ylib::ReplaceFileContent(path.c_str(), updt::steps::ReplacedAll(std::move(text), from, to),
                                                st.st_uid, st.st_gid, st.st_mode & 07777);
        if (rc != 0 && first == 0)
            first = rc;
    }
    closedir(dir);
    return first;
}

bool AnyKeyLeft()
{
    for (const ExtraPort &p : kExtraPorts)
        if (YLIBCFileGetKeyValue(YLIB_INFO_CONF, p.switchKey, nullptr, 0, 0) != 0 ||
            YLIBCFileGetKeyValue(YLIB_INFO_CONF, p.portKey, nullptr, 0, 0) != 0)
            return true;
    return false;
}

// The staging folder and the description in it, removed on every way out.
class Staging {
public:
    ~Staging()
    {
        file_.Remove();
        if (!dir_.empty())
            rmdir(dir_.c_str());
    }
    bool Make()
    {
        // Folders of runs that were killed ("zelk_apachesys.<pid>.XXXXXX",
        // their writer gone) go with the description in them.
        ylib::shared::RemoveDeadTemporaries("/tmp", "zelk_apachesys", {}, {kDescName});
        std::string dir = "/tmp/zelk_apachesys." + std::to_string(getpid()) + ".XXXXXX";
        if (mkdtemp(dir.data()) == nullptr)
            return false;
        dir_ = dir;
        file_ = ylib::ScopedTempFile(dir_ + "/" + kDescName);
        return true;
    }
    const std::string &File() const { return file_.Path(); }

private:
    std::string dir_;
    ylib::ScopedTempFile file_;
};

std::string Section(const ExtraPort &p, const std::string &port)
{
    std::string s = std::string("[") + p.section + "]\n";
    const std::string lines[][2] = {{"title", p.title},      {"title_key", p.titleKey},
                                    {"desc", p.desc},        {"desc_key", p.descKey},
                                    {"port_forward", "yes"}, {"dst.ports", port + "/tcp"}};
    for (const auto &l : lines)
        s += l[0] + "=\"" + l[1] + "\"\n";
    return s;
}

// The four switches and their ports, read once before anything changes.
struct Choice {
    bool on;
    std::string port;
};

// All eight keys in one rewrite: a run stopped half-way would read a
// removed switch as on (its default) and install a section the user had
// switched off.
bool RemoveAllKeys()
{
    ylib::SzHashPtr set(YLIBCSzHashAlloc(256));
    ylib::SzHashPtr remove(YLIBCSzHashAlloc(1024));
    if (!set || !remove) return false;
    for (const ExtraPort &p : kExtraPorts)
        for (const char *key : {p.switchKey, p.portKey})
            if (ylib::WithBlockAddress(remove, [&](PYLIBSZHASH *h) {
                    return YLIBCSzHashSetValue(h, key, "");
                }) < 0)
                return false;
    return YLIBCFileSetKeys(YLIB_INFO_CONF, set.get(), remove.get(), "%s=\"%s\"\n") >= 0;
}

}  // namespace

extern "C" int UpdateFirewallExtraPorts(void)
{
    // A finished earlier run removed every key; running again would install
    // the defaults over the user's choice (absent keys read as "on").
    if (!AnyKeyLeft() && access(kInstalledDesc, F_OK) == 0)
        return 0;
    Choice choices[std::size(kExtraPorts)];
    for (size_t i = 0; i < std::size(kExtraPorts); ++i) {
        const ExtraPort &p = kExtraPorts[i];
        choices[i].on = YLIBCFileCheckKeyValue(YLIB_INFO_CONF, p.switchKey, "yes", 1) == 1;
        char port[16] = "";
        if (YLIBCFileGetKeyValue(YLIB_INFO_CONF, p.portKey, port, sizeof port, 0) <= 1)
            snprintf(port, sizeof port, "%s", p.defaultPort);
        choices[i].port = port;
    }
    // The keys stay until every firewall file was brought over: a run that
    // failed or was stopped on the way does it again. A file that could not
    // be written fails the step with the first such code (the calls after
    // it overwrite the error state): the update that ran the step is then
    // not done, and runs it again.
    RemoveKilledRewrites();
    bool replaced = true;
    int unwritten = 0;
    const auto failed = [&](int code) {
        replaced = false;
        if (unwritten == 0 && updt::steps::IsWriteFailure(code))
            unwritten = code;
    };
    for (const auto &rename : {kRenames[0], kRenames[1]})
        if (const int rc = RenameInFirewallFiles(rename[0], rename[1]); rc != 0) {
            STEP_LOG("Fail to replace %s", rename[0]);
            failed(rc);
        }

    Staging staging;
    if (!staging.Make()) {
        STEP_LOG("Failed to open %s (%s)", "/tmp/zelk_apachesys.sc", strerror(errno));
        return updt::steps::FailedWrite(YLIB_ERR_WRITE, __LINE__);
    }
    std::string desc;
    for (size_t i = 0; i < std::size(kExtraPorts); ++i) {
        const ExtraPort &p = kExtraPorts[i];
        if (choices[i].on) {
            desc += Section(p, choices[i].port);
            if (p.oldName == nullptr)
                continue;
            if (const int rc = RenameInFirewallFiles(p.oldName, p.section); rc != 0) {
                STEP_LOG("Fail to replace %s", p.oldName);
                failed(rc);
            }
        } else if (p.oldName != nullptr && ZELKFirewallServRemoveRec(p.oldName) < 0) {
            STEP_LOG("Remove service record in firewall rule fail![0x%04X %s:%d]",
                     YLIBCErrorGetCode(), YLIBCErrorGetFile(), YLIBCErrorGetLine());
            failed(YLIBCErrorGetCode());
        }
    }
    const int fd = open(staging.File().c_str(),
                        O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    bool written = fd >= 0 && fchmod(fd, 0644) == 0 &&
                   write(fd, desc.data(), desc.size()) == static_cast<ssize_t>(desc.size());
    if (fd >= 0 && close(fd) != 0)
        written = false;
    if (!written) {
        STEP_LOG("Failed to open %s (%s)", staging.File().c_str(), strerror(errno));
        return updt::steps::FailedWrite(YLIB_ERR_WRITE, __LINE__);
    }
    // The description is staged whole: an installer that could not make
    // its folder or copy it there left it unwritten.
    if (ZELKServiceConfInstall(staging.File().c_str(), ZELK_SERVICE_CONF_PLACE_SYSTEM) != 0) {
        STEP_LOG("install configue file fail! (%s)\n", kDescName);
        const int code = YLIBCErrorGetCode();
        return code == ZELK_SERVICE_ERR_INSTALL || code == YLIB_ERR_MKDIR
                   ? updt::steps::FailedWrite(YLIB_ERR_WRITE, __LINE__)
                   : -1;
    }
    if (unwritten != 0)
        return updt::steps::FailedWrite(unwritten, __LINE__);
    // Only now are the old settings no longer needed.
    if (!replaced)
        return 0;
    if (!RemoveAllKeys()) {
        STEP_LOG("YLIBCFileSetKeys %s failed", YLIB_INFO_CONF);
        return -1;
    }
    return 0;
}
