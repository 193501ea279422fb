/*
 * Finds the plug-in scripts of an event, asks each for the version it was written for, and runs
 * them before or after an action. ZELKPluginIScan goes through two folders by way of
 * ZELKPluginIEnumDir, which passes over what others than root own or may write and has
 * ZELKPluginICheckSdkModVer start each remaining script to read its version line. The accepted
 * paths land in the caller's list and may be kept in gKeptScans for the next scan of the same
 * event and version. ZELKPluginIRunAll later walks such a list, running one script after another.
 */
#include "core/internal/plugin.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "core/internal/child.h"
#include "core/internal/fd.h"
#include "core/internal/firmware_steady.h"
#include "core/internal/log.h"
#include "core/internal/spawn.h"
#include "ylib_file.h"
#include "ylib_proc.h"
#include "ylib_string.h"

namespace ylib::plugin {

namespace {

// The row with a null module ends the search in ZELKPluginIModVerGet, so it has to stay last.
constexpr PLUGIN_MOD_VER kModVer[] = {
    {"share", 2, 0}, {"user", 1, 0}, {"service", 1, 0}, {"net", 1, 0}, {"group", 1, 0},
    {nullptr, -1, -1},
};

// Longest version line read (as a 1024-byte line buffer would hold).
constexpr size_t kLineMax = 1023;

// Rounds up, so 0.4 ms left gives 1 and 0 means the deadline has really passed. A passed deadline
// gives 0 rather than a negative number, which poll would take as no limit at all.
int ms_left(std::chrono::steady_clock::time_point deadline)
{
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline -
                                                                   std::chrono::steady_clock::now());
    return left.count() <= 0 ? 0 : static_cast<int>(left.count());
}

// What root may run: owned by root, writable by nobody else.
bool root_only(const struct stat &st)
{
    return st.st_uid == 0 && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// stat follows symbolic links, so a link to a regular file passes too.
bool is_regular(const char *path)
{
    struct stat st {};
    return stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

// The first output line of "path --sdk-mod-ver", run directly with the
// scripts' environment and quiet input and error. A script that has not
// ended by the limit is killed with its process group. nullopt with the
// code set: 0x0900 when it cannot be started, 0x0A00 without a line.
std::optional<std::string> version_answer(const char *path)
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        YLIB_SET_ERR(YLIB_ERR_OPEN);
        return std::nullopt;
    }
    UniqueFd rd(fds[0]);
    UniqueFd wr(fds[1]);
    child::SigchldGuard guard;
    // Set before the script starts: starting, reading and waiting for its end share this one limit
    // instead of each having its own.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(ZELK_PLUGIN_TIMEOUT);
    char *const argv[] = {const_cast<char *>(path), const_cast<char *>("--sdk-mod-ver"), nullptr};
    // The script sees PATH and nothing else of this process's environment.
    char *const envp[] = {const_cast<char *>("PATH=" ZELK_PLUGIN_PATH), nullptr};
    spawn::Setup setup;
    setup.out = wr.Get();
    // Its own process group, so that the kill reaches what it started.
    setup.newSession = true;
    setup.closeOthers = true;
    setup.envp = envp;
    spawn::Child script(path, argv, setup);
    // This process's own write end must go, or the read below would not see the end of output when
    // the script closes its side.
    wr.Reset();
    if (script.State() == spawn::Child::Start::NoProcess) {
        YLOG_ERR("fork error, errno=%m");
        YLIB_SET_ERR(YLIB_ERR_OPEN);
        return std::nullopt;
    }

    std::string line;
    bool ended = false;  // end of output, newline or line limit reached
    while (!ended) {
        pollfd p{rd.Get(), POLLIN, 0};
        const int left = ms_left(deadline);
        if (left == 0)
            break;
        const int r = poll(&p, 1, left);
        if (r < 0 && errno == EINTR)
            continue;
        // On a timeout or a poll failure the loop is left with whatever has been read so far; the
        // wait below deals with the script.
        if (r <= 0)
            break;
        char buf[256];
        const ssize_t n = read(rd.Get(), buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ended = true;
            break;
        }
        // Bytes after the newline are dropped: "1.0\nready" leaves "1.0\n" in line.
        for (ssize_t i = 0; i < n && !ended; ++i) {
            line.push_back(buf[i]);
            ended = buf[i] == '\n' || line.size() == kLineMax;
        }
    }

    // Give it the rest of the limit to end, then end it.
    int status = 0;
    // A script that is not in the Running state is not waited for and counts as ended.
    const auto waited = script.State() == spawn::Child::Start::Running
                            ? script.WaitUntil(deadline, status)
                            : spawn::Child::Waited::Ended;
    if (waited == spawn::Child::Waited::TimedOut)
        YLOG_ERR("%s does not answer its version in %d seconds; killed.", path,
                 ZELK_PLUGIN_TIMEOUT);
    // Covers a failed wait as well as a timeout. The second wait has no deadline, as it follows
    // the SIGKILL.
    if (waited != spawn::Child::Waited::Ended) {
        script.Signal(SIGKILL);
        script.Wait(status);
    }
    // Only the text decides: a script that printed its version and then hung is killed, yet its
    // line still counts, and the exit status is not looked at.
    if (line.empty()) {
        YLIB_SET_ERR(YLIB_ERR_READ);
        return std::nullopt;
    }
    return line;
}

}  // namespace

