/*
 * Checks NFS rules and rewrites the export files, in which a folder's line lists its clients with
 * their options. Existing entries are read through a library loaded at run time and turned back
 * into text by AppendPathLine and AppendEntry; RewrittenContent joins them with the new rules of
 * the folder being changed. RewriteFiles and MovePath take the exports lock, then RewriteLocked
 * prepares every file as a temporary before it renames the first. The Valid functions must be
 * called beforehand, since the writing functions do not repeat their tests.
 */
#include "shares/internal/nfs_exports.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

#include "core/internal/atomic_file.h"
#include "core/internal/fd.h"
#include "core/internal/fd_io.h"
#include "core/internal/log.h"
#include "core/internal/runtime_library.h"
#include "shares/volume_path.h"
#include "ylib_lock.h"
#include "ylib_unicode.h"

namespace zelk::nfs {

namespace {

// How long a writer waits for another one to finish with the files.
constexpr int kLockSeconds = 10;

// AppendEntry writes the client name without escaping, so blanks, commas, parentheses and "#",
// which have a meaning in the line format, are not in the set. strchr also matches the terminating
// zero; ValidClient passes only bytes in front of it.
bool ClientChar(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           std::strchr(".*?:/@_-", c) != nullptr;
}

bool EscapedPathByte(unsigned char c)
{
    // Controls, white space and the bytes the line format itself uses.
    return c < 0x20 || c == 0x7f || c == ' ' || c == '"' || c == '#' || c == '\\';
}

// The library for one read; closed again when the read is over.
class ExportLib {
public:
    bool Load()
    {
        if (!library_.Open(ZELK_NFS_EXPORT_LIB, RTLD_LAZY)) {
            YLOG_ERR("dlopen failed. error = (%s)\n", library_.Error().c_str());
            return false;
        }
        // The chain ends at the first function that is missing. Resolve has closed the library by
        // then, so after false none of the three pointers may be called.
        return Resolve("setexportent", set_) && Resolve("getexportent", get_) &&
               Resolve("endexportent", end_);
    }
    // Filled by Load and callable only while library_ is open, so not after this object is gone.
    ZELK_SETEXPORTENT_FN set_ = nullptr;
    ZELK_GETEXPORTENT_FN get_ = nullptr;
    ZELK_ENDEXPORTENT_FN end_ = nullptr;

private:
    template <typename Fn> bool Resolve(const char *name, Fn &fn)
    {
        fn = library_.Function<Fn>(name);
        if (fn == nullptr) {
            YLOG_ERR("dlsym failed. error=(%s)\n", library_.ErrorOr(name));
            library_.Close();
            return false;
        }
        return true;
    }
    ylib::RuntimeLibrary library_;
};

// Gives nullopt both when the file cannot be opened and when reading breaks off; an empty file
// gives an empty string.
std::optional<std::string> ReadWhole(const char *path)
{
    ylib::UniqueFd fd(::open(path, O_RDONLY | O_CLOEXEC));
    std::string text;
    if (!fd.Valid() || !ylib::ReadAll(fd.Get(), text))
        return std::nullopt;
    return text;
}

// The array holds count pairs of low and high. {5, 5, 10, 20} with count 2 adds "5,10-20," after
// the name. The closing comma is right because AppendEntry always writes more options after the
// ranges.
void AppendIdRanges(std::string &out, const char *name, const int32_t *ranges, int32_t count)
{
    if (ranges == nullptr || count <= 0)
        return;
    out += name;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t low = ranges[2 * i], high = ranges[2 * i + 1];
        // Two 32-bit numbers with their signs, the dash, the comma and the terminator need at most
        // 25 bytes.
        char item[32];
        if (low == high)
            std::snprintf(item, sizeof item, "%d,", low);
        else
            std::snprintf(item, sizeof item, "%d-%d,", low, high);
        out += item;
    }
}

}  // namespace

// The terminator is looked for first, within the field, so that the comparison here and the path
// tests of the two callers below never read past the field.
bool ValidRulePath(const char *szPath, std::size_t cbField)
{
    return szPath != nullptr && std::memchr(szPath, '\0', cbField) != nullptr &&
           std::strncmp(szPath, "/volume", 7) == 0;
}

bool ValidDroppedPath(const char *szPath, std::size_t cbField)
{
    return ValidRulePath(szPath, cbField) && zelk::share::IsNormalVolumePath(szPath);
}

