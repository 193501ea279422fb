#include "testing/support/old_tree.h"

#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

#include "core/internal/fd.h"
#include "testing/support/fixture.h"

namespace ylib_testing::old_tree {

namespace {

struct Meta {
    mode_t mode = 0644;
    uid_t uid = 0;
    gid_t gid = 0;
};

// Paths below the folder (absolute, as the tree lays them out), recursively.
void walk(const std::string &base, const std::string &rel, std::set<std::string> &out)
{
    DIR *d = opendir((base + rel).c_str());
    if (d == nullptr) return;
    while (const dirent *e = readdir(d)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        const std::string path = rel + "/" + name;
        struct stat st {};
        if (lstat((base + path).c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode))
            walk(base, path, out);
        else
            out.insert(path);
    }
    closedir(d);
}

// "target path" lines of the tree's "links" file.
std::map<std::string, std::string> readLinks(const std::string &treeDir)
{
    std::map<std::string, std::string> links;
    std::ifstream in(treeDir + "/links");
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string target, path;
        fields >> target >> path;
        links[path] = target;
    }
    return links;
}

std::string linkTarget(const std::string &path)
{
    char buf[4096];
    const ssize_t n = readlink(path.c_str(), buf, sizeof buf);
    return n < 0 ? std::string() : std::string(buf, static_cast<size_t>(n));
}

std::map<std::string, Meta> readModes(const std::string &treeDir)
{
    std::map<std::string, Meta> modes;
    std::ifstream in(treeDir + "/modes");
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string mode, path;
        unsigned uid = 0, gid = 0;
        fields >> mode >> uid >> gid >> path;
        modes[path] = {static_cast<mode_t>(std::stoul(mode, nullptr, 8)), uid, gid};
    }
    return modes;
}

// Expected text may stand for what a step stamps with the clock: "{{DAY}}"
// a day count since 1970 (today or yesterday), "{{TIME}}" eight upper-case
// hex digits of seconds since 1970 within the last day, "{{N}}" what a
// step draws at random (digits and commas, as a crontab field).
bool matches(const std::string &want, const std::string &got)
{
    if (want.find("{{") == std::string::npos) return want == got;
    std::string pattern;
    std::vector<char> kinds;
    for (size_t i = 0; i < want.size();) {
        if (want.compare(i, 7, "{{DAY}}") == 0) {
            pattern += "([0-9]+)";
            kinds.push_back('D');
            i += 7;
        } else if (want.compare(i, 8, "{{TIME}}") == 0) {
            pattern += "([0-9A-F]{8})";
            kinds.push_back('T');
            i += 8;
        } else if (want.compare(i, 5, "{{N}}") == 0) {
            pattern += "([0-9,]+)";
            kinds.push_back('N');
            i += 5;
        } else {
            if (std::strchr(".^$|()[]{}*+?\\", want[i]) != nullptr) pattern += '\\';
            pattern += want[i++];
        }
    }
    std::smatch m;
    if (!std::regex_match(got, m, std::regex(pattern))) return false;
    const long now = static_cast<long>(std::time(nullptr));
    for (size_t k = 0; k < kinds.size(); ++k) {
        const std::string v = m[k + 1].str();
        if (kinds[k] == 'N') continue;
        if (kinds[k] == 'D') {
            const long day = std::stol(v);
            if (day != now / 86400 && day != now / 86400 - 1) return false;
        } else {
            const long t = std::stol(v, nullptr, 16);
            if (t > now + 60 || t < now - 86400) return false;
        }
    }
    return true;
}

std::set<std::string> filesOf(const std::string &treeDir)
{
    std::set<std::string> files;
    walk(treeDir + "/root", "", files);
    return files;
}

}  // namespace

