// What the network-backup secret operations share: the line key of a user,
// the rc script of the rsync daemon and the rights of the secrets file.
#pragma once

#include <string>
#include <string_view>

namespace ylib::netbkp {

inline constexpr const char *kRsyncdScript = "/usr/zelk/etc/rc.d/S84rsyncd.sh";
inline constexpr const char *kNetbkpdScript = "/usr/zelk/etc/rc.d/S85zelknetbkpd.sh";
inline constexpr const char *kSshdScript = "/usr/zelk/etc/rc.d/S95sshd.sh";
inline constexpr const char *kSecretsFileLine = "secrets file = /etc/rsyncd.secrets";
inline constexpr const char *kAuthUsersKey = "auth users =";

// The name a user's lines are kept under: "admin" has none of its own and
// stands for "root" (exact, case-sensitive).
const char *LineUser(const char *szUser);

// "<user>:" of the user's line in the secrets file. The whole name is used,
// so no name is ever taken for a longer one that begins with it.
std::string SecretKey(const char *szUser);

// A name that can stand at the head of a secrets line: not empty, no ":",
// no line break.
bool UserFitsLine(const char *szUser);

// The allowed-users line of the daemon's configuration: the first line that,
// after blanks, begins with "auth users", blanks and "=" (the daemon allows
// the blanks; a comment never counts). The reader and the writer use this
// one rule, so the line that was read is the line that is replaced.
bool IsAuthUsersLine(std::string_view line);
// The first such line of path without its newline into *line: 1 found, 0
// none, -1 (error state set) when the file cannot be read.
int ReadAuthUsersLine(const char *path, std::string *line);

// Root, group 25, 0640: the rights the secrets file has after every change.
// false (errno set) when either could not be given.
bool FixSecretsRights();

} // namespace ylib::netbkp
