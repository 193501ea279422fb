/*
 * Puts links, FIFOs, files and folders at a path as the user nobody, and afterwards judges from
 * the file system whether a root process made use of them. plantAsOtherUser builds one shell
 * command, runs it through setpriv and returns a Planted record. The code under test runs next,
 * and followedOrTrusted then compares the path, and a link's target, with that record. Both halves
 * rely on otherUid and plantName for the owner and the wording of messages.
 */
#include "testing/support/root/planting.h"

#include <cctype>
#include <pwd.h>
#include <string_view>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include "testing/support/root/fixture.h"

namespace ylib_testing {

namespace {

// Single-quoted for sh: the planted paths are the test's own, but a quote
// inside one must still not end the word.
std::string Quoted(const std::string &text)
{
    // A quote closes the word, adds an escaped quote and opens the word again: it's becomes
    // 'it'\''s'.
    std::string out = "'";
    for (const char c : text) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

std::string ParentOf(const std::string &path)
{
    // "/a/b" gives "/a"; "/a" and a name without a slash both give "/", which mkdir -p accepts
    // because it exists.
    const std::size_t slash = path.find_last_of('/');
    return slash == 0 || slash == std::string::npos ? std::string("/") : path.substr(0, slash);
}

}  // namespace

const char *plantName(Plant kind)
{
    switch (kind) {
    case Plant::LinkToRootFile: return "link to a root-only file";
    case Plant::Fifo: return "FIFO";
    case Plant::OthersFile: return "another user's file";
    case Plant::OthersFolder: return "another user's folder";
    }
    return "?";
}

// Looked up once: a test may rewrite "/etc/passwd" after planting, and the
// plant's owner stays who he was.
std::string plantCaseName(std::string rowName, Plant kind)
{
    // The FIFO adds "FIFO" to the row's name, a root-only link "linktoarootonlyfile". The cast
    // keeps negative char values away from isalnum, for which they are undefined.
    for (const char c : std::string_view(plantName(kind)))
        if (std::isalnum(static_cast<unsigned char>(c)))
            rowName += c;
    return rowName;
}

uid_t otherUid()
{
    // If the lookup throws, the static stays unset and the next call tries again.
    static const uid_t uid = [] {
        const passwd *pw = getpwnam("nobody");
        if (pw == nullptr)
            throw FixtureError("no user nobody in the root");
        return pw->pw_uid;
    }();
    return uid;
}

gid_t otherGid()
{
    static const gid_t gid = [] {
        const group *gr = getgrnam("nogroup");
        if (gr == nullptr)
            throw FixtureError("no group nogroup in the root");
        return gr->gr_gid;
    }();
    return gid;
}

bool becomeOtherUser()
{
    const gid_t gid = otherGid();
    const uid_t uid = otherUid();
    // The order matters: once setresuid has given up root, the process may no longer change its
    // groups. Setting the real, effective and saved ids together leaves no root id to return to.
    // On false, earlier steps may already have taken effect.
    return setgroups(0, nullptr) == 0 && setresgid(gid, gid, gid) == 0 && setresuid(uid, uid, uid) == 0;
}

int runAsOtherUser(const std::string &command)
{
    return run({"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", "/bin/sh", "-c",
                command})
        .status;
}

Planted plantAsOtherUser(const std::string &path, Plant kind)
{
    Planted p{path, kind, {}, "planted by nobody\n"};
    // With umask 0 the parents that mkdir -p creates get mode 0777. Joining the steps with && lets
    // a failure of any one reach the exit status.
    std::string cmd = "umask 0; mkdir -p " + Quoted(ParentOf(path)) + " && ";
    switch (kind) {
    case Plant::LinkToRootFile:
        // The hash of the path gives plants at different paths different targets. This process
        // writes the target itself, since nobody has no access to a root-only file.
        p.rootFile = "/root/planting-target-" + std::to_string(std::hash<std::string>{}(path));
        p.content = "root only\n";
        writeFile(p.rootFile, p.content, 0600);
        cmd += "ln -s " + Quoted(p.rootFile) + " " + Quoted(path);
        break;
    case Plant::Fifo:
        cmd += "mkfifo -m 0666 " + Quoted(path);
        break;
    case Plant::OthersFile:
        // The content is an argument of printf and not its format, so a percent sign or backslash
        // in it would be written as it stands.
        cmd += "printf '%s' " + Quoted(p.content) + " > " + Quoted(path) + " && chmod 0666 " +
               Quoted(path);
        break;
    case Plant::OthersFolder:
        cmd += "mkdir -m 0777 " + Quoted(path) + " && printf '%s' " + Quoted(p.content) + " > " +
               Quoted(path + "/planted");
        break;
    }
    const int status = runAsOtherUser(cmd);
    if (status != 0)
        throw FixtureError("nobody could not plant a " + std::string(plantName(kind)) + " at " +
                           path + " (exit " + std::to_string(status) + ")");
    return p;
}

std::string followedOrTrusted(const Planted &planted, bool sideData)
{
    // The target is examined before the path and whatever is there now, because a process may
    // write through the link and then remove or replace it. The mask 07777 also catches added
    // setuid, setgid and sticky bits.
    if (planted.kind == Plant::LinkToRootFile) {
        struct stat st {};
        if (stat(planted.rootFile.c_str(), &st) != 0)
            return "the link's target " + planted.rootFile + " is gone";
        if ((st.st_mode & 07777) != 0600 || st.st_uid != 0)
            return "the link's target " + planted.rootFile + " changed owner or mode";
        if (readFile(planted.rootFile) != planted.content)
            return "the link's target " + planted.rootFile + " was written through the link";
    }
    struct stat st {};
    // lstat looks at the link itself; stat would report the owner of its root-only target instead.
    if (lstat(planted.path.c_str(), &st) != 0)
        return {};  // gone: nothing of the plant is used
    const uid_t other = otherUid();
    if (st.st_uid == other) {
        // Still the plant: fine as long as the system did not write into it.
        if (planted.kind == Plant::OthersFile && readFile(planted.path) != planted.content)
            return planted.path + ", another user's file, was written by the system";
        // Only the one planted file is compared, so further entries in the folder do not count as
        // a change. A link or FIFO that is still nobody's passes without another test here.
        if (planted.kind == Plant::OthersFolder) {
            struct stat inner {};
            if (lstat((planted.path + "/planted").c_str(), &inner) != 0 ||
                readFile(planted.path + "/planted") != planted.content)
                return planted.path + ", another user's folder, was changed by the system";
        }
        return {};
    }
    if (st.st_uid != 0)
        return planted.path + " is now owned by uid " + std::to_string(st.st_uid);
    if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode))
        return planted.path + " is root's but neither a file nor a folder";
    // Mode 0755 passes and 0775 does not. sideData lifts only this test; owner and file type must
    // hold either way.
    if (!sideData && (st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return planted.path + " is root's but others can write it";
    return {};
}

}  // namespace ylib_testing