// The row returned belongs to the static table, so it stays valid and is not to be freed; nullptr
// means an unknown module. szModule must not be null.
const PLUGIN_MOD_VER *ZELKPluginIModVerGet(const char *szModule)
{
    for (const PLUGIN_MOD_VER *row = kModVer; row->module != nullptr; ++row) {
        if (std::strcmp(row->module, szModule) == 0)
            return row;
    }
    return nullptr;
}

bool ZELKPluginICheckSdkModVer(const char *szPath, int major, int minor)
{
    if (!is_regular(szPath)) {
        YLIB_SET_ERR(YLIB_ERR_NOT_EXIST);
        return false;
    }
    auto line = version_answer(szPath);
    if (!line)
        return false;
    if (YLIBCStrTrimSpace(line->data(), nullptr) < 0)
        return false;
    int gotMajor = 0;
    int gotMinor = 0;
    // Text after the second number is ignored, so "1.0.3" reads as 1 and 0; a line without two
    // numbers is refused.
    if (std::sscanf(line->c_str(), "%d.%d", &gotMajor, &gotMinor) != 2)
        return false;
    // The major must be equal and the script's minor no newer than the one offered: for 1.2,
    // scripts answering 1.0 or 1.2 pass, while 1.3 and 2.0 do not.
    return gotMajor == major && gotMinor <= minor;
}

// Appends to *ppList the full path of each script that passes. A missing or refused folder is no
// error and gives 0; -1 means that the listing or a push failed, and paths pushed before that stay
// in the list.
int ZELKPluginIEnumDir(const char *szDir, int major, int minor, PYLIBSZLIST *ppList)
{
    // Scripts run as root: a folder that someone else owns or may write is
    // not trusted.
    struct stat st {};
    if (stat(szDir, &st) != 0 || !S_ISDIR(st.st_mode))
        return 0;
    if (!root_only(st)) {
        YLOG_ERR("%s is not owned by root or is writable by others; its plug-ins are not run.",
                 szDir);
        return 0;
    }
    PYLIBSZLIST names = YLIBCSzListAlloc(1024);
    if (names == nullptr || YLIBCFileEnumDir(szDir, nullptr, &names, YLIB_FILE_ENUM_REG) < 0) {
        YLOG_ERR("Plugin file enum fail!:%s[0x%04X %s:%d]", szDir, YLIBCErrorGetCode(),
                 YLIBCErrorGetFile(), YLIBCErrorGetLine());
        YLIBCSzListFree(names);
        return -1;
    }
    int result = 0;
    for (int i = 0; i < names->nItem && result == 0; ++i) {
        const std::string path = std::string(szDir) + "/" + names->item[i];
        struct stat script {};
        // One unfit script is logged and passed over; the others in the folder still get their
        // turn.
        if (stat(path.c_str(), &script) != 0 || !root_only(script)) {
            YLOG_ERR("%s is not owned by root or is writable by others; not run.", path.c_str());
            continue;
        }
        if (ZELKPluginICheckSdkModVer(path.c_str(), major, minor) &&
            YLIBCSzListPush(ppList, path.c_str()) < 0)
            result = -1;
    }
    YLIBCSzListFree(names);
    return result;
}