void load(const std::string &treeDir, unsigned build)
{
    const auto modes = readModes(treeDir);
    for (const std::string &path : filesOf(treeDir)) {
        Meta m;
        if (auto it = modes.find(path); it != modes.end()) m = it->second;
        // A link an earlier run made there gives way to the old file.
        struct stat st {};
        if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) unlink(path.c_str());
        writeFile(path, readFile(treeDir + "/root" + path), m.mode, m.uid, m.gid);
    }
    for (const auto &[path, target] : readLinks(treeDir)) {
        const size_t slash = path.rfind('/');
        if (slash != std::string::npos && slash > 0) makeDir(path.substr(0, slash));
        unlink(path.c_str());
        if (symlink(target.c_str(), path.c_str()) != 0)
            throw FixtureError("cannot link " + path + ": " + std::strerror(errno));
    }
    writeFile(kVersionFile, "majorversion=\"4\"\nbuildnumber=\"" + std::to_string(build) + "\"\n");
}

std::vector<int> upgrade(const std::string &updater)
{
    std::vector<int> statuses;
    for (const char *event : {"before_network_start", "before_space_assemble",
                              "before_qlamd_start", "before_service_start"})
        statuses.push_back(
            run({updater, "-c", event, "-p", kVersionFile}).status);
    return statuses;
}

std::vector<std::string> differences(const std::string &loadedDir, const std::string &expectedDir,
                                     const std::vector<std::string> &ownedFolders)
{
    const auto expected = filesOf(expectedDir);
    const auto modes = readModes(expectedDir);
    const auto links = readLinks(expectedDir);
    std::set<std::string> all = filesOf(loadedDir);
    all.insert(expected.begin(), expected.end());
    for (const auto &[path, target] : readLinks(loadedDir)) all.insert(path);
    for (const auto &[path, target] : links) all.insert(path);
    std::set<std::string> owned;
    for (const auto &folder : ownedFolders) walk("", folder, owned);
    std::vector<std::string> out;
    for (const std::string &path : owned)
        if (all.count(path) == 0) out.push_back(path + ": not expected");
    for (const std::string &path : all) {
        struct stat st {};
        const bool present = lstat(path.c_str(), &st) == 0;
        if (auto link = links.find(path); link != links.end()) {
            if (!present)
                out.push_back(path + ": missing");
            else if (!S_ISLNK(st.st_mode))
                out.push_back(path + ": not a link");
            else if (linkTarget(path) != link->second)
                out.push_back(path + ": link to " + linkTarget(path) + ", expected " +
                              link->second);
            continue;
        }
        if (expected.count(path) == 0) {
            if (present) out.push_back(path + ": expected gone");
            continue;
        }
        if (!present) {
            out.push_back(path + ": missing");
            continue;
        }
        Meta m;
        if (auto it = modes.find(path); it != modes.end()) m = it->second;
        if (!S_ISREG(st.st_mode)) {
            out.push_back(path + ": not a regular file");
            continue;
        }
        const std::string got = readFile(path);
        const std::string want = readFile(expectedDir + "/root" + path);
        if (!matches(want, got)) out.push_back(path + ": content\n--- expected\n" + want + "--- got\n" + got);
        if ((st.st_mode & 07777) != m.mode || st.st_uid != m.uid || st.st_gid != m.gid) {
            std::ostringstream o;
            o << path << ": mode " << std::oct << (st.st_mode & 07777) << std::dec << " owner "
              << st.st_uid << ":" << st.st_gid << ", expected " << std::oct << m.mode << std::dec
              << " " << m.uid << ":" << m.gid;
            out.push_back(o.str());
        }
    }
    return out;
}

