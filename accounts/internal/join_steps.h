// What the domain join steps share: the character sets a realm, a domain, a
// workgroup and a controller text may hold (for request fields and for what
// the tools answer alike), the password line a tool reads from its standard
// input, the join tool's run with its output in "last_join_info", and the
// small files the steps write whole.
#pragma once

#include <string>
#include <string_view>

#include "zelk_wins.h"

namespace zelk::wins {

// No byte below 0x20 and no 0x7F.
bool JoinTextClean(std::string_view text);
// Letters, digits, "." and "-"; not empty.
bool JoinRealmValid(std::string_view realm);
// Letters, digits, ".", "-", ":", "," and "*" (may be empty).
bool JoinControllerValid(std::string_view text);
// Not empty, clean and none of the workgroup rule's characters.
bool JoinWorkgroupValid(std::string_view name);
// Every text of the context within its set (empty realm and workgroup
// allowed); logs the first that is not.
bool JoinContextValid(const ZELKWINJOIN &ctx);

// A join's context with domain, user and password, every text within its
// set; logs badParameter ("%s:%d " and the text) when one is missing.
bool JoinContextReady(const ZELKWINJOIN *ctx, const char *badParameter);

// The password and a newline, wiped when it goes.
class JoinSecret {
public:
    explicit JoinSecret(const char *password);
    ~JoinSecret();
    JoinSecret(const JoinSecret &) = delete;
    JoinSecret &operator=(const JoinSecret &) = delete;
    const char *Get() const { return text_.c_str(); }

private:
    std::string text_;
};

// Replaces the file with the text (root, the mode). 0; -1 with the code.
int JoinWriteFile(const char *path, std::string_view text, mode_t mode);

// Runs the Samba tool with argv (argv[0] the tool, NULL-ended), PASSWD_FD=0
// and the password on its standard input, its standard output and error
// into "last_join_info" (0600). The exit status; -1 when it could not run.
int JoinRunNet(const char *const argv[], const char *password);

// Copies from to to (the source's owner and mode, through a temporary
// file). 0; -1.
int JoinCopyFile(const char *from, const char *to);
// Replaces the [global] block of conf (its header up to the next section)
// with the one of backup, line for line; the other sections stay. A conf
// without the block gets it in front. 0; -1.
int JoinRestoreGlobal(const char *conf, const char *backup);

// "net ads info" with the option (-w, -S or -I) and the target, its output
// in "adsinfo"; true when it answered.
bool AdsInfoAsk(const char *option, const char *target);

}  // namespace zelk::wins
