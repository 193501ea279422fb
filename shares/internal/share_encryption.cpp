#include "shares/internal/share_encryption.h"

#include <cerrno>
#include <crypt.h>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

#include "core/internal/atomic_file.h"
#include "core/internal/error_keep.h"
#include "core/internal/fd.h"
#include "core/internal/kernel_calls.h"
#include "core/internal/log.h"
#include "core/internal/shared_folder.h"
#include "core/internal/temp_file.h"
#include "shares/share_db.h"
#include "ylib_file.h"
#include "ylib_fs.h"
#include "ylib_info.h"
#include "ylib_proc.h"
#include "ylib_unicode.h"

namespace zelk::share::enc {

namespace {

constexpr const char *kWrapTool = "/usr/zelk/sbin/ecryptfs-wrap-passphrase";
constexpr const char *kUnwrapTool = "/usr/zelk/sbin/ecryptfs-unwrap-passphrase";
constexpr const char *kRewrapTool = "/usr/zelk/sbin/ecryptfs-rewrap-passphrase";
constexpr const char *kMountTool = "/usr/zelk/sbin/mount.ecryptfs";
constexpr const char *kKeyctl = "/usr/zelk/sbin/keyctl";
constexpr std::size_t kPassMax = ZELK_SHARE_ENC_PASS_MAX - 1;

// Text that held a pass phrase: wiped when it goes.
class Secret {
public:
    Secret() { text_.reserve(256); }
    explicit Secret(const char *sz) : Secret() { text_.assign(sz != nullptr ? sz : ""); }
    ~Secret() { Wipe(); }
    Secret(const Secret &) = delete;
    Secret &operator=(const Secret &) = delete;
    Secret(Secret &&other) noexcept : Secret() { text_.swap(other.text_); }
    Secret &operator=(Secret &&other) noexcept
    {
        Wipe();
        text_.swap(other.text_);
        return *this;
    }
    std::string &Text() { return text_; }
    const std::string &Text() const { return text_; }
    const char *CStr() const { return text_.c_str(); }
    bool Empty() const { return text_.empty(); }

private:
    void Wipe()
    {
        explicit_bzero(text_.data(), text_.capacity());
        text_.clear();
    }
    std::string text_;
};

// crypt() in MD5 mode; empty when the C library refuses (it answers "*0").
Secret Md5Crypt(const char *szKey, const char *szSalt)
{
    auto data = std::make_unique<crypt_data>();
    std::memset(data.get(), 0, sizeof(crypt_data));
    Secret out;
    const char *hash = crypt_r(szKey, szSalt, data.get());
    if (hash != nullptr && hash[0] != '*') out.Text().assign(hash, strnlen(hash, kPassMax));
    explicit_bzero(data.get(), sizeof(crypt_data));
    return out;
}

// "$1$" and the eight characters of the key salt setting; the built-in salt
// when the setting is absent, so key files made before stay readable.
Secret SaltString()
{
    const ylib::ErrorStateKeeper keep;
    char value[64] = {};
    std::string salt = ZELK_SHARE_ENC_SALT_DEFAULT;
    if (YLIBCFileGetKeyValue(YLIB_INFO_DEFAULTS_CONF, ZELK_SHARE_ENC_SALT_KEY, value, sizeof value,
                             0) > 1)
        salt = value;
    Secret s;
    s.Text() = "$1$" + salt.substr(0, 8);
    return s;
}

// The wrapping pass phrase of a share's key file: crypt(name, salt).
Secret WrapPassOf(const char *szName)
{
    const Secret salt = SaltString();
    return Md5Crypt(szName, salt.CStr());
}

std::optional<off_t> RegularSize(const std::string &path)
{
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return st.st_size;
}

// The size a wrap of this content gives: the tools keep up to 15 bytes of
// pass phrase in 32 bytes, anything longer (the hashed form) in 64.
off_t WrappedSize(const Secret &content) { return content.Text().size() <= 15 ? 32 : 64; }

// Runs an eCryptfs pass-phrase tool with one path; the secret is its whole
// standard input. The exit status; -1 when it could not be run.
int RunKeyTool(const char *szTool, const std::string &arg, const Secret &input, int fdOut = -1)
{
    const char *argv[] = {szTool, arg.c_str(), nullptr};
    const int rc = YLIBCProcExecWithSecret(szTool, argv, nullptr, input.CStr(), fdOut, -1);
    return rc == 255 ? -1 : rc;
}

bool StartedOk(int rc) { return rc >= 0; }

struct Backup {
    std::string path;
    off_t size = 0;
};

// The share's backup: the first entry of the key folder whose text before
// its first "@" names the share (UTF-8, ignoring case).
std::optional<Backup> FindBackup(const char *szName)
{
    const ylib::ErrorStateKeeper keep;
    std::unique_ptr<DIR, int (*)(DIR *)> dir(opendir(ZELK_SHARE_ENC_KEY_DIR), closedir);
    if (!dir) return std::nullopt;
    while (const dirent *ent = readdir(dir.get())) {
        char prefix[257] = {};
        char rest[4096] = {};
        if (std::strchr(ent->d_name, '@') == nullptr) continue;
        if (std::sscanf(ent->d_name, "%256[^@]@%4095s", prefix, rest) < 1) continue;
        if (YLIBCUnicodeUTF8StrCaseCmp(prefix, szName) != 0) continue;
        const std::string path = std::string(ZELK_SHARE_ENC_KEY_DIR) + "/" + ent->d_name;
        const auto size = RegularSize(path);
        if (!size) continue;
        return Backup{path, *size};
    }
    return std::nullopt;
}

// "/bin/cp -f" as a program; false unless it ended well. What a cp that
// died or failed left at the target is no copy of the key: it goes.
bool CopyKey(const std::string &from, const std::string &to)
{
    const int rc = YLIBCProcExec("/bin/cp", "-f", from.c_str(), to.c_str(), nullptr);
    if (rc == 0) return true;
    YLOG_ERR("copy of [%s] to [%s] failed. ret=%d", from.c_str(), to.c_str(), rc);
    unlink(to.c_str());
    return false;
}

std::string NewBackupPath(const char *szName)
{
    char path[4096];
    std::snprintf(path, sizeof path, "%s/%s@%ld", ZELK_SHARE_ENC_KEY_DIR, szName,
                  static_cast<long>(time(nullptr)));
    return path;
}

// A folder of the key kind (0700) or of the share kind (0777): a non-folder
// entry is removed first; the mode is set through a descriptor of the
// folder itself, never by a path that a link could turn elsewhere.
bool EnsureFolder(const char *szPath, mode_t mode, bool blSetModeAlways)
{
    const int state = ZELKShareCheckFolderState(szPath);
    if (state < 0) return false;
    if (state == 0) {
        YLIBCProcExec("/bin/rm", "-f", szPath, nullptr);
        if (mkdir(szPath, 0700) != 0 && errno != EEXIST) return false;
    } else if (!blSetModeAlways) {
        return true;
    }
    ylib::UniqueFd fd(open(szPath, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    return fd.Valid() && fchmod(fd.Get(), mode) == 0;
}

bool FillKeyPath(ZELKSHAREENC &req)
{
    if (req.szKeyPath[0] != '\0') return true;
    const std::string path = KeyFilePath(req.szName);
    if (path.size() >= sizeof req.szKeyPath) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return false;
    }
    std::memcpy(req.szKeyPath, path.c_str(), path.size() + 1);
    return true;
}

// The share's wrapping pass phrase, its key path filled in first; empty
// (with the error state set) when either cannot be had.
Secret KeyPathAndWrapPass(ZELKSHAREENC &req)
{
    if (!FillKeyPath(req)) return Secret();
    Secret wrap = WrapPassOf(req.szName);
    if (wrap.Empty()) YLIB_SET_ERR(YLIB_ERR_GENERIC);
    return wrap;
}

void CopyPass(ZELKSHAREENC &req, const Secret &pass)
{
    explicit_bzero(req.szPassphrase, sizeof req.szPassphrase);
    std::memcpy(req.szPassphrase, pass.CStr(), std::min(pass.Text().size(), kPassMax));
}

// The record a lock or unlock works on: the caller's, or one read now that
// the action stores back and frees.
struct ActionRecord {
    ShareBlock owned;
    PZELKSHARE share = nullptr;
};

bool TakeRecord(ZELKSHAREENC &req, ActionRecord &rec)
{
    if (req.pShare != nullptr) {
        rec.share = req.pShare;
        return true;
    }
    PZELKSHARE raw = nullptr;
    if (ZELKShareGet(req.szName, &raw) != 0) {
        ZELKShareFree(raw);
        YLOG_ERR("ZELKShareGet(%s) failed, zelkerr=0x%04X", req.szName, YLIBCErrorGetCode());
        return false;
    }
    rec.owned.reset(raw);
    rec.share = raw;
    return true;
}

int StoreRecord(ZELKSHAREENC &req, ActionRecord &rec)
{
    if (!rec.owned) return 0;
    if (ZELKShareSet(req.szName, rec.owned.get(), nullptr) != 0) {
        YLOG_ERR("ZELKShareSet(%s) failed, zelkerr=0x%04X", req.szName, YLIBCErrorGetCode());
        return -1;
    }
    return 0;
}

// Unmounts the plain view and empties the user key ring; the outcome of
// each is only logged, as the share is treated as locked either way (the
// clean-up of a decryption checks the mount itself).
void UnmountShare(const char *szPath)
{
    if (YLIBCProcExec("/bin/umount", "-fk", szPath, nullptr) < 0)
        YLOG_ERR("umount(%s) failed. errno=%d/%m", szPath, errno);
    if (YLIBCProcExec(kKeyctl, "clear", "@u", nullptr) < 0)
        YLOG_ERR("encrypt(%s) failed. errno=%d/%m", szPath, errno);
    rmdir(szPath);
}

int LockRecord(ZELKSHAREENC &req, PZELKSHARE share)
{
    if ((share->flags & ZELKSHARE_FLAG_ENC_MASK) != ZELKSHARE_FLAG_ENC_MOUNTED) {
        syslog(LOG_INFO, "%s:%d [%s] is not a decrypted share.", __FILE_NAME__, __LINE__,
               req.szName);
        return 0;
    }
    UnmountShare(share->szPath);
    share->flags = (share->flags & ~ZELKSHARE_FLAG_ENC_MASK) | ZELKSHARE_FLAG_ENC_LOCKED;
    return 1;
}

// The unwrapped pass phrase of a key file: the tool's second line, read
// back through a descriptor of our own and never through a file by name.
int Unwrap(const std::string &keyPath, const Secret &wrap, Secret &out)
{
    ylib::UniqueFd mem = ylib::MemoryFile("unwrap");
    if (!mem.Valid()) {
        YLOG_ERR("popen failed.");
        YLIB_SET_ERR(YLIB_ERR_FORK);
        return -1;
    }
    Secret input;
    input.Text() = wrap.Text() + "\n";
    const int rc = RunKeyTool(kUnwrapTool, keyPath, input, mem.Get());
    if (!StartedOk(rc)) {
        YLOG_ERR("popen failed.");
        YLIB_SET_ERR(YLIB_ERR_COMMAND);
        return -1;
    }
    // A tool that failed may have printed part of a pass phrase.
    if (rc != 0) {
        YLOG_ERR("unwrap [%s] failed. ret=%d", keyPath.c_str(), rc);
        YLIB_SET_ERR(YLIB_ERR_COMMAND);
        return -1;
    }
    Secret text;
    char block[256];
    if (lseek(mem.Get(), 0, SEEK_SET) == 0) {
        ssize_t n;
        while ((n = read(mem.Get(), block, sizeof block)) > 0 && text.Text().size() < 8192)
            text.Text().append(block, static_cast<std::size_t>(n));
    }
    explicit_bzero(block, sizeof block);
    // The pass phrase is the whole second line: one that does not end is
    // cut, and saved again it would lock the data away for good.
    const std::size_t first = text.Text().find('\n');
    const std::size_t end =
        first == std::string::npos ? std::string::npos : text.Text().find('\n', first + 1);
    if (end == std::string::npos || end == first + 1) {
        YLOG_ERR("output error [%s]. error=[%d/%m]", keyPath.c_str(), errno);
        YLIB_SET_ERR(ZELK_ERR_SHARE_KEY_MISMATCH);
        return -1;
    }
    out.Text().assign(text.Text(), first + 1, end - first - 1);
    return 0;
}

// Whether text is what Md5Crypt gives under this wrapping pass phrase:
// "$1$", its salt, "$" and 22 characters of crypt's alphabet.
bool HashedForm(const char *text, const Secret &wrap)
{
    const Secret probe = Md5Crypt("", wrap.CStr());
    const std::size_t saltEnd = probe.Text().rfind('$');
    if (saltEnd == std::string::npos) return false;
    const std::string_view t(text);
    const std::string_view head(probe.Text().data(), saltEnd + 1);
    if (t.size() != probe.Text().size() || !t.starts_with(head)) return false;
    return t.substr(head.size()).find_first_not_of(
               "./0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz") ==
           std::string_view::npos;
}

bool FormSize(int keyAction, off_t &size)
{
    if (keyAction == ZELK_SHARE_KEY_PLAIN) size = 32;
    else if (keyAction == ZELK_SHARE_KEY_HASHED) size = 64;
    else return false;
    return true;
}

}  // namespace

std::string KeyFilePath(const char *szName)
{
    return std::string(ZELK_SHARE_ENC_KEY_DIR) + "/" + szName;
}

int KeyVerify(ZELKSHAREENC &req)
{
    if (req.keyAction < ZELK_SHARE_KEY_BY_SHARE || req.keyAction > ZELK_SHARE_KEY_EXPORTED) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    // A key path the caller names must be a key file, nothing else: the
    // exported form deletes it afterwards.
    if (req.szKeyPath[0] != '\0') {
        struct stat st {};
        if (lstat(req.szKeyPath, &st) == 0 && !S_ISREG(st.st_mode)) {
            YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
            return -1;
        }
    }
    Secret wrap = KeyPathAndWrapPass(req);
    if (wrap.Empty()) return -1;
    if (req.keyAction == ZELK_SHARE_KEY_BY_SHARE) {
        PZELKSHARE raw = nullptr;
        if (ZELKShareGet(req.szName, &raw) != 0) {
            ZELKShareFree(raw);
            YLOG_ERR("ShareGet(%s) failed, zelkerr=0x%04X", req.szName, YLIBCErrorGetCode());
            return -1;
        }
        ShareBlock owned(raw);
        req.keyAction = (owned->flags & ZELKSHARE_FLAG_AUTODECRYPT) != 0 ? ZELK_SHARE_KEY_PLAIN
                                                                          : ZELK_SHARE_KEY_HASHED;
    } else if (req.keyAction == ZELK_SHARE_KEY_EXPORTED) {
        wrap = SaltString();
    }

    const std::optional<Backup> backup = FindBackup(req.szName);
    const std::optional<off_t> keySize = RegularSize(req.szKeyPath);
    off_t formSize = 0;
    const bool hasForm = FormSize(req.keyAction, formSize);
    if (!keySize && req.keyAction == ZELK_SHARE_KEY_FROM_KEY) {
        YLOG_ERR("%s not found", req.szKeyPath);
        YLIB_SET_ERR(ZELK_ERR_SHARE_KEY_MISSING);
        return -1;
    }
    if (!keySize && hasForm) {
        if (backup && backup->size == formSize) {
            if (CopyKey(backup->path, req.szKeyPath)) {
                YLOG_ERR("[%s] not found, dump [%s] back", req.szKeyPath, backup->path.c_str());
            } else {
                YLOG_ERR("failed to dump [%s] back", backup->path.c_str());
                return KeySave(req);
            }
        } else {
            YLOG_ERR("%s not found. restore!", req.szKeyPath);
            // The key is made anew from the pass phrase given: whether that
            // worked is the verification's answer.
            return KeySave(req);
        }
    } else if (keySize && backup && hasForm && *keySize != formSize) {
        if (CopyKey(backup->path, req.szKeyPath))
            YLOG_ERR("[%s:%lld] size error! dump [%s] back", req.szKeyPath,
                     static_cast<long long>(*keySize), backup->path.c_str());
        else
            YLOG_ERR("[%s:%lld] size error! failed to dump [%s] back", req.szKeyPath,
                     static_cast<long long>(*keySize), backup->path.c_str());
    }

    Secret unwrapped;
    if (Unwrap(req.szKeyPath, wrap, unwrapped) != 0) return -1;
    switch (req.keyAction) {
    case ZELK_SHARE_KEY_PLAIN:
    case ZELK_SHARE_KEY_HASHED: {
        Secret expected(req.szPassphrase);
        if (req.keyAction == ZELK_SHARE_KEY_HASHED) expected = Md5Crypt(req.szPassphrase, wrap.CStr());
        if (expected.Text().size() > kPassMax) expected.Text().resize(kPassMax);
        if (!expected.Empty() && unwrapped.Text() == expected.Text()) {
            YLIBCErrorSet(0, __FILE_NAME__, __LINE__);
            return 0;
        }
        YLIB_SET_ERR(ZELK_ERR_SHARE_KEY_MISMATCH);
        return -1;
    }
    case ZELK_SHARE_KEY_FROM_KEY:
        CopyPass(req, unwrapped);
        return 0;
    default:  // exported: its pass phrase is checked against the share's key
        CopyPass(req, unwrapped);
        unlink(req.szKeyPath);
        req.szKeyPath[0] = '\0';
        req.keyAction = ZELK_SHARE_KEY_BY_SHARE;
        return KeyVerify(req);
    }
}

int KeySave(ZELKSHAREENC &req)
{
    if (req.keyAction < ZELK_SHARE_KEY_PLAIN || req.keyAction > ZELK_SHARE_KEY_EXPORTED) {
        if (req.keyAction != ZELK_SHARE_KEY_BY_SHARE) YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    Secret wrap = KeyPathAndWrapPass(req);
    if (wrap.Empty()) return -1;
    Secret content;
    bool wrapped = false;  // the key file holds the content already
    switch (req.keyAction) {
    case ZELK_SHARE_KEY_PLAIN: content.Text() = req.szPassphrase; break;
    case ZELK_SHARE_KEY_HASHED: content = Md5Crypt(req.szPassphrase, wrap.CStr()); break;
    case ZELK_SHARE_KEY_FROM_KEY:
        if (KeyVerify(req) != 0) return -1;
        // A save of this kind stopped after its wrap left the key file in
        // the hashed form: hashed again, no pass phrase would open the share
        // any more. Only the backup is left to keep.
        wrapped = HashedForm(req.szPassphrase, wrap);
        content = wrapped ? Secret(req.szPassphrase) : Md5Crypt(req.szPassphrase, wrap.CStr());
        break;
    default: {
        content.Text() = req.szPassphrase;
        wrap = SaltString();
        const std::string path = std::string(ZELK_SHARE_ENC_EXPORT_PREFIX) + req.szName;
        std::snprintf(req.szKeyPath, sizeof req.szKeyPath, "%s", path.c_str());
        break;
    }
    }
    if (content.Empty()) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    if (!EnsureFolder(ZELK_SHARE_ENC_KEY_DIR, 0700, true)) {
        YLOG_ERR("Failed to create encrypt key dir.");
        YLIB_SET_ERR(YLIB_ERR_MKDIR);
        return -1;
    }
    if (req.keyAction == ZELK_SHARE_KEY_EXPORTED) {
        // The download file lies in /tmp: made afresh by us, 0600, before
        // the tool writes a key into it, so no planted file or link gets it.
        // A folder another user left at the name cannot be unlinked: it
        // is set aside.
        if (unlink(req.szKeyPath) != 0 && errno != ENOENT) ylib::shared::SetAside(req.szKeyPath);
        ylib::UniqueFd fd(open(req.szKeyPath, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                               0600));
        if (!fd.Valid()) {
            YLOG_ERR("open(%s) failed. errno=%d/%m", req.szKeyPath, errno);
            YLIB_SET_ERR(YLIB_ERR_OPEN);
            return -1;
        }
    }
    if (!wrapped) {
        Secret input;
        input.Text() = content.Text() + "\n" + wrap.Text() + "\n";
        const int rc = RunKeyTool(kWrapTool, req.szKeyPath, input);
        if (!StartedOk(rc)) {
            YLOG_ERR("wrap key failed.");
            YLIB_SET_ERR(YLIB_ERR_COMMAND);
            return -1;
        }
        // A tool that failed, or a file that is not what a wrap of this
        // content gives, is no key: reporting it saved would lock the data
        // away.
        const std::optional<off_t> size = RegularSize(req.szKeyPath);
        if (rc != 0 || !size || *size != WrappedSize(content)) {
            YLOG_ERR("wrap key failed. ret=%d", rc);
            YLIB_SET_ERR(YLIB_ERR_WRITE);
            return -1;
        }
    }
    if (req.keyAction == ZELK_SHARE_KEY_EXPORTED) return 0;

    // The dated backup is the key's only other copy: a save whose copy did
    // not end well fails, and asked again (it finds the key file saved
    // already) makes the copy.
    bool backedUp = true;
    const std::optional<Backup> backup = FindBackup(req.szName);
    if (!backup && wrapped) {
        // The stopped save removed the old backup and made no new one.
        backedUp = CopyKey(req.szKeyPath, NewBackupPath(req.szName));
        YLOG_ERR("share[%s] restore key file", req.szName);
    } else if (backup) {
        if ((req.keyAction == ZELK_SHARE_KEY_FROM_KEY && backup->size == 32) ||
            (req.keyAction == ZELK_SHARE_KEY_PLAIN && backup->size == 64)) {
            unlink(backup->path.c_str());
            backedUp = CopyKey(req.szKeyPath, NewBackupPath(req.szName));
            YLOG_ERR("share[%s] restore key file", req.szName);
        } else if ((req.keyAction == ZELK_SHARE_KEY_HASHED && backup->size != 64) ||
                   (req.keyAction == ZELK_SHARE_KEY_PLAIN && backup->size != 32)) {
            unlink(backup->path.c_str());
        }
    } else if (req.keyAction == ZELK_SHARE_KEY_PLAIN || req.keyAction == ZELK_SHARE_KEY_HASHED) {
        const std::string path = NewBackupPath(req.szName);
        backedUp = CopyKey(req.szKeyPath, path);
        YLOG_ERR("first mount enc share[%s], backup key file[%s]", req.szName, path.c_str());
    }
    if (!backedUp) {
        YLIB_SET_ERR(YLIB_ERR_COMMAND);
        return -1;
    }
    return 0;
}

int Lock(ZELKSHAREENC &req)
{
    ActionRecord rec;
    if (!TakeRecord(req, rec)) return -1;
    if (LockRecord(req, rec.share) == 0) return 0;
    return StoreRecord(req, rec);
}

int Unlock(ZELKSHAREENC &req)
{
    ActionRecord rec;
    if (req.pShare != nullptr) req.pShare->lenEncKey = req.lenEncKey;
    if (!TakeRecord(req, rec)) return -1;
    PZELKSHARE share = rec.share;
    if ((share->flags & ZELKSHARE_FLAG_ENC_MASK) != ZELKSHARE_FLAG_ENC_LOCKED) {
        syslog(LOG_INFO, "%s:%d [%s] is not an encrypted share.", __FILE_NAME__, __LINE__,
               req.szName);
        return 0;
    }
    if (KeyVerify(req) != 0) {
        syslog(LOG_DEBUG, "%s:%d KeyVerify failed.", __FILE_NAME__, __LINE__);
        return -1;
    }
    // The lower folder of the record in hand, whichever it is.
    PZELKSHARE const callerShare = req.pShare;
    req.pShare = share;
    const int pathRc = ZELKShareEncryptionPathGet(&req);
    req.pShare = callerShare;
    if (pathRc != 0) {
        YLOG_ERR("get EncPath failed.");
        return -1;
    }
    for (const char *folder : {static_cast<const char *>(req.szEncPath),
                               static_cast<const char *>(share->szPath)}) {
        if (!EnsureFolder(folder, 0777, false)) {
            YLOG_ERR("Failed to mkdir(%s)", folder);
            if (YLIBCErrorGetCode() == 0) YLIB_SET_ERR(YLIB_ERR_MKDIR);
            return -1;
        }
    }
    if (share->lenEncKey != 16) share->lenEncKey = 32;
    char options[1024];
    const int n = std::snprintf(options, sizeof options,
                                "key=passphrase:passphrase_passwd_fd=0,ecryptfs_cipher=aes,"
                                "ecryptfs_key_bytes=%d,ecryptfs_passthrough=n,no_sig_cache,"
                                "ecryptfs_enable_filename_crypto=y",
                                share->lenEncKey);
    if (n < 0 || static_cast<std::size_t>(n) >= sizeof options) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    // An unlock killed after its mount and before the record was stored
    // left the plain view mounted: it goes first, so this mount is the
    // only one and a lock leaves no plain view behind.
    if (ZELKFSHasMountPoint(share->szPath) == 1)
        YLIBCProcExec("/bin/umount", "-fk", share->szPath, nullptr);
    Secret input;
    input.Text() = std::string("passphrase_passwd=") + req.szPassphrase + "\n";
    const char *argv[] = {kMountTool, req.szEncPath, share->szPath, "-o", options, nullptr};
    const int rc = YLIBCProcExecWithSecret(kMountTool, argv, nullptr, input.CStr(), -1, -1);
    if (rc < 0 || rc == 255) {
        YLOG_ERR("decrypt(%s) failed.", req.szName);
        YLIB_SET_ERR(YLIB_ERR_COMMAND);
        return -1;
    }
    // A mount that failed leaves the bare folder at the share path: calling
    // the share unlocked would let clients write plain data into it.
    if (rc != 0) {
        YLOG_ERR("decrypt(%s) failed. ret=%d", req.szName, rc);
        YLIB_SET_ERR(YLIB_ERR_COMMAND);
        return -1;
    }
    share->flags = (share->flags & ~ZELKSHARE_FLAG_ENC_MASK) | ZELKSHARE_FLAG_ENC_MOUNTED;
    return StoreRecord(req, rec);
}

int KeyExport(ZELKSHAREENC &req)
{
    const std::string path = std::string(ZELK_SHARE_ENC_EXPORT_PREFIX) + req.szName;
    // Only the file the key save made (root's, closed to others) is served;
    // whatever else stands at the name in /tmp counts as missing and is set
    // aside, never sent as the key.
    ylib::UniqueFd fd = ylib::shared::OpenOwn(path.c_str(), O_RDONLY);
    if (!fd.Valid()) {
        syslog(LOG_DEBUG, "%s:%d %s open failed.", __FILE_NAME__, __LINE__, path.c_str());
        YLIB_SET_ERR(YLIB_ERR_NOT_EXIST);
        ylib::shared::SetAside(path.c_str());
        return -1;
    }
    int result = 0;
    if (std::printf("Content-Type:application/octet-stream\n"
                    "Content-Disposition:inline; filename=\"%s.key\"\n\n",
                    req.szName) < 0)
        result = -1;
    char block[64];
    ssize_t n;
    while (result == 0 && (n = read(fd.Get(), block, sizeof block)) > 0) {
        if (std::fwrite(block, 1, static_cast<std::size_t>(n), stdout) != static_cast<std::size_t>(n)) {
            YLOG_ERR("after write");
            YLIB_SET_ERR(YLIB_ERR_WRITE);
            result = -1;
        }
    }
    explicit_bzero(block, sizeof block);
    if (std::fflush(stdout) != 0 && result == 0) {
        YLOG_ERR("after write");
        YLIB_SET_ERR(YLIB_ERR_WRITE);
        result = -1;
    }
    unlink(path.c_str());
    return result;
}

int KeyRename(ZELKSHAREENC &req)
{
    if (req.pShare == nullptr || req.pShare->szName == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    const char *oldName = req.pShare->szName;
    if (std::strcmp(oldName, req.szName) == 0) return 0;
    if (BlYLIBIsShareName(oldName) != 1) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    const std::string oldKey = KeyFilePath(oldName);
    const std::string newKey = KeyFilePath(req.szName);
    std::snprintf(req.szKeyPath, sizeof req.szKeyPath, "%s", oldKey.c_str());
    const Secret oldWrap = WrapPassOf(oldName);
    const Secret newWrap = WrapPassOf(req.szName);
    if (oldWrap.Empty() || newWrap.Empty()) {
        YLIB_SET_ERR(YLIB_ERR_GENERIC);
        return -1;
    }
    // A rename that got as far as taking the old name's key away left the
    // key whole at the new name, in the new name's wrap: nothing is left.
    if (!RegularSize(oldKey) && RegularSize(newKey)) {
        std::snprintf(req.szKeyPath, sizeof req.szKeyPath, "%s", newKey.c_str());
        return 0;
    }
    // The rewrap works on a copy: the old name's key stays in its own wrap
    // until the new one stands whole at the new name, so a rename that
    // failed or was cut anywhere is done again from it (rewrapped in place,
    // a key the retry rewraps twice opens under no name).
    ylib::RemoveDeadTemporaries(newKey);
    ylib::ScopedTempFile copy;
    if (!copy.Make(newKey + "." + std::to_string(getpid()) + ".").Valid()) {
        YLOG_ERR("Cannot make a copy beside [%s], errno=%d/%m", newKey.c_str(), errno);
        YLIB_SET_ERR(YLIB_ERR_OPEN);
        return -1;
    }
    if (const int rc = ylib::CopyFileContent(oldKey.c_str(), copy.CStr()); rc != 0) {
        YLOG_ERR("Copy of the key [%s] failed. zelkerr=0x%04X", oldKey.c_str(), rc);
        YLIB_SET_ERR(rc);
        return -1;
    }
    Secret input;
    input.Text() = oldWrap.Text() + "\n" + newWrap.Text() + "\n";
    const int rc = RunKeyTool(kRewrapTool, copy.Path(), input);
    // A key left wrapped under the old name's pass phrase would no longer
    // open under the new name: a failed rewrap fails the rename.
    if (rc != 0) {
        YLOG_ERR("rewrap key failed.");
        YLIB_SET_ERR(YLIB_ERR_COMMAND);
        return -1;
    }
    if (ylib::SyncAndRenameIntoPlace(copy.CStr(), newKey.c_str()) != 0) {
        YLOG_ERR("Rename [%s] to [%s] failed, errno=%d/%m", copy.CStr(), newKey.c_str(), errno);
        YLIB_SET_ERR(YLIB_ERR_RENAME);
        return -1;
    }
    copy.Keep();
    if ((unlink(oldKey.c_str()) != 0 && errno != ENOENT) || !ylib::SyncFolderOf(oldKey)) {
        YLOG_ERR("Remove [%s] failed, errno=%d/%m", oldKey.c_str(), errno);
        YLIB_SET_ERR(YLIB_ERR_WRITE);
        return -1;
    }
    std::snprintf(req.szKeyPath, sizeof req.szKeyPath, "%s", newKey.c_str());
    return 0;
}

int CleanUp(ZELKSHAREENC &req)
{
    if (req.pShare == nullptr || req.pShare->szName == nullptr || req.pShare->szPath == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    PZELKSHARE share = req.pShare;
    // The key files carry the name the share had while it was encrypted,
    // which is the record's, not the name it is changing to.
    const char *keyName = BlYLIBIsShareName(share->szName) == 1 ? share->szName : req.szName;
    FillKeyPath(req);
    if (ZELKShareEncryptionPathGet(&req) != 0) return 0;
    LockRecord(req, share);
    // A plain view still mounted (umount died or failed) hides the share
    // path: the lower folder cannot take it, and the keys stay with it.
    if (ZELKFSHasMountPoint(share->szPath) == 1) {
        YLOG_ERR("[%s] is still mounted; its encryption stays.", share->szPath);
        YLIB_SET_ERR(YLIB_ERR_COMMAND);
        return -1;
    }
    if (const std::optional<Backup> backup = FindBackup(keyName)) unlink(backup->path.c_str());
    struct stat st {};
    if (lstat(share->szPath, &st) == 0 && !S_ISDIR(st.st_mode)) unlink(share->szPath);
    unlink(KeyFilePath(keyName).c_str());
    if (rename(req.szEncPath, share->szPath) != 0 && errno != ENOENT) {
        YLOG_ERR("Rename [%s] to [%s] failed, errno=%d/%m", req.szEncPath, share->szPath, errno);
        YLIB_SET_ERR(YLIB_ERR_RENAME);
        return -1;
    }
    return 0;
}

}  // namespace zelk::share::enc