std::string snapshot(const std::string &loadedDir, const std::string &expectedDir,
                     const std::vector<std::string> &ownedFolders)
{
    std::set<std::string> all = filesOf(loadedDir);
    for (const std::string &path : filesOf(expectedDir)) all.insert(path);
    for (const auto &[path, target] : readLinks(loadedDir)) all.insert(path);
    for (const auto &[path, target] : readLinks(expectedDir)) all.insert(path);
    for (const auto &folder : ownedFolders) walk("", folder, all);
    std::ostringstream o;
    for (const std::string &path : all) {
        struct stat st {};
        if (lstat(path.c_str(), &st) != 0) {
            o << path << ": none\n";
            continue;
        }
        o << path << ": " << std::oct << (st.st_mode & 07777) << std::dec << " " << st.st_uid
          << ":" << st.st_gid << "\n";
        o << (S_ISLNK(st.st_mode) ? "-> " + linkTarget(path) + "\n" : readFile(path));
    }
    return o.str();
}

namespace {

// The whole content of an open file. pread, not read: the stand-in layer
// looks up the file behind every read() (to tell a device's reads apart),
// which a walk of whole folders need not pay for.
std::string contentOf(int fd, const std::string &path, off_t size)
{
    std::string body;
    body.reserve(static_cast<size_t>(size > 0 ? size : 0));
    char buf[65536];
    for (off_t at = 0;;) {
        const ssize_t got = pread(fd, buf, sizeof buf, at);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) throw FixtureError("read " + path + ": " + std::strerror(errno));
        if (got == 0) return body;
        body.append(buf, static_cast<size_t>(got));
        at += got;
    }
}

// What a file held when last read, by path: a sweep reads the same folders
// (the host's /etc below the overlay among them) at every point, and most
// of their files never change. The kernel sets a file's change time at
// every write and every change of its owner or mode, and no program can
// set it back; a file whose change time was well before that read (beyond
// the clock's tick, so no write in the same tick can hide) and whose
// identity, size and times are the same now holds the same bytes.
struct Read {
    dev_t dev;
    ino_t ino;
    off_t size;
    timespec mtime, ctime;
    std::string body;
};
std::map<std::string, Read> gReads;

// Seconds a file's last change must lie before the read for the read to
// be kept.
constexpr time_t kSettled = 2;

