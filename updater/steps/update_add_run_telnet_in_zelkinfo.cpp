#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

#include "core/internal/atomic_file.h"
#include "updater/steps/internal/step_files.h"
#include "updater/steps/internal/step_keys.h"
#include "updater/steps/internal/step_log.h"
#include "updt_steps.h"
#include "ylib_error.h"
#include "ylib_file.h"
#include "ylib_info.h"

namespace {

constexpr const char *kInetd = "/etc/inetd.conf";

std::string_view AfterBlanks(std::string_view line)
{
    const std::size_t b = line.find_first_not_of(" \t");
    return b == std::string_view::npos ? std::string_view() : line.substr(b);
}

bool StartsWithWord(std::string_view text, std::string_view word, std::string_view ends)
{
    return text.size() > word.size() && text.substr(0, word.size()) == word &&
           ends.find(text[word.size()]) != std::string_view::npos;
}

enum class InetdRead { kDone, kMissing, kUnreadable };

// The copy without the commented-out telnet lines, and whether a telnet
// line is left.
InetdRead FilterInetd(std::string &kept, bool &telnet, struct stat &st)
{
    updt::steps::FilePtr in(fopen(kInetd, "r"));
    if (!in)
        return errno == ENOENT ? InetdRead::kMissing : InetdRead::kUnreadable;
    if (fstat(fileno(in.get()), &st) != 0)
        return InetdRead::kUnreadable;
    char *line = nullptr;
    size_t cap = 0;
    ssize_t len;
    while ((len = getline(&line, &cap, in.get())) >= 0) {
        const std::string_view text(line, static_cast<std::size_t>(len));
        const std::string_view head = AfterBlanks(text);
        if (StartsWithWord(head, "#telnet", "\t"))
            continue;
        if (StartsWithWord(head, "telnet", " \t"))
            telnet = true;
        kept += text;
    }
    free(line);
    return ferror(in.get()) ? InetdRead::kUnreadable : InetdRead::kDone;
}

bool WriteInetd(const std::string &kept, const struct stat &st)
{
    // Named after this writer beside the file: one a killed run left is
    // removed here.
    ylib::AtomicFile file;
    if (file.Create(kInetd) != 0)
        return false;
    const std::string temp = file.TempPath();
    if (!ylib::WriteAll(file.Stream(), kept)) {
        STEP_LOG("failed to write %s", temp.c_str());
        return false;
    }
    const int rc = file.Commit(st.st_uid, st.st_gid, st.st_mode & 07777);
    if (rc == YLIB_ERR_WRITE) {
        STEP_LOG("failed to write %s", temp.c_str());
        return false;
    }
    // As on the appliance, a failed rename is logged but does not fail the
    // step: the old file is still whole.
    if (rc != 0)
        STEP_LOG("failed to rename %s", kInetd);
    return true;
}

}  // namespace

extern "C" int UpdateAddRunTelnetInZelkinfo(void)
{
    std::string kept;
    bool telnet = false;
    struct stat st {};
    const InetdRead read = FilterInetd(kept, telnet, st);
    bool failed = read != InetdRead::kDone;
    if (read == InetdRead::kUnreadable) {
        // The old switch is all that is known of telnet now: it stays.
        STEP_LOG_ERR_COLON("UpdateAddRunTelnetInZelkinfo", 1);
        return -1;
    }
    if (read == InetdRead::kDone && !WriteInetd(kept, st))
        failed = true;
    YLIBCFileRemoveKey(YLIB_INFO_CONF, "telnet");
    if (YLIBCFileSetKeyValue(YLIB_INFO_CONF, "runtelnet", telnet ? "yes" : "no",
                             updt::steps::kInfoFormat) < 0) {
        STEP_LOG("Failed to update \"%s\" in /etc/zelkinfo.conf.", "runtelnet");
        failed = true;
    }
    STEP_LOG_ERR_COLON("UpdateAddRunTelnetInZelkinfo", failed ? 1 : 0);
    return failed ? -1 : 0;
}
