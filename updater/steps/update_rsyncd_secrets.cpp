/*
 * Rewrites the rsync secrets file so that the value after "|" is stored as Base64. Each line goes
 * through ConvertSecretsLine into a temporary file, which replaces the old one only when every
 * read and write succeeded. A value that already decodes is kept, so it is not encoded twice.
 * Buffers that held secrets are wiped on the way.
 */
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "core/internal/atomic_file.h"
#include "core/internal/log.h"
#include "core/internal/secret_buffer.h"
#include "updater/steps/internal/pass_code.h"
#include "updater/steps/internal/step_files.h"
#include "updater/steps/internal/step_log.h"
#include "updt_steps.h"
#include "ylib_cipher.h"

namespace {

constexpr const char *kRsyncdSecrets = "/etc/rsyncd.secrets";
constexpr gid_t kRsyncdSecretsGroup = 25;

std::string_view TrimSecretsLine(std::string_view s)
{
    // A line of blanks alone gives an empty view; without this check the length below would be
    // computed from npos.
    const size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string_view::npos) return {};
    return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

// The line as it is stored from now on; false when it is to be skipped.
bool ConvertSecretsLine(std::string_view raw, std::string &out)
{
    std::string_view line = raw;
    if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
    // A line without "|" (a backup user of another form) is kept as it is:
    // dropping it would lock that user out.
    if (line.find('|') == std::string_view::npos) {
        out.assign(line);
        out += '\n';
        return true;
    }
    // Trimmed before the value is cut out, so that a trailing blank or "\r" is not encoded with
    // it.
    line = TrimSecretsLine(line);
    const size_t bar = line.find('|');
    const std::string_view head = line.substr(0, bar);
    // The copy gives the value a terminating null, which a view into the line lacks.
    std::string value(line.substr(bar + 1));
    std::vector<unsigned char> decoded;
    // The decoded bytes serve only as a test. If "p!w" does not decode, it is stored as "cCF3".
    if (!updt::steps::DecodeBase64(value.c_str(), decoded)) {
        const char *encoded = SzBase64EncodeOneLine(value.c_str(), value.size());
        if (encoded == nullptr) {
            STEP_LOG("Failed to encode a secrets line, skipped");
            ylib::WipeString(value);
            return false;
        }
        ylib::WipeString(value);
        value = encoded;
    }
    ylib::Wipe(decoded);
    out.assign(head);
    out += '|';
    out += value;
    out += '\n';
    ylib::WipeString(value);
    return true;
}

}  // namespace

extern "C" int UpdateRsyncdSecrets(void)
{
    updt::steps::FilePtr in(fopen(kRsyncdSecrets, "re"));
    ylib::AtomicFile out;
    if (!in || out.Create(kRsyncdSecrets) != 0) {
        STEP_LOG("fail to open [%s]! errno=%d/%m", kRsyncdSecrets, errno);
        return -1;
    }
    int result = 0;
    char *buf = nullptr;
    size_t cb = 0;
    ssize_t n;
    std::string line;
    while ((n = getline(&buf, &cb, in.get())) >= 0) {
        if (!ConvertSecretsLine(std::string_view(buf, static_cast<size_t>(n)), line)) continue;
        // One failed write is remembered and rules out the commit, even if later lines are
        // written.
        if (!ylib::WriteAll(out.Stream(), line)) result = YLIB_ERR_WRITE;
        ylib::WipeString(line);
    }
    // cb is the size of the whole buffer, so the tail of a longer line read earlier is wiped too.
    if (buf != nullptr) explicit_bzero(buf, cb);
    free(buf);
    // Asked before the stream is closed. getline ends the loop on an error as it does at the end
    // of the file, and a commit would then lose the unread lines.
    const bool readFailed = ferror(in.get()) != 0;
    in.reset();
    STEP_LOG_ERR_EQ("UpdateRsyncdSecrets", readFailed || result != 0 ? -1 : 0);
    if (readFailed) return -1;  // the temporary file goes with `out`
    if (result != 0) return updt::steps::FailedWrite(result, __LINE__);
    // The new file gets user 0, this group and mode 0640, whatever the old one had.
    if (const int rc = out.Commit(0, kRsyncdSecretsGroup, 0640); rc != 0) {
        syslog(LOG_WARNING, "%s:%d rename %s file failed! errno=%d/%m", "updater_lib", __LINE__,
               kRsyncdSecrets, errno);
        return updt::steps::FailedWrite(rc, __LINE__);
    }
    return 0;
}