bool sameTime(const timespec &a, const timespec &b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

bool unchanged(const Read &r, const struct stat &st)
{
    return r.dev == st.st_dev && r.ino == st.st_ino && r.size == st.st_size &&
           sameTime(r.mtime, st.st_mtim) && sameTime(r.ctime, st.st_ctim);
}

// A folder is walked on its own file system only: a folder mounted inside
// it (the build tree the throw-away root binds in when it lies below /tmp)
// is no part of the tree and is never saved, compared or restored. Only
// folders are told apart by device: the throw-away root's overlay gives its
// files the device of the layer they lie in, not the overlay's. Each entry
// is named relative to its open folder, so no path is looked up whole
// again.
void collect(int dirFd, const char *name, const std::string &path, State &out, dev_t device)
{
    struct stat st {};
    if (fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0 ||
        (S_ISDIR(st.st_mode) && st.st_dev != device))
        return;
    Entry e;
    e.mode = st.st_mode & 07777;
    e.uid = st.st_uid;
    e.gid = st.st_gid;
    if (S_ISLNK(st.st_mode)) {
        e.kind = 'l';
        char buf[4096];
        const ssize_t n = readlinkat(dirFd, name, buf, sizeof buf);
        if (n > 0) e.body.assign(buf, static_cast<size_t>(n));
    } else if (S_ISDIR(st.st_mode)) {
        e.kind = 'd';
        out.insert_or_assign(path, e);
        const int fd = openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        DIR *d = fd < 0 ? nullptr : fdopendir(fd);
        if (d == nullptr) {
            if (fd >= 0) close(fd);
            return;
        }
        std::vector<std::string> names;
        while (const dirent *de = readdir(d)) {
            const std::string entry = de->d_name;
            if (entry != "." && entry != "..") names.push_back(entry);
        }
        try {
            for (const auto &entry : names)
                collect(dirfd(d), entry.c_str(), path + "/" + entry, out, device);
        } catch (...) {
            closedir(d);
            throw;
        }
        closedir(d);
        return;
    } else if (S_ISREG(st.st_mode)) {
        if (const auto kept = gReads.find(path); kept != gReads.end() && unchanged(kept->second, st)) {
            e.body = kept->second.body;
        } else {
            timespec now{};
            clock_gettime(CLOCK_REALTIME, &now);
            const ylib::UniqueFd fd(openat(dirFd, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
            if (!fd.Valid()) throw FixtureError("open " + path + ": " + std::strerror(errno));
            e.body = contentOf(fd.Get(), path, st.st_size);
            // Kept only when the file was settled before this read began
            // and is still the file that was stat'ed.
            struct stat after {};
            if (st.st_ctim.tv_sec + kSettled < now.tv_sec && fstat(fd.Get(), &after) == 0 &&
                after.st_dev == st.st_dev && after.st_ino == st.st_ino &&
                sameTime(after.st_ctim, st.st_ctim))
                gReads.insert_or_assign(path, Read{st.st_dev, st.st_ino, st.st_size, st.st_mtim,
                                                   st.st_ctim, e.body});
            else
                gReads.erase(path);
        }
    } else {
        e.kind = '?';
    }
    out.insert_or_assign(path, std::move(e));
}

}  // namespace

State state(const std::vector<std::string> &folders)
{
    State out;
    for (const auto &f : folders) {
        struct stat st {};
        if (lstat(f.c_str(), &st) == 0) collect(AT_FDCWD, f.c_str(), f, out, st.st_dev);
    }
    return out;
}

void restore(const State &saved, const std::vector<std::string> &folders)
{
    restore(saved, state(folders));
}

void restore(const State &saved, const State &now)
{
    // Deepest paths first, so a folder is empty when its turn comes.
    for (auto it = now.rbegin(); it != now.rend(); ++it) {
        const auto want = saved.find(it->first);
        if (want != saved.end() && want->second.kind == it->second.kind) continue;
        if (it->second.kind == 'd')
            removeTree(it->first);
        else
            unlink(it->first.c_str());
    }
    for (const auto &[path, e] : saved) {
        const auto got = now.find(path);
        if (got != now.end() && got->second == e) continue;
        if (e.kind == 'd') {
            mkdir(path.c_str(), e.mode);
            chown(path.c_str(), e.uid, e.gid);
            chmod(path.c_str(), e.mode);
        } else if (e.kind == 'l') {
            unlink(path.c_str());
            if (symlink(e.body.c_str(), path.c_str()) != 0)
                throw FixtureError("cannot link " + path + ": " + std::strerror(errno));
            lchown(path.c_str(), e.uid, e.gid);
        } else if (e.kind == 'f') {
            writeFile(path, e.body, e.mode, e.uid, e.gid);
        }
    }
}

std::string stateDifferences(const State &want, const State &got)
{
    const auto describe = [](const Entry *e) {
        if (e == nullptr) return std::string("none");
        std::ostringstream o;
        o << e->kind << " " << std::oct << e->mode << std::dec << " " << e->uid << ":" << e->gid;
        if (e->kind != 'd') o << " [" << e->body.substr(0, 2000) << "]";
        return o.str();
    };
    const auto line = [&](const std::string &path, const Entry *a, const Entry *b) {
        return path + ":\n  want " + describe(a) + "\n  got  " + describe(b) + "\n";
    };
    // Both are ordered by path: one pass over the two side by side.
    std::string out;
    auto a = want.begin(), b = got.begin();
    while (a != want.end() || b != got.end()) {
        if (b == got.end() || (a != want.end() && a->first < b->first)) {
            out += line(a->first, &a->second, nullptr);
            ++a;
        } else if (a == want.end() || b->first < a->first) {
            out += line(b->first, nullptr, &b->second);
            ++b;
        } else {
            if (!(a->second == b->second)) out += line(a->first, &a->second, &b->second);
            ++a;
            ++b;
        }
    }
    return out;
}

}  // namespace ylib_testing::old_tree
