/*
 * Keeps the account files as whole strings, so a test can take the base set, change a field, write
 * it out, run the code and compare what it reads back. The extrausers helpers and the stored
 * record readers work beside that round trip. Paths are fixed and absolute, so writing replaces
 * the system's own files.
 */
#include "testing/support/accounts.h"

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ylib_testing::accounts {

AccountFiles baseAccountFiles()
{
    AccountFiles f;
    f.passwd = "root:x:0:0:root:/root:/bin/sh\n"
               "admin:x:1024:100:System default user:/share/homes/admin:/bin/sh\n"
               "guest:x:1025:100:Guest:/tmp:/bin/sh\n";
    f.shadow = "root:!:20000:0:99999:7:::\n"
               "admin:$1$abcdefgh$l/LAqC8oJERu7Cmx6trtY/:20000:0:99999:7:::\n"
               "guest:!:20000:0:99999:7:::\n";
    f.userConf = "#$_@UID__INDEX@_$1029$\n"
                 "# record user misc, format \"user_name:user_privilege:user_mail\"\n"
                 "admin:0:\n";
    f.smbpasswd = "admin:1024:XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX:XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX:"
                  "[U          ]:LCT-5F5E1000:\n";
    f.appPrivilege = "";
    return f;
}

void writeAccountFiles(const AccountFiles &files)
{
    writeFile("/etc/passwd", files.passwd, 0644);
    writeFile("/etc/shadow", files.shadow, 0640, 0, 42);
    writeFile("/etc/zelkuser.conf", files.userConf, 0644);
    writeFile("/usr/zelk/etc/private/smbpasswd", files.smbpasswd, 0600);
    writeFile("/etc/zelkappprivilege.conf", files.appPrivilege, 0644);
    writeFile("/etc/zelkinfo.conf", kSystemSettings);
}

AccountFiles readAccountFiles()
{
    // The values go into AccountFiles by position. All five are strings, so a swapped pair would
    // still compile; keep the order of the struct.
    return {readFile("/etc/passwd"), readFile("/etc/shadow"), readFile("/etc/zelkuser.conf"),
            readFile("/usr/zelk/etc/private/smbpasswd"), readFile("/etc/zelkappprivilege.conf")};
}

StandinProgram installEventLogTool()
{
    return StandinProgram("/usr/zelk/bin/zelklogset1", "exit 0\n");
}

void useExtrausers(const std::string &passwd, const std::string &shadow)
{
    writeFile("/etc/nsswitch.conf", "passwd: files extrausers\n"
                                    "group: files extrausers\n"
                                    "shadow: files extrausers\n");
    writeFile("/var/lib/extrausers/passwd", passwd, 0644);
    writeFile("/var/lib/extrausers/shadow", shadow, 0640, 0, 42);
    // Starts with no extra groups, so useExtrausersGroups has to run after this function, not
    // before it.
    writeFile("/var/lib/extrausers/group", "", 0644);
}

std::string storedText(PYLIBBDB table, const std::string &key)
{
    void *data = nullptr;
    size_t cb = 0;
    // The key is looked up with its closing zero; storedInt32 leaves the key length to its caller.
    if (YLIBCBdbGet(table, key.c_str(), key.size() + 1, &data, &cb) != 0)
        return "<absent>";
    // The stored size counts the closing zero: 4 bytes for "abc" give 3 characters. A size of 0
    // must not reach the subtraction, where size_t would wrap around.
    std::string s(static_cast<char *>(data), cb ? cb - 1 : 0);
    YLIBCBdbFree(data);
    return s;
}

int32_t storedInt32(PYLIBBDB table, const char *key, size_t cbKey)
{
    void *data = nullptr;
    size_t cb = 0;
    int32_t v = -1;
    // A record of another size is not copied, so v keeps its -1; a stored -1 looks the same.
    if (YLIBCBdbGet(table, key, cbKey, &data, &cb) == 0 && cb == sizeof v)
        std::memcpy(&v, data, sizeof v);
    YLIBCBdbFree(data);
    return v;
}

void fillVolumeOf(const std::string &folder)
{
    const std::string path = folder + "/filler";
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        throw FixtureError(path + ": cannot be created");
    const std::string block(4096, 'f');
    while (write(fd, block.data(), block.size()) > 0) {
    }
    // A whole block may be refused while a few bytes are still free, so single bytes use up the
    // rest. The file stays behind after close and keeps the volume full.
    while (write(fd, block.data(), 1) > 0) {
    }
    close(fd);
}

void useExtrausersGroups(const std::string &group)
{
    writeFile("/var/lib/extrausers/group", group, 0644);
}

bool noDumpTemporaries()
{
    for (const char *p : {"/etc/passwd.tmp", "/etc/shadow.tmp", "/etc/zelkuser.conf.tmp",
                          "/usr/zelk/etc/private/smbpasswd.tmp", "/etc/zelkappprivilege.tmp"}) {
        struct stat st {};
        if (lstat(p, &st) == 0)
            return false;
    }
    return true;
}

}  // namespace ylib_testing::accounts