bool ValidExportPath(const char *szPath, std::size_t cbField)
{
    return ValidRulePath(szPath, cbField) && zelk::share::IsShareFolderPath(szPath);
}

// The name must end inside its field, have 1 to ZELK_NFS_CLIENT_MAX characters and use only those
// that ClientChar allows.
bool ValidClient(const char *szClient, std::size_t cbField)
{
    if (szClient == nullptr)
        return false;
    const void *end = std::memchr(szClient, '\0', cbField);
    if (end == nullptr)
        return false;
    const std::size_t len = static_cast<std::size_t>(static_cast<const char *>(end) - szClient);
    if (len == 0 || len > ZELK_NFS_CLIENT_MAX)
        return false;
    for (std::size_t i = 0; i < len; ++i)
        if (!ClientChar(static_cast<unsigned char>(szClient[i])))
            return false;
    return true;
}

// A rule list without clients passes as long as its path does; RewrittenContent then takes the
// folder out of the file.
bool ValidRules(const ZELKNFSRULES &rules)
{
    if (!ValidExportPath(rules.szPath))
        return false;
    for (const ZELKNFSRULE *r = rules.pRule; r != nullptr; r = r->pNext)
        if (!ValidClient(r->szClient))
            return false;
    return true;
}

// Calls visit once for each entry the library returns, that is, once per client and not once per
// folder. false means that the library could not be loaded, and visit was not called then.
bool ReadEntries(const char *szFile, const std::function<void(const exportent &)> &visit)
{
    ExportLib lib;
    if (!lib.Load())
        return false;
    lib.set_(szFile, "r");
    while (const exportent *ent = lib.get_(0, 1))
        visit(*ent);
    lib.end_();
    return true;
}

// Changes only what the rule decides and the fixed options at the end; other fields of the entry,
// such as the host name, stay as the caller set them.
void RuleToEntry(const ZELKNFSRULE &rule, exportent &ent)
{
    if (rule.writable == 0)
        ent.e_flags |= ZELK_NFSEXP_READONLY;
    else
        ent.e_flags &= ~ZELK_NFSEXP_READONLY;
    switch (rule.squash) {
    case ZELK_NFS_SQUASH_ADMIN:
        ent.e_flags |= ZELK_NFSEXP_ROOTSQUASH;
        // This id is what EntryToRule later tells ADMIN from GUEST by, so both functions must use
        // the same number.
        ent.e_anonuid = 1024;
        ent.e_anongid = 100;
        break;
    case ZELK_NFS_SQUASH_GUEST:
        ent.e_flags |= ZELK_NFSEXP_ROOTSQUASH;
        ent.e_anonuid = 1025;
        ent.e_anongid = 100;
        break;
    case ZELK_NFS_SQUASH_NONE:
        ent.e_flags &= ~ZELK_NFSEXP_ROOTSQUASH;
        ent.e_anonuid = 0;
        ent.e_anongid = 0;
        break;
    // An unknown squash value leaves the squash flag and the anonymous ids as they came in.
    default:
        break;
    }
    // Only 0 and 1 are acted on; another value keeps the flag that the entry already has.
    if (rule.sync == 0)
        ent.e_flags |= ZELK_NFSEXP_ASYNC;
    else if (rule.sync == 1)
        ent.e_flags &= ~ZELK_NFSEXP_ASYNC;
    ent.e_fslocmethod = ZELK_NFS_FSLOC_NONE;
    // These options have no counterpart in a rule, so they get fixed values whatever the entry
    // held before: the ones here go off, the two below go on.
    ent.e_flags &= ~(ZELK_NFSEXP_INSECURE | ZELK_NFSEXP_ALLSQUASH | ZELK_NFSEXP_NOHIDE |
                     ZELK_NFSEXP_FSID | ZELK_NFSEXP_CROSSMOUNT | ZELK_NFSEXP_NOACL);
    ent.e_flags |= ZELK_NFSEXP_NOSUBTREE | ZELK_NFSEXP_NOAUTHNLM;
}

// The reverse of RuleToEntry for the three settings of a rule. A squashed entry with an anonymous
// uid other than 1024 reads as GUEST, so 1025 and 65534 give the same rule.
void EntryToRule(const exportent &ent, ZELKNFSRULE &rule)
{
    rule.writable = (ent.e_flags & ZELK_NFSEXP_READONLY) == 0;
    if ((ent.e_flags & ZELK_NFSEXP_ROOTSQUASH) == 0)
        rule.squash = ZELK_NFS_SQUASH_NONE;
    else
        rule.squash = ent.e_anonuid == 1024 ? ZELK_NFS_SQUASH_ADMIN : ZELK_NFS_SQUASH_GUEST;
    rule.sync = (ent.e_flags & ZELK_NFSEXP_ASYNC) == 0;
}

