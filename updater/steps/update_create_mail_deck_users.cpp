#include <initializer_list>
#include <grp.h>
#include <pwd.h>
#include <string>

#include "updater/steps/internal/account_cleanup.h"
#include "updater/steps/internal/step_log.h"
#include "updt_steps.h"
#include "ylib_file.h"

namespace {

bool GroupKnown(const char *name) { return getgrnam(name) != nullptr; }
bool UserKnown(const char *name) { return getpwnam(name) != nullptr; }
bool ShadowKnown(const char *name)
{
    char line[1024];
    return YLIBCFileGetLine("/etc/shadow", (std::string(name) + ":").c_str(), line, sizeof line,
                            YLIB_FILE_MATCH_HEAD) != 0;
}

// The line becomes the file's first line; false when it did not go in.
bool AddFirst(const char *file, const char *line)
{
    if (YLIBCFileAddLine(file, nullptr, line, 0) >= 1) return true;
    STEP_LOG("Failed to YLIBCFileAddLine in to %s.", file);
    return false;
}

int AddMissing()
{
    struct Group {
        const char *name, *line;
    };
    for (const Group &g : {Group{"postfix", "postfix:x:125:postfix"},
                           Group{"maildrop", "maildrop:x:126:"},
                           Group{"dovecot", "dovecot:x:143:dovecot"}})
        if (!GroupKnown(g.name) && !AddFirst("/etc/group", g.line)) return -1;
    struct User {
        const char *name, *passwd, *shadow;
    };
    for (const User &u :
         {User{"postfix", "postfix:x:125:125:Postfix User:/nonexist:/sbin/nologin",
               "postfix:*:10933:0:99999:7:::"},
          User{"dovecot", "dovecot:x:143:143:Dovecot User:/nonexist:/sbin/nologin",
               "dovecot:*:10933:0:99999:7:::"}}) {
        // Each file on its own: a run killed between the two lines left the
        // user known without its shadow line.
        if (!UserKnown(u.name) && !AddFirst("/etc/passwd", u.passwd)) return -1;
        if (!ShadowKnown(u.name) && !AddFirst("/etc/shadow", u.shadow)) return -1;
    }
    return 0;
}

}  // namespace

extern "C" int UpdateCreateMailDeckUsers(void)
{
    const int err = AddMissing();
    // Lines may have gone in before a failure too.
    updt::steps::AccountFilesChanged(updt::steps::AccountDbs::Both);
    STEP_LOG_ERR_COLON("UpdateCreateMailDeckUsers", err);
    return err;
}
