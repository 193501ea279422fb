/*
 * Builds request texts, runs a program with such a text as its input, and reads back the HTTP
 * status and the state keys. FormText takes the hash's keys from Keys and encodes names and values
 * with FormEncode; AppendJsonString escapes through JsonEscape and measures with FormEncodedSize
 * when the JSON will later be form-encoded. The two size functions must therefore agree with the
 * encoders byte for byte. The one piece of shared state is the status behind LastStatus, held per
 * process.
 */
#include "services/internal/push.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <syslog.h>
#include <unistd.h>

#include "core/internal/fd.h"
#include "core/internal/log.h"
#include "core/internal/spawn.h"
#include "ylib_file.h"
#include "ylib_info.h"
#include "ylib_list.h"
#include "ylib_lock.h"
#include "ylib_proc.h"

namespace ylib::push {

int RunWithInput(const char *prog, const std::vector<std::string> &args, std::string_view input,
                 std::string &out)
{
    spawn::Command cmd;
    cmd.argv.emplace_back(prog);
    cmd.argv.insert(cmd.argv.end(), args.begin(), args.end());
    cmd.setup = spawn::Detached(nullptr);
    // This makes the optional hold an empty environment, which differs from leaving it unset.
    cmd.env.emplace();
    cmd.input = input;
    cmd.capture = true;
    spawn::Result r = spawn::Run(cmd);
    out = std::move(r.out);
    // Tested first, because without its streams there is no run whose start or exit status could
    // be judged.
    if (r.noStreams) {
        errno = r.error;
        return kRunNoStreams;
    }
    if (r.start == spawn::Child::Start::NoProcess)
        return kRunNoProcess;
    // The -1 asked for here marks a run without an exit status. It is turned into kRunKilled
    // because -1 itself is kRunNoProcess to the caller.
    const int status = r.Code(-1);
    return status == -1 ? kRunKilled : status;
}

namespace {

// A blank is included because it still takes one character, as "+". FormEncode must therefore test
// for it before asking here, or it would be copied unchanged.
bool FormKeeps(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '*' || c == '-' ||
           c == '.' || c == '_' || c == ' ';
}

} // namespace

std::string FormEncode(std::string_view text)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(FormEncodedSize(text));
    for (unsigned char c : text) {
        if (c == ' ') {
            out += '+';
        } else if (FormKeeps(c)) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        }
    }
    return out;
}

// "a b&c" becomes "a+b%26c": four kept bytes and one escape give 4 + 3 = 7.
std::size_t FormEncodedSize(std::string_view text)
{
    std::size_t n = 0;
    for (unsigned char c : text)
        n += FormKeeps(c) ? 1 : 3;
    return n;
}

std::string JsonEscape(std::string_view text)
{
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        default:
            if (c < 0x20) {
                out += "\\u00";
                out += kHex[c >> 4];
                out += kHex[c & 0xF];
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    return out;
}

// cbMax must be at least 1, since it sizes the buffer that is read into.
std::optional<std::string> ReadKey(const char *file, const char *key, int cbMax)
{
    std::vector<char> buf(static_cast<std::size_t>(cbMax), '\0');
    if (YLIBCFileGetKeyValue(file, key, buf.data(), cbMax, 0) <= 0 || buf[0] == '\0')
        return std::nullopt;
    return std::string(buf.data());
}

bool WriteStateKey(const char *key, const char *value)
{
    if (YLIBCFileLock(YLIB_LOCK_ZELKINFO | YLIB_LOCK_EX | YLIB_LOCK_NB, 10) != 0)
        return false;
    // The result is held in a variable so that the lock is released whether or not the write
    // worked.
    const bool ok = YLIBCFileSetKeyValue(YLIB_INFO_CONF, key, value, "%s=\"%s\"\n") >= 0;
    YLIBCFileUnlock(YLIB_LOCK_ZELKINFO);
    return ok;
}

bool StateIsYes(const char *key)
{
    const std::optional<std::string> v = ReadKey(YLIB_INFO_CONF, key, 16);
    // The comparison is exact: "YES" counts as no.
    return v && *v == "yes";
}

// The names are copied, so they outlive the list freed here. A null hash, a failed allocation and
// a hash without fields all give an empty result, which FormText reports as YLIB_ERR_COMMAND.
std::vector<std::string> Keys(const YLIBSZHASH *pHash)
{
    std::vector<std::string> keys;
    if (pHash == nullptr)
        return keys;
    PYLIBSZLIST list = YLIBCSzListAlloc(512);
    if (list == nullptr)
        return keys;
    if (YLIBCSzHashEnumKey(pHash, &list) > 0) {
        for (int i = 0; i < list->nItem; ++i) {
            const char *k = YLIBCSzListGet(list, i);
            if (k != nullptr)
                keys.emplace_back(k);
        }
    }
    YLIBCSzListFree(list);
    return keys;
}

std::optional<std::string> FormText(const YLIBSZHASH *pshFields)
{
    const std::vector<std::string> keys = Keys(pshFields);
    if (keys.empty()) {
        YLIB_SET_ERR(YLIB_ERR_COMMAND);
        return std::nullopt;
    }
    std::string form;
    for (const std::string &k : keys) {
        const char *v = YLIBCSzHashGetValue(pshFields, k.c_str());
        if (v == nullptr) {
            YLIB_SET_ERR(YLIB_ERR_NOT_FOUND);
            return std::nullopt;
        }
        // After the first pair form holds at least its "=", so this test is true for the first
        // field alone, even if name and value are empty.
        if (!form.empty())
            form += '&';
        form += FormEncode(k);
        form += '=';
        form += FormEncode(v);
    }
    // Checked after encoding, since escapes can triple the length; exactly kFormMax characters
    // still pass.
    if (form.size() > kFormMax) {
        YLIB_SET_ERR(YLIB_ERR_BUFFER_SMALL);
        return std::nullopt;
    }
    return form;
}

std::size_t FormLength(const YLIBSZHASH *pshFields)
{
    std::size_t n = 0;
    for (const std::string &k : Keys(pshFields)) {
        const char *v = YLIBCSzHashGetValue(pshFields, k.c_str());
        // The terms are the "&" before all but the first field, the name, the "=" and the value.
        // For a="1 2" and b="x" that is 0+1+1+3 = 5, then 1+1+1+1 = 4, so 9 for "a=1+2&b=x".
        n += (n == 0 ? 0 : 1) + FormEncodedSize(k) + 1 + (v == nullptr ? 0 : FormEncodedSize(v));
    }
    return n;
}

} // namespace ylib::push