// The line end comes first because the line stays open: AppendEntry adds the clients behind the
// path. A space becomes "\040" and "#" becomes "\043", so neither can end the path or start a
// comment.
void AppendPathLine(std::string &out, std::string_view path)
{
    out += '\n';
    for (const char ch : path) {
        // Without the unsigned cast, UTF-8 bytes from 0x80 up could be negative and count as
        // control characters; this way they are copied unchanged.
        const auto c = static_cast<unsigned char>(ch);
        if (EscapedPathByte(c)) {
            // A backslash, three octal digits (a byte is at most 377) and the terminator fill the
            // five bytes exactly.
            char code[5];
            std::snprintf(code, sizeof code, "\\%03o", c);
            out += code;
        } else {
            out += ch;
        }
    }
}

// Each option brings its own comma, and the anonymous ids close the list. A writable, synchronous
// ADMIN rule for "host1" gives a tab and
// "host1(rw,sync,no_wdelay,root_squash,insecure_locks,anonuid=1024,anongid=100)".
void AppendEntry(std::string &out, const exportent &ent)
{
    const int32_t f = ent.e_flags;
    out += '\t';
    out += ent.e_hostname != nullptr ? ent.e_hostname : "";
    out += '(';
    out += (f & ZELK_NFSEXP_READONLY) ? "ro," : "rw,";
    out += (f & ZELK_NFSEXP_ASYNC) ? "async,no_wdelay," : "sync,no_wdelay,";
    if (f & ZELK_NFSEXP_NOHIDE)
        out += "nohide,";
    if (f & ZELK_NFSEXP_CROSSMOUNT)
        out += "crossmnt,";
    if (f & ZELK_NFSEXP_INSECURE)
        out += "insecure,";
    out += (f & ZELK_NFSEXP_ROOTSQUASH) ? "root_squash," : "no_root_squash,";
    if (f & ZELK_NFSEXP_ALLSQUASH)
        out += "all_squash,";
    // The flag means "no check", so text is written when it is absent.
    if ((f & ZELK_NFSEXP_NOSUBTREE) == 0)
        out += "subtree_check,";
    if (f & ZELK_NFSEXP_NOAUTHNLM)
        out += "insecure_locks,";
    if (f & ZELK_NFSEXP_NOACL)
        out += "noacl,";
    if (f & ZELK_NFSEXP_FSID)
        out += "fsid=" + std::to_string(ent.e_fsid) + ",";
    if (ent.e_uuid != nullptr)
        out += std::string("fsid=") + ent.e_uuid + ",";
    // An empty mount point is a valid setting and gives "mountpoint,", while "/mnt" gives
    // "mountpoint=/mnt,"; null means that the option is not set.
    if (ent.e_mountpoint != nullptr) {
        out += "mountpoint";
        if (ent.e_mountpoint[0] != '\0') {
            out += '=';
            out += ent.e_mountpoint;
        }
        out += ',';
    }
    const char *locData = ent.e_fslocdata != nullptr ? ent.e_fslocdata : "";
    switch (ent.e_fslocmethod) {
    case ZELK_NFS_FSLOC_NONE:
        break;
    case ZELK_NFS_FSLOC_REFER:
        out += std::string("refer=") + locData + ",";
        break;
    case ZELK_NFS_FSLOC_REPLICA:
        out += std::string("replicas=") + locData + ",";
        break;
    // The entry is still written, only without this option.
    default:
        YLOG_ERR("unknown fsloc method for %s:%s", ent.e_hostname != nullptr ? ent.e_hostname : "",
                 ent.e_path);
        break;
    }
    AppendIdRanges(out, "squash_uids=", ent.e_squids, ent.e_nsquids);
    AppendIdRanges(out, "squash_gids=", ent.e_sqgids, ent.e_nsqgids);
    out += "anonuid=" + std::to_string(ent.e_anonuid) + ",anongid=" +
           std::to_string(ent.e_anongid) + ")";
}