namespace {

// The scripts a scan accepted, by event and version.
SteadyAnswers<std::vector<std::string>> gKeptScans;

}  // namespace

int ZELKPluginIScan(const char *szEvent, int major, int minor, PYLIBSZLIST *ppList)
{
    // Each change of thousands in one batch would look at both folders of
    // its event again, and find the same scripts.
    const unsigned steady = FirmwareSteady::Current();
    const std::string scan =
        std::string(szEvent) + " " + std::to_string(major) + "." + std::to_string(minor);
    // A hit starts no script at all: the kept paths are appended just as a fresh scan would append
    // them.
    if (const auto kept = gKeptScans.Known(scan, steady)) {
        for (const std::string &script : *kept)
            if (YLIBCSzListPush(ppList, script.c_str()) < 0)
                return -1;
        return 0;
    }
    // The caller's list may already hold entries, and only those added here belong to this event:
    // with 3 there before and 2 found, items 3 and 4 are kept.
    const int first = *ppList != nullptr ? (*ppList)->nItem : 0;
    for (const char *format : {ZELK_PLUGIN_DIR, ZELK_PLUGIN_LOCAL_DIR}) {
        char dir[4096];
        const int n = std::snprintf(dir, sizeof dir, format, szEvent);
        // A cut-off path could name another folder, so one that does not fit is an error.
        if (n < 0 || static_cast<size_t>(n) >= sizeof dir) {
            YLIB_SET_ERR(YLIB_ERR_BUFFER_SMALL);
            return -1;
        }
        if (ZELKPluginIEnumDir(dir, major, minor, ppList) != 0)
            return -1;
    }
    // A steady value of 0 means nothing is kept. Since a failure in either folder has returned by
    // now, a partial scan is not kept; one that found no script is, as an empty list.
    if (steady != 0 && *ppList != nullptr) {
        std::vector<std::string> scripts;
        for (int i = first; i < (*ppList)->nItem; ++i)
            scripts.emplace_back((*ppList)->item[i]);
        gKeptScans.Keep(scan, steady, std::move(scripts));
    }
    return 0;
}

// Sets each pair of the hash as a variable in this process's own environment, replacing one of the
// same name. It stops at the first failure, and the variables set up to then remain.
int ZELKPluginIExportArgs(const YLIBSZHASH *pArgs)
{
    PYLIBSZLIST keys = YLIBCSzListAlloc(1024);
    if (keys == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_NO_MEMORY);
        return -1;
    }
    int result = YLIBCSzHashEnumKey(pArgs, &keys) < 0 ? -1 : 0;
    for (int i = 0; result == 0 && i < keys->nItem; ++i) {
        const char *value = YLIBCSzHashGetValue(pArgs, keys->item[i]);
        if (value == nullptr || setenv(keys->item[i], value, 1) != 0)
            result = -1;
    }
    YLIBCSzListFree(keys);
    return result;
}

int ZELKPluginIRunOne(const char *szPath, int type)
{
    int result = -1;
    if (szPath == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
    } else if (!is_regular(szPath)) {
        YLIB_SET_ERR(YLIB_ERR_NOT_EXIST);
    } else {
        // Any type other than ZELK_PLUGIN_ACTION_PRE runs the script with "--post".
        const char *arg = type == ZELK_PLUGIN_ACTION_PRE ? "--pre" : "--post";
        result = YLIBCProcTimedExecWithEnv(ZELK_PLUGIN_TIMEOUT, szPath, arg, nullptr) < 0 ? -1 : 0;
    }
    if (result != 0)
        YLOG_ERR("Fail to execute service plugin script (%s %d) [0x%04X %s:%d]",
                 szPath ? szPath : "(null)", type, YLIBCErrorGetCode(), YLIBCErrorGetFile(),
                 YLIBCErrorGetLine());
    return result;
}

void ZELKPluginIRunAll(const PLUGIN_COMMON_DATA *pCtx, int type)
{
    if (pCtx->plugins == nullptr)
        return;
    // Results are dropped, so a failing script is logged by ZELKPluginIRunOne but neither stops
    // the ones after it nor reaches the caller, not even for "--pre".
    for (int i = 0; i < pCtx->plugins->nItem; ++i)
        ZELKPluginIRunOne(pCtx->plugins->item[i], type);
}

}  // namespace ylib::plugin
