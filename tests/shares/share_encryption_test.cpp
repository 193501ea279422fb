// Shared-folder encryption: key files in their two forms and their backups,
// the unlock and lock of the plain view, the export, renames and clean-up,
// with the eCryptfs programs' stand-ins.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "testing/support/fixtures/share_volumes.h"
#include "testing/support/fixtures/shares.h"
#include "testing/support/root/fixture.h"
#include "testing/support/standins/ecryptfs_tools.h"
#include "testing/support/standins/standin.h"
#include "ylib_error.h"
#include "zelk_share.h"

namespace {

using namespace ylib_testing;

const std::string kKeyDir = ZELK_SHARE_ENC_KEY_DIR;
const char *const kPass = "Tr1cky pass";  // 11 bytes: the short form

std::string WrapOf(const std::string &name, const std::string &salt = "Qm7tVx2k")
{
    return ylib_testing::md5Crypt(name, salt);
}

ZELKSHAREENC Request(const char *name, int keyAction, const char *pass = "")
{
    ZELKSHAREENC r{};
    std::snprintf(r.szName, sizeof r.szName, "%s", name);
    std::snprintf(r.szPassphrase, sizeof r.szPassphrase, "%s", pass);
    r.keyAction = keyAction;
    return r;
}

off_t SizeOf(const std::string &path)
{
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

// The backups of a share in the key folder.
std::vector<std::string> BackupsOf(const std::string &prefix)
{
    std::vector<std::string> out;
    if (DIR *d = opendir(kKeyDir.c_str())) {
        while (dirent *e = readdir(d))
            if (std::strncmp(e->d_name, (prefix + "@").c_str(), prefix.size() + 1) == 0)
                out.push_back(kKeyDir + "/" + e->d_name);
        closedir(d);
    }
    return out;
}

struct EncryptedShare {
    ShareVolumes volumes;
    ylib_testing::Tools tools = ylib_testing::installEcryptfsTools();
    explicit EncryptedShare(const char *encryption = "show", const char *extra = "")
    {
        writeShareAccounts({"alice"});
        writeSmbConf(std::string("[global]\n\tworkgroup=WORKGROUP\n[docs]\n\tpath=/volume1/docs\n"
                                 "\tencryption=") + encryption + "\n" + extra);
        makeDir("/volume1/@docs@", 0777);
        writeFile("/volume1/@docs@/enciphered", "xx");
    }
};

TEST(ShareEncryption, KeyFormsSaveVerifyAndBackups)
{
    EncryptedShare fx;
    const std::string key = kKeyDir + "/docs";

    // Form 2 wraps the pass phrase under crypt(name, salt); the first save
    // keeps a backup; the key folder is 0700.
    ZELKSHAREENC save = Request("docs", ZELK_SHARE_KEY_PLAIN, kPass);
    ASSERT_EQ(ZELKShareEncryptionAction(ZELK_SHARE_ENC_KEY_SAVE, &save), 0);
    EXPECT_EQ(SizeOf(key), 32);
    EXPECT_EQ(ylib_testing::unwrapKeyFile(key, WrapOf("docs")), kPass);
    struct stat st {};
    ASSERT_EQ(stat(kKeyDir.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    ASSERT_EQ(BackupsOf("docs").size(), 1u);
    EXPECT_EQ(SizeOf(BackupsOf("docs")[0]), 32);

    struct Check {
        const char *what;
        int keyAction;
        const char *pass;
        int result, code;
    };
    for (const Check &c : {Check{"right pass phrase", ZELK_SHARE_KEY_PLAIN, kPass, 0, 0},
                           Check{"wrong pass phrase", ZELK_SHARE_KEY_PLAIN, "other", -1, 0xA800},
                           Check{"empty pass phrase", ZELK_SHARE_KEY_PLAIN, "", -1, 0xA800},
                           Check{"key action out of range", 6, kPass, -1, 0x0D00}}) {
        SCOPED_TRACE(c.what);
        ZELKSHAREENC r = Request("docs", c.keyAction, c.pass);
        EXPECT_EQ(ZELKShareEncryptionAction(ZELK_SHARE_ENC_KEY_CHECK, &r), c.result);
        EXPECT_EQ(YLIBCErrorGetCode(), c.code);
    }
    // Key action 4 takes the pass phrase out of the key file.
    ZELKSHAREENC out = Request("docs", ZELK_SHARE_KEY_FROM_KEY);
    ASSERT_EQ(ZELKShareEncryptionAction(ZELK_SHARE_ENC_KEY_CHECK, &out), 0);
    EXPECT_STREQ(out.szPassphrase, kPass);

    // Saving with key action 4 turns the key into the hashed form 3; the
    // 32-byte backup is replaced by one of the new key.
    ZELKSHAREENC hashed = Request("docs", ZELK_SHARE_KEY_FROM_KEY);
    ASSERT_EQ(ZELKShareEncryptionAction(ZELK_SHARE_ENC_KEY_SAVE, &hashed), 0);
    EXPECT_EQ(SizeOf(key), 64);
    EXPECT_EQ(ylib_testing::unwrapKeyFile(key, WrapOf("docs")), ylib_testing::md5Crypt(kPass, WrapOf("docs").substr(3, 8)));
    ASSERT_EQ(BackupsOf("docs").size(), 1u);
    EXPECT_EQ(SizeOf(BackupsOf("docs")[0]), 64);
    // Asked again, as after a save stopped between its wrap and its backup,
    // it keeps the hashed key as it is and makes the backup that is missing.
    const std::string hashedKey = readFile(key);
    unlink(BackupsOf("docs")[0].c_str());
    ZELKSHAREENC resaved = Request("docs", ZELK_SHARE_KEY_FROM_KEY);
    ASSERT_EQ(ZELKShareEncryptionAction(ZELK_SHARE_ENC_KEY_SAVE, &resaved), 0);
    EXPECT_EQ(readFile(key), hashedKey);
    ASSERT_EQ(BackupsOf("docs").size(), 1u);
    EXPECT_EQ(readFile(BackupsOf("docs")[0]), hashedKey);
    ZELKSHAREENC h3 = Request("docs", ZELK_SHARE_KEY_HASHED, kPass);
    EXPECT_EQ(ZELKShareEncryptionAction(ZELK_SHARE_ENC_KEY_CHECK, &h3), 0);

    // A lost key file comes back from the backup of its form's size.
    unlink(key.c_str());
    ZELKSHAREENC again = Request("docs", ZELK_SHARE_KEY_HASHED, kPass);
    EXPECT_EQ(ZELKShareEncryptionAction(ZELK_SHARE_ENC_KEY_CHECK, &again), 0);
    EXPECT_EQ(SizeOf(key), 64);
    // A key of the wrong size is replaced by the backup before the check.
    writeFile(key, "short", 0600);
    ZELKSHAREENC sized = Request("docs", ZELK_SHARE_KEY_HASHED, kPass);
    EXPECT_EQ(ZELKShareEncryptionAction(ZELK_SHARE_ENC_KEY_CHECK, &sized), 0);

    // No key file: key action 4 fails; key action 2 without a usable backup
    // makes the key from the pass phrase, and a save whose tool fails or
    // leaves a wrong file is the verification's failure.
    unlink(key.c_str());
    for (const std::string &b : BackupsOf("docs")) unlink(b.c_str());
    ZELKSHAREENC none = Request("docs", ZELK_SHARE_KEY_FROM_KEY);
    EXPECT_EQ(ZELKShareEncryptionAction(ZELK_SHARE_ENC_KEY_CHECK, &none), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), 0xA900);
    for (const char *how : {"exit", "short"}) {
        SCOPED_TRACE(how);
        ylib_testing::failWrap(how);
        ZELKSHAREENC remade = Request("docs", ZELK_SHARE_KEY_PLAIN, kPass);
        EXPECT_EQ(ZELKShareEncryptionAction(ZELK_SHARE_ENC_KEY_CHECK, &remade), -1);
        unlink(key.c_str());
    }
    ylib_testing::failWrap("");
    ZELKSHAREENC remade = Request("docs", ZELK_SHARE_KEY_PLAIN, kPass);
    EXPECT_EQ(ZELKShareEncryptionAction(ZELK_SHARE_ENC_KEY_CHECK, &remade), 0);
    EXPECT_EQ(ylib_testing::unwrapKeyFile(key, WrapOf("docs")), kPass);

    // A backup belongs to its share whatever the case of its name.
    unlink(key.c_str());
    for (const std::string &b : BackupsOf("docs")) unlink(b.c_str());
    ylib_testing::writeKeyFile(kKeyDir + "/DOCS@1700000000", kPass, WrapOf("docs"));
    ZELKSHAREENC upper = Request("docs", ZELK_SHARE_KEY_PLAIN, kPass);
    EXPECT_EQ(ZELKShareEncryptionAction(ZELK_SHARE_ENC_KEY_CHECK, &upper), 0);
    EXPECT_EQ(readFile(key), readFile(kKeyDir + "/DOCS@1700000000"));
}

// The save that turns a key into its hashed form reads the pass phrase
// out of the key through the unwrap tool. A tool that does not end well,
// or whose output is not whole, fails the save, and the key and its backup
// stay as they were: a key saved from a cut pass phrase opens nothing.
TEST(ShareEncryption, AnUnwrapThatDoesNotEndWellFailsTheSaveAndKeepsTheKey)
{
    const std::string key = kKeyDir + "/docs";
    struct Outcome {
        const char *what, *body;
    };
    const Outcome outcomes[] = {
        {"killed", "cat > /dev/null\nkill -KILL $$\n"},
        {"non-zero status", "cat > /dev/null\nprintf 'Passphrase:\\n%s\\n' 'Tr1cky pass'\nexit 2\n"},
        {"empty output", "cat > /dev/null\nexit 0\n"},
        {"cut output", "cat > /dev/null\nprintf 'Passphrase:\\nTr1c'\nexit 0\n"},
    };
    for (const Outcome &o : outcomes) {
        SCOPED_TRACE(o.what);
        EncryptedShare fx;
        ZELKSHAREENC save = Request("docs", ZELK_SHARE_KEY_PLAIN, kPass);
        ASSERT_EQ(ZELKShareEncryptionAction(ZELK_SHARE_ENC_KEY_SAVE, &save), 0);
        ASSERT_EQ(BackupsOf("docs").size(), 1u);
        const std::string before = readFile(key), backup = BackupsOf("docs")[0];
        const std::string backupBefore = readFile(backup);
        const StandinProgram unwrap("/usr/zelk/sbin/ecryptfs-unwrap-passphrase", o.body,
                                    StandinInput::Private);
        ZELKSHAREENC hashed = Request("docs", ZELK_SHARE_KEY_FROM_KEY);
        EXPECT_EQ(ZELKShareEncryptionAction(ZELK_SHARE_ENC_KEY_SAVE, &hashed), -1);
        EXPECT_EQ(readFile(key), before);
        EXPECT_EQ(BackupsOf("docs"), std::vector<std::string>{backup});
        EXPECT_EQ(readFile(backup), backupBefore);
        EXPECT_EQ(ylib_testing::unwrapKeyFile(key, WrapOf("docs")), kPass);
    }
}

// A rename of the key whose copy cannot take the new name, whose folder
// cannot be synced, or whose old name cannot go fails; asked again, it
// ends with the one key at the new name that opens under the new name's
// pass phrase (rewrapped in place, the retry rewrapped it twice).
TEST(ShareEncryption, AKeyRenameThatFailsPartWayIsFinishedByTheRetry)
{
    const ylib_testing::Fault faults[] = {
        {.call = "rename", .device = kKeyDir + "/papers.*", .error = EIO},
        {.call = "fsync", .device = kKeyDir, .nth = 2, .error = EIO},
        {.call = "unlink", .device = kKeyDir + "/docs", .error = EIO},
        {.call = "fsync", .device = kKeyDir, .nth = 3, .error = EIO},
    };
    for (const ylib_testing::Fault &f : faults) {
        SCOPED_TRACE(f.call + " " + f.device + " " + std::to_string(f.nth));
        EncryptedShare fx("yes", "\tautodecrypt=yes\n");
        ylib_testing::writeKeyFile(kKeyDir + "/docs", kPass, WrapOf("docs"));
        ShareSpec docs{.name = "docs", .path = "/volume1/docs"};
        ZELKSHARE docsRec = docs.templ();
        const auto renameKey = [&] {
            ZELKSHAREENC ren = Request("papers", 0);
            ren.pShare = &docsRec;
            YLIBCErrorSetCode(0);
            return ZELKShareEncryptionAction(ZELK_SHARE_ENC_RENAME, &ren);
        };
        ylib_testing::addFault(f);
        EXPECT_EQ(renameKey(), -1);
        EXPECT_NE(YLIBCErrorGetCode(), 0);
        EXPECT_GE(ylib_testing::faultCalls(0), 1u);
        ylib_testing::clearFaults();

        EXPECT_EQ(renameKey(), 0);
        EXPECT_EQ(ylib_testing::unwrapKeyFile(kKeyDir + "/papers", WrapOf("papers")), kPass);
        std::vector<std::string> keys;
        if (DIR *d = opendir(kKeyDir.c_str())) {
            while (dirent *e = readdir(d))
                if (e->d_name[0] != '.') keys.push_back(e->d_name);
            closedir(d);
        }
        EXPECT_EQ(keys, std::vector<std::string>{"papers"});
    }
}

TEST(ShareEncryption, TheKeySaltIsASetting)
{
    EncryptedShare fx;
    writeFile("/etc.defaults/zelkinfo.conf", "maxdisks=\"4\"\nsharekeysalt=\"Ab3dEf6h\"\n");
    ZELKSHAREENC save = Request("docs", ZELK_SHARE_KEY_PLAIN, kPass);
    ASSERT_EQ(ZELKShareEncryptionAction(ZELK_SHARE_ENC_KEY_SAVE, &save), 0);
    EXPECT_EQ(ylib_testing::unwrapKeyFile(kKeyDir + "/docs", WrapOf("docs", "Ab3dEf6h")), kPass);
    EXPECT_EQ(ylib_testing::unwrapKeyFile(kKeyDir + "/docs", WrapOf("docs")), "<wrong>");
}

TEST(ShareEncryption, UnlockMountsWithThePassPhraseOnStandardInputOnly)
{
    EncryptedShare fx;
    SyslogCapture log;
    ylib_testing::writeKeyFile(kKeyDir + "/docs", kPass, WrapOf("docs"));
    const std::string plugin = "/usr/libexec/share/share_encryption_action";

    struct Case {
        const char *what;
        int keyAction;
        const char *pass;
        int16_t lenEncKey;
        int result, code;
        const char *keyBytes;
    };
    const Case cases[] = {
        {"wrong pass phrase", ZELK_SHARE_KEY_PLAIN, "nope", 0, -1, 0xA800, nullptr},
        // Without automatic decryption the share wants the hashed form.
        {"decided by the share", ZELK_SHARE_KEY_BY_SHARE, kPass, 0, -1, 0xA800, nullptr},
        {"typed pass phrase", ZELK_SHARE_KEY_PLAIN, kPass, 0, 0, 0, "32"},
        {"taken from the key", ZELK_SHARE_KEY_FROM_KEY, "", 16, 0, 0, "16"},
        {"odd key length", ZELK_SHARE_KEY_PLAIN, kPass, 24, 0, 0, "32"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Share rec;
        {
            PZELKSHARE raw = nullptr;
            ASSERT_EQ(ZELKShareGet("docs", &raw), 0);
            rec.reset(raw);
        }
        ASSERT_EQ(rec->flags & 3, 3u);
        ZELKSHAREENC req = Request("docs", c.keyAction, c.pass);
        req.lenEncKey = c.lenEncKey;
        req.pShare = rec.get();
        const size_t mountsBefore = ylib_testing::mounts().size();
        EXPECT_EQ(ZELKShareEncryptionAction(ZELK_SHARE_ENC_UNLOCK, &req), c.result);
        EXPECT_EQ(YLIBCErrorGetCode(), c.code);
        if (c.result != 0) {
            EXPECT_EQ(ylib_testing::mounts().size(), mountsBefore);
            EXPECT_EQ(rec->flags & 3, 3u);
            continue;
        }
        EXPECT_EQ(rec->flags & 3, 2u);
        const auto m = ylib_testing::mounts();
        ASSERT_EQ(m.size(), mountsBefore + 1);
        EXPECT_EQ(m.back().lower, "/volume1/@docs@");
        EXPECT_EQ(m.back().share, "/volume1/docs");
        EXPECT_EQ(m.back().passFd, "0");
        EXPECT_EQ(m.back().readFrom, "fd0");
        EXPECT_EQ(m.back().passDigest, ylib_testing::passDigest(kPass));
        EXPECT_NE(m.back().options.find(std::string("ecryptfs_key_bytes=") + c.keyBytes),
                  std::string::npos)
            << m.back().options;
        EXPECT_EQ(readFile("/volume1/docs/enciphered"), "xx");
        // The lock unmounts, empties the key ring and removes the mount
        // point; a record in hand is only changed in memory.
        ZELKSHAREENC lock = Request("docs", 0);
        lock.pShare = rec.get();
        EXPECT_EQ(ZELKShareEncryptionAction(ZELK_SHARE_ENC_LOCK, &lock), 0);
        EXPECT_EQ(rec->flags & 3, 3u);
        EXPECT_NE(access("/volume1/docs", F_OK), 0);
        EXPECT_EQ(access("/volume1/@docs@/enciphered", F_OK), 0);
    }
    const auto umounts = fx.tools.umount.calls();
    ASSERT_FALSE(umounts.empty());
    EXPECT_EQ(umounts.back().args, (std::vector<std::string>{"-fk", "/volume1/docs"}));
    ASSERT_FALSE(fx.tools.keyctl.calls().empty());
    EXPECT_EQ(fx.tools.keyctl.calls().back().args, (std::vector<std::string>{"clear", "@u"}));

    // The pass phrase and the wrapping pass phrase are in no recorded
    // argument or input and in no log line.
    for (const ProgramCall &call : recordedCalls()) {
        for (const std::string &a : call.args) {
            EXPECT_EQ(a.find(kPass), std::string::npos) << call.program;
            EXPECT_EQ(a.find(WrapOf("docs")), std::string::npos) << call.program;
        }
        EXPECT_EQ(call.input.find(kPass), std::string::npos) << call.program;
    }
    for (const std::string &line : log.lines()) EXPECT_EQ(line.find(kPass), std::string::npos) << line;
}

TEST(ShareEncryption, UnlockAndLockStoreTheStateOfARecordTheyRead)
{
    EncryptedShare fx;
    ylib_testing::writeKeyFile(kKeyDir + "/docs", kPass, WrapOf("docs"));
    // A mount that fails leaves the share locked: clients would otherwise
    // write plain data into the bare folder.
    ylib_testing::failMount();
    ZELKSHAREENC bad = Request("docs", ZELK_SHARE_KEY_PLAIN, kPass);
    EXPECT_EQ(ZELKShareEncryptionAction(ZELK_SHARE_ENC_UNLOCK, &bad), -1);
    EXPECT_EQ(flagsOf("docs") & 3, 3u);
    unlink("/run/standin/ecryptfs.mount.fail");

    ZELKSHAREENC unlock = Request("docs", ZELK_SHARE_KEY_PLAIN, kPass);
    ASSERT_EQ(ZELKShareEncryptionAction(ZELK_SHARE_ENC_UNLOCK, &unlock), 0) << std::hex
                                                                           << YLIBCErrorGetCode();
    EXPECT_EQ(unlock.pShare, nullptr);
    EXPECT_EQ(flagsOf("docs") & 3, 2u);
    EXPECT_NE(readFile(ZELK_SMB_CONF).find("encryption=yes"), std::string::npos);
    // Unlocking a mounted share mounts nothing more.
    const size_t mounts = ylib_testing::mounts().size();
    ZELKSHAREENC twice = Request("docs", ZELK_SHARE_KEY_PLAIN, kPass);
    EXPECT_EQ(ZELKShareEncryptionAction(ZELK_SHARE_ENC_UNLOCK, &twice), 0);
    EXPECT_EQ(ylib_testing::mounts().size(), mounts);

    ZELKSHAREENC lock = Request("docs", 0);
    ASSERT_EQ(ZELKShareEncryptionAction(ZELK_SHARE_ENC_LOCK, &lock), 0);
    EXPECT_EQ(flagsOf("docs") & 3, 3u);
    const size_t umounts = fx.tools.umount.calls().size();
    EXPECT_EQ(ZELKShareEncryptionAction(ZELK_SHARE_ENC_LOCK, &lock), 0);
    EXPECT_EQ(fx.tools.umount.calls().size(), umounts);
}

TEST(ShareEncryption, NamesActionsExportRenameAndCleanUp)
{
    EncryptedShare fx("yes", "\tautodecrypt=yes\n");
    ylib_testing::writeKeyFile(kKeyDir + "/docs", kPass, WrapOf("docs"));

    for (const char *name : {"", ".", "..", "../etc", "a/b"}) {
        SCOPED_TRACE(name);
        for (unsigned action = 1; action <= 8; ++action) {
            ZELKSHAREENC r = Request(name, ZELK_SHARE_KEY_PLAIN, kPass);
            EXPECT_EQ(ZELKShareEncryptionAction(action, &r), -1);
            EXPECT_EQ(YLIBCErrorGetCode(), 0x0D00);
        }
    }
    for (unsigned action : {0u, 9u}) {
        ZELKSHAREENC r = Request("docs", ZELK_SHARE_KEY_PLAIN, kPass);
        EXPECT_EQ(ZELKShareEncryptionAction(action, &r), -1);
        EXPECT_EQ(YLIBCErrorGetCode(), 0x8000);
    }
    EXPECT_EQ(ZELKShareEncryptionAction(ZELK_SHARE_ENC_LOCK, nullptr), -1);

    // Lower folders.
    ShareSpec docs{.name = "docs", .path = "/volume1/docs"}, bare{.name = "x", .path = "nopath"};
    ZELKSHARE docsRec = docs.templ(), bareRec = bare.templ();
    ZELKSHAREENC lower = Request("docs", 0);
    lower.pShare = &docsRec;
    EXPECT_EQ(ZELKShareEncryptionAction(ZELK_SHARE_ENC_LOWER, &lower), 0);
    EXPECT_STREQ(lower.szEncPath, "/volume1/@docs@");
    ZELKSHAREENC noLower = Request("x", 0);
    noLower.pShare = &bareRec;
    EXPECT_EQ(ZELKShareEncryptionAction(ZELK_SHARE_ENC_LOWER, &noLower), -1);

    // The export: an export file missing sends nothing; one saved with key
    // action 5 is made 0600 by us (a link planted at its name is not
    // followed), wrapped under the salt string, sent and deleted.
    const std::string exportFile = "/tmp/.exportkey.docs";
    const std::string exportOut = "/tmp/export.out";
    {
        fflush(stdout);
        const int saved = dup(1);
        FILE *f = fopen(exportOut.c_str(), "w");
        dup2(fileno(f), 1);
        ZELKSHAREENC missing = Request("docs", 0);
        EXPECT_EQ(ZELKShareEncryptionAction(ZELK_SHARE_ENC_EXPORT, &missing), -1);
        EXPECT_EQ(YLIBCErrorGetCode(), 0x0700);
        writeFile("/etc/victim", "keep\n", 0644);
        ASSERT_EQ(symlink("/etc/victim", exportFile.c_str()), 0);
        ZELKSHAREENC prep = Request("docs", ZELK_SHARE_KEY_EXPORTED, kPass);
        ASSERT_EQ(ZELKShareEncryptionAction(ZELK_SHARE_ENC_KEY_SAVE, &prep), 0);
        EXPECT_EQ(readFile("/etc/victim"), "keep\n");
        struct stat st {};
        ASSERT_EQ(lstat(exportFile.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        EXPECT_EQ(ylib_testing::unwrapKeyFile(exportFile, "$1$Qm7tVx2k"), kPass);
        const std::string bytes = readFile(exportFile);
        ZELKSHAREENC send = Request("docs", 0);
        EXPECT_EQ(ZELKShareEncryptionAction(ZELK_SHARE_ENC_EXPORT, &send), 0);
        fflush(stdout);
        dup2(saved, 1);
        close(saved);
        fclose(f);
        EXPECT_EQ(readFile(exportOut), "Content-Type:application/octet-stream\n"
                                       "Content-Disposition:inline; filename=\"docs.key\"\n\n" +
                                           bytes);
        EXPECT_NE(access(exportFile.c_str(), F_OK), 0);
        // An exported key checks the pass phrase against the share's key
        // and is deleted.
        ZELKSHAREENC prep2 = Request("docs", ZELK_SHARE_KEY_EXPORTED, kPass);
        ASSERT_EQ(ZELKShareEncryptionAction(ZELK_SHARE_ENC_KEY_SAVE, &prep2), 0);
        ZELKSHAREENC check = Request("docs", ZELK_SHARE_KEY_EXPORTED);
        std::snprintf(check.szKeyPath, sizeof check.szKeyPath, "%s", exportFile.c_str());
        EXPECT_EQ(ZELKShareEncryptionAction(ZELK_SHARE_ENC_KEY_CHECK, &check), 0);
        EXPECT_NE(access(exportFile.c_str(), F_OK), 0);
        // A key path that is not a regular file is refused.
        ZELKSHAREENC dirKey = Request("docs", ZELK_SHARE_KEY_EXPORTED);
        std::snprintf(dirKey.szKeyPath, sizeof dirKey.szKeyPath, "/volume1/@docs@");
        EXPECT_EQ(ZELKShareEncryptionAction(ZELK_SHARE_ENC_KEY_CHECK, &dirKey), -1);
        EXPECT_EQ(access("/volume1/@docs@", F_OK), 0);
    }

    // Rename: the same name leaves the key alone; a new one rewraps it
    // under the new name's pass phrase and renames it.
    const std::string before = readFile(kKeyDir + "/docs");
    ZELKSHAREENC same = Request("docs", 0);
    same.pShare = &docsRec;
    EXPECT_EQ(ZELKShareEncryptionAction(ZELK_SHARE_ENC_RENAME, &same), 0);
    EXPECT_EQ(readFile(kKeyDir + "/docs"), before);
    EXPECT_TRUE(fx.tools.rewrap.calls().empty());
    ZELKSHAREENC ren = Request("papers", 0);
    ren.pShare = &docsRec;
    EXPECT_EQ(ZELKShareEncryptionAction(ZELK_SHARE_ENC_RENAME, &ren), 0);
    EXPECT_NE(access((kKeyDir + "/docs").c_str(), F_OK), 0);
    EXPECT_EQ(ylib_testing::unwrapKeyFile(kKeyDir + "/papers", WrapOf("papers")), kPass);
    ZELKSHAREENC noRec = Request("papers", 0);
    EXPECT_EQ(ZELKShareEncryptionAction(ZELK_SHARE_ENC_RENAME, &noRec), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), 0x0D00);

    // Clean-up: the lower folder takes the share's place, the key files go.
    ShareSpec papers{.name = "papers", .path = "/volume1/docs", .flags = 3};
    ZELKSHARE papersRec = papers.templ();
    ylib_testing::writeKeyFile(kKeyDir + "/papers@1700000000", kPass, WrapOf("papers"));
    ZELKSHAREENC clean = Request("papers", 0);
    clean.pShare = &papersRec;
    EXPECT_EQ(ZELKShareEncryptionAction(ZELK_SHARE_ENC_CLEANUP, &clean), 0);
    EXPECT_EQ(readFile("/volume1/docs/enciphered"), "xx");
    EXPECT_NE(access("/volume1/@docs@", F_OK), 0);
    EXPECT_TRUE(BackupsOf("papers").empty());
    EXPECT_NE(access((kKeyDir + "/papers").c_str(), F_OK), 0);
}

}  // namespace