namespace ylib::push {

// Returns a reference so that callers can also store the status through it.
int &LastStatus()
{
    static int status = -1;
    return status;
}

int StatusOfHeaderFile(const char *path)
{
    UniqueFile fp(std::fopen(path, "re"));
    if (!fp) {
        YLIB_SET_ERR(YLIB_ERR_OPEN);
        return -1;
    }
    char line[256] = {};
    if (std::fgets(line, sizeof line, fp.Get()) == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_READ);
        return -1;
    }
    fp.Reset();
    char copy[256];
    // strtok_r writes NULs into what it splits, so it works on a copy and the log line below can
    // show the whole header. "HTTP/1.1 200 OK" gives 200.
    std::memcpy(copy, line, sizeof copy);
    char *save = nullptr;
    const char *first = strtok_r(copy, " \t\r\n", &save);
    const char *second = first ? strtok_r(nullptr, " \t\r\n", &save) : nullptr;
    if (second == nullptr) {
        syslog(LOG_ERR, "%s(%s:%d): HTTP status parse error: %s\n", "get_curl_status", __FILE_NAME__, __LINE__, line);
        return -1;
    }
    return static_cast<int>(std::strtol(second, nullptr, 10));
}

bool AppendJsonString(std::string &out, std::string_view text, std::size_t max, bool formEncoded)
{
    const auto size = [formEncoded](std::string_view s) { return formEncoded ? FormEncodedSize(s) : s.size(); };
    // A quote costs 1 plain but 3 form-encoded ("%22"), so room for both quotes is 2 or 6
    // characters.
    const std::size_t quote = size("\"");
    std::size_t used = size(out);
    if (used + 2 * quote > max)
        return false;
    std::string piece = "\"";
    used += quote;
    for (std::size_t i = 0; i < text.size();) {
        // One character at a time: a UTF-8 sequence is taken whole or not at
        // all, so a cut text stays valid UTF-8 wherever it was valid.
        std::size_t len = 1;
        while (i + len < text.size() && (static_cast<unsigned char>(text[i + len]) & 0xC0) == 0x80 &&
               (static_cast<unsigned char>(text[i]) & 0xC0) == 0xC0 && len < 4)
            ++len;
        const std::string esc = JsonEscape(text.substr(i, len));
        const std::size_t cost = size(esc);
        // The closing quote is reserved at every step. With an empty out, max 5 and the text
        // "ab\n", the used count goes 1, 2, 3; the escape would need 3+2+1 = 6, so the result is
        // "ab" in quotes. Stopping here, not skipping, keeps the result a prefix of the text.
        if (used + cost + quote > max)
            break;
        piece += esc;
        used += cost;
        i += len;
    }
    piece += '"';
    out += piece;
    return true;
}

// The initialisers are positional and must follow the member order of Messenger; most are plain
// strings, so a swap would still compile. The refusal text is a format that takes one string.
const Messenger kMsn = {"pushservice_msn_account_updated", "pushservice_msn_account", "update_msn_account",
                        "cancel_msn_account", "Failed to update msn account to PNQ server, response: %s",
                        "ZELKPushserviceUpdateMsnAccount"};
const Messenger kSkype = {"pushservice_skype_account_updated", "pushservice_skype_account",
                          "update_skype_account", "cancel_skype_account",
                          "Failed to update skype account to PNQ server, response: %s",
                          "ZELKPushserviceUpdateSkypeAccount"};

} // namespace ylib::push