// Only reads the file and builds the new text in memory, so a false answer leaves nothing to undo.
// Entries of szTarget are dropped and its new rules go to the end; with pRules null the folder
// just disappears from the text.
bool RewrittenContent(const char *szFile, const char *szTarget, const ZELKNFSRULES *pRules,
                      std::string &out)
{
    out.clear();
    struct stat st {};
    bool missing = false;
    if (::stat(szFile, &st) != 0) {
        // Only a file that does not exist may count as empty. Doing so for other errors would lose
        // the entries that the file still holds.
        if (errno != ENOENT) {
            YLOG_ERR("%s NOT found, errno=%s", szFile, std::strerror(errno));
            return false;
        }
        missing = true; // a missing file is an empty one
    } else if (!S_ISREG(st.st_mode)) {
        YLOG_ERR("%s NOT found, errno=%s", szFile, std::strerror(EINVAL));
        return false;
    }
    if (!missing) {
        std::string previous;
        bool first = true;
        const bool read = ReadEntries(szFile, [&](const exportent &ent) {
            const char *path = ent.e_path;
            if (std::memchr(path, '\0', sizeof ent.e_path) == nullptr)
                return; // the library's record is damaged; nothing to copy
            // Letter case is ignored, so rules for "/volume1/Data" also replace the entries of
            // "/volume1/data".
            if (YLIBCUnicodeUTF8StrCaseCmp(path, szTarget) == 0)
                return;
            // Clients of one folder arrive as separate entries. A new line starts only when the
            // path changes: (a, h1), (a, h2), (b, h3) give two lines, the first with two clients.
            // The first flag makes sure that the very first entry opens a line.
            if (first || previous != path) {
                AppendPathLine(out, path);
                previous = path;
                first = false;
            }
            AppendEntry(out, ent);
        });
        if (!read)
            return false;
    }
    if (pRules != nullptr && pRules->pRule != nullptr) {
        // A path line without clients would export the folder to every
        // host, so rules without a client write no line at all.
        AppendPathLine(out, pRules->szPath);
        for (const ZELKNFSRULE *r = pRules->pRule; r != nullptr; r = r->pNext) {
            exportent ent{};
            // The entry points at this local copy, which lives until AppendEntry has put its text
            // into out.
            char client[ZELK_NFS_CLIENT_SIZE];
            std::memcpy(client, r->szClient, sizeof client);
            ent.e_hostname = client;
            RuleToEntry(*r, ent);
            AppendEntry(out, ent);
        }
    }
    return true;
}

namespace {

// The "exports" lock, held while the object lives.
class ExportsLock {
public:
    ExportsLock()
    {
        // The lock is tried for up to kLockSeconds. A failure is only remembered, so whoever
        // creates the object has to ask Held() before touching the files.
        held_ = YLIBCFileLock(YLIB_LOCK_EXPORTS | YLIB_LOCK_EX | YLIB_LOCK_NB, kLockSeconds) == 0;
        if (!held_)
            YLOG_ERR("Failed to lock exports");
    }
    ~ExportsLock()
    {
        if (held_)
            YLIBCFileUnlock(YLIB_LOCK_EXPORTS);
    }
    ExportsLock(const ExportsLock &) = delete;
    ExportsLock &operator=(const ExportsLock &) = delete;
    bool Held() const { return held_; }

private:
    bool held_ = false;
};

// The caller must hold the exports lock. The first loop writes the new content of every file to a
// temporary, so a failure there leaves all the export files as they were; the second loop renames
// them one by one.
int RewriteLocked(const std::vector<FileRules> &files, const char *szTarget)
{
    struct Pending {
        const char *file;
        std::optional<std::string> old; // content before, nullopt: none
        ylib::AtomicFile temp;
    };
    std::vector<std::unique_ptr<Pending>> pending;
    for (const auto &[file, pRules] : files) {
        std::string content;
        if (!RewrittenContent(file, szTarget, pRules, content))
            return -1;
        auto p = std::make_unique<Pending>();
        p->file = file;
        // old stays nullopt only for a file that does not exist. A file that exists but cannot be
        // read must end the call, or the way back below would delete it.
        if (::access(file, F_OK) == 0) {
            p->old = ReadWhole(file);
            if (!p->old) {
                YLOG_ERR("%s NOT found, errno=%s", file, std::strerror(errno));
                return -1;
            }
        }
        if (const int rc = p->temp.Create(file); rc != 0) {
            YLOG_ERR("failed to mkstemp %s, errno=%s", file, std::strerror(errno));
            YLIB_SET_ERR(rc);
            return -1;
        }
        // The flush brings out write errors, such as a full disk, while no file has been replaced
        // yet.
        if (!ylib::WriteAll(p->temp.Stream(), content) || std::fflush(p->temp.Stream()) != 0) {
            YLOG_ERR("failed to open %s, errno=%s", p->temp.TempPath().c_str(),
                     std::strerror(errno));
            YLIB_SET_ERR(YLIB_ERR_WRITE);
            return -1;
        }
        pending.push_back(std::move(p));
    }
    for (std::size_t i = 0; i < pending.size(); ++i) {
        Pending &p = *pending[i];
        const std::string temp = p.temp.TempPath();
        const int rc = p.temp.Commit(::geteuid(), ::getegid(), 0600);
        if (rc == 0)
            continue;
        YLOG_ERR("failed to rename %s to %s, errno=%s", temp.c_str(), p.file, std::strerror(errno));
        YLIB_SET_ERR(rc);
        // The files are read together: the ones already replaced get their
        // old content back.
        for (std::size_t j = 0; j < i; ++j) {
            Pending &done = *pending[j];
            // If the second of two files fails (i is 1), the first is put back to its old content,
            // or removed when it did not exist before.
            if (done.old)
                ylib::ReplaceFileContent(done.file, *done.old, ::geteuid(), ::getegid(), 0600);
            else
                ::unlink(done.file);
        }
        return -1;
    }
    return 0;
}

using RulesPtr = std::unique_ptr<ZELKNFSRULES, decltype(&ZELKNFSRuleFree)>;

// The rules of a path in one file: -1 failure, 0 none, 1 found.
int RulesOf(const char *szFile, const char *szPath, RulesPtr &out)
{
    PZELKNFSRULES raw = nullptr;
    const int found = ZELKNFSRuleGet(szFile, szPath, &raw);
    // out owns the rules only when some were found; otherwise it is emptied, so callers can test
    // the pointer instead of the number.
    out.reset(found == 1 ? raw : nullptr);
    if (found < 0)
        YLOG_ERR("Failed to get NFS rule by %s", szPath);
    return found;
}

}  // namespace

