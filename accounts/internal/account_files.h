// The five account files and the temporary files the dump writes first.
#pragma once

namespace zelk::user {

struct AccountFile {
    const char *target;
    const char *temp;
    bool secret;  // holds password data
};

// In the order the dump writes them.
inline constexpr AccountFile kPasswdFile = {"/etc/passwd", "/etc/passwd.tmp", false};
inline constexpr AccountFile kShadowFile = {"/etc/shadow", "/etc/shadow.tmp", true};
inline constexpr AccountFile kMiscFile = {"/etc/zelkuser.conf", "/etc/zelkuser.conf.tmp", false};
inline constexpr AccountFile kSmbFile = {"/usr/zelk/etc/private/smbpasswd",
                                         "/usr/zelk/etc/private/smbpasswd.tmp", true};
inline constexpr AccountFile kAppPrivFile = {"/etc/zelkappprivilege.conf",
                                             "/etc/zelkappprivilege.tmp", false};

// The order of the renames and of the clean-up.
inline constexpr const AccountFile *kReplaceOrder[5] = {&kAppPrivFile, &kSmbFile, &kShadowFile,
                                                        &kPasswdFile, &kMiscFile};

}  // namespace zelk::user
