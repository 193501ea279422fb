// What the device token and the push client share: running a platform tool
// with a text on its standard input and reading what it printed, the form
// and JSON encodings of request texts, and the push client's settings and
// state keys.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ylib_hash.h"

namespace ylib::push {

// Runs prog (argv[0] is prog) with input as its whole standard input,
// however long (no shell, an empty environment, error output discarded), and
// collects its standard output, however long, in a memory file. The exit
// status 0-255 (255: not runnable), or one of the kRun failures below (errno
// tells the cause of kRunNoStreams).
inline constexpr int kRunNoProcess = -1; // no process could be made
inline constexpr int kRunNoStreams = -2; // the input or output file could not be made
inline constexpr int kRunKilled = -3;    // ended by a signal, or the wait failed
int RunWithInput(const char *prog, const std::vector<std::string> &args, std::string_view input,
                 std::string &out);

// application/x-www-form-urlencoded: letters, digits and "*-._" stay, a
// blank becomes "+", every other byte "%XX".
std::string FormEncode(std::string_view text);
// The length of FormEncode(text), without making it.
std::size_t FormEncodedSize(std::string_view text);

// The text as the inside of a JSON string: '"', '\' and control characters
// escaped; other bytes as they are.
std::string JsonEscape(std::string_view text);

// A key of "/etc/zelkinfo.conf" (or another file) read into at most cbMax - 1
// characters; nullopt when absent, empty or longer.
std::optional<std::string> ReadKey(const char *file, const char *key, int cbMax);

// Writes key="value" into "/etc/zelkinfo.conf" under its named lock. false
// when it could not (logged by the caller).
bool WriteStateKey(const char *key, const char *value);

// "yes" of a state key; unreadable counts as "no".
bool StateIsYes(const char *key);

// The longest form text a request carries.
inline constexpr std::size_t kFormMax = 4095;

// The form text of a request hash: name=value pairs in the hash's key order,
// both form-encoded, joined by "&". nullopt with 0x2A00 for a hash without
// fields, 0x2000 for a field without a value, 0x0100 past kFormMax
// characters.
std::optional<std::string> FormText(const YLIBSZHASH *pshFields);
// The length of the hash's form text, whatever it is; fields without a
// value count as empty.
std::size_t FormLength(const YLIBSZHASH *pshFields);

// Owner of a string hash.
class Hash {
public:
    explicit Hash(int cbStrArea) : p_(YLIBCSzHashAlloc(cbStrArea)) {}
    ~Hash() { YLIBCSzHashFree(p_); }
    Hash(const Hash &) = delete;
    Hash &operator=(const Hash &) = delete;
    PYLIBSZHASH Get() const { return p_; }
    PYLIBSZHASH *Address() { return &p_; }
    bool Set(const char *key, const char *value) { return YLIBCSzHashSetValue(&p_, key, value) >= 0; }

private:
    PYLIBSZHASH p_;
};

// The keys of a hash in its enumeration order.
std::vector<std::string> Keys(const YLIBSZHASH *pHash);

} // namespace ylib::push

namespace ylib::push {

// The status of the header file's first line (second blank-separated word);
// -1 (0x0900 not opened, 0x0A00 not read, a parse error logged).
int StatusOfHeaderFile(const char *path);
// The status this process's last request gave; -1 before any.
int &LastStatus();

// The state key that says a registration was confirmed.
inline constexpr const char *kBxInfoUpdated = "pushservice_bx_info_updated";

// The text as a JSON string (quotes included) appended to out while out stays
// within max characters (counted form-encoded when formEncoded); false (out
// unchanged) when not even an empty string fits. A text that does not fit
// whole is cut before the character that would overflow, never inside an
// escape or a UTF-8 sequence.
bool AppendJsonString(std::string &out, std::string_view text, std::size_t max, bool formEncoded = false);

// The event text's members after its start: one per placeholder of the
// values hash and, with at least one extra key, the "extra_data" object,
// for the given keys in the given order. A member that does not fit within
// max characters, with room left for the closing brace, is left out whole.
// 0; -1 (0x2000) for a key without a value.
int AppendEventMembers(std::string &text, const YLIBSZHASH *pshValues, const std::vector<std::string> &valueKeys,
                       const YLIBSZHASH *pshExtra, const std::vector<std::string> &extraKeys, std::size_t max);

// An account registration or cancellation ("im.php") of one messenger.
struct Messenger {
    const char *updatedKey; // "pushservice_msn_account_updated"
    const char *accountKey; // "pushservice_msn_account"
    const char *update;     // "update_msn_account"
    const char *cancel;     // "cancel_msn_account"
    const char *refusal;    // "Failed to update msn account to PNQ server, response: %s"
    const char *operation;  // "ZELKPushserviceUpdateMsnAccount"
};
extern const Messenger kMsn;
extern const Messenger kSkype;
int UpdateAccount(const Messenger &m, const char *szAccount, const char *szCategory, char *szReply, int cbReply);
int AccountCheck(const Messenger &m, const char *szCategory);

} // namespace ylib::push