// Writes all given files under one lock, so that other holders of the lock do not see one file
// changed and the other not.
int RewriteFiles(const std::vector<FileRules> &files, const char *szTarget)
{
    const ExportsLock lock;
    if (!lock.Held())
        return -1;
    return RewriteLocked(files, szTarget);
}

// Carries the rules of szOld over to szNew in both export files. It holds the lock from the first
// read to the last rename, and so calls RewriteLocked directly; RewriteFiles would ask for the
// same lock again.
int MovePath(const char *szFrom, const char *szOld, const char *szNew)
{
    // A path moved onto itself keeps its rules where they are.
    if (std::strcmp(szOld, szNew) == 0)
        return 0;
    const ExportsLock lock;
    if (!lock.Held())
        return -1;
    RulesPtr given(nullptr, &ZELKNFSRuleFree);
    if (RulesOf(szFrom, szOld, given) < 0)
        return -1;
    std::vector<RulesPtr> owned;
    std::vector<FileRules> rewrites;
    for (const char *file : {ZELK_NFS_EXPORTS, ZELK_NFS_EXPORTS_MAP}) {
        // Done under the lock that RewriteLocked's callers hold as long as their temporaries
        // exist.
        ylib::RemoveDeadTemporaries(file);
        RulesPtr own(nullptr, &ZELKNFSRuleFree);
        // The rules from szFrom are the fallback. A file with rules of its own for the old path
        // keeps those, and one without gets the rules of szFrom; if neither has any, the file is
        // skipped.
        ZELKNFSRULES *rules = given.get();
        if (std::strcmp(file, szFrom) != 0) {
            if (RulesOf(file, szOld, own) < 0)
                return -1;
            if (own)
                rules = own.get();
        }
        if (rules == nullptr)
            continue;
        // The new path goes into the rules, while RewriteLocked gets the old path as its target,
        // so one rewrite drops the old line and adds the new one.
        std::memcpy(rules->szPath, szNew, std::strlen(szNew) + 1);
        rewrites.push_back({file, rules});
        // rewrites holds plain pointers, so the rules must stay alive until RewriteLocked is done.
        // Moving the owner does not move the rules themselves.
        owned.push_back(std::move(own));
    }
    // A folder without rules in either file is a success, and nothing is written.
    if (rewrites.empty())
        return 0;
    if (RewriteLocked(rewrites, szOld) != 0) {
        YLOG_ERR("Failed to set path NFS rule from %s to %s", szOld, szNew);
        return -1;
    }
    return 0;
}

}  // namespace zelk::nfs
