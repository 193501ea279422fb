#include <cerrno>
#include <string_view>

#include "core/internal/line_rewrite.h"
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

enum class InetdRead { kDone, kMissing, kUnreadable, kUnwritten };

// Rewrites the file without the commented-out telnet lines; telnet tells
// whether a telnet line is left.
InetdRead FilterInetd(bool &telnet)
{
    const ylib::LineRewrite r = ylib::RewriteLines(kInetd, [&telnet](std::string_view text) {
        const std::string_view head = AfterBlanks(text);
        if (StartsWithWord(head, "#telnet", "\t"))
            return std::string_view();
        if (StartsWithWord(head, "telnet", " \t"))
            telnet = true;
        return text;
    });
    using Stop = ylib::LineRewrite::Stop;
    switch (r.stop) {
    case Stop::kDone:
        return InetdRead::kDone;
    case Stop::kOpen:
        return r.error == ENOENT ? InetdRead::kMissing : InetdRead::kUnreadable;
    case Stop::kRead:
        return InetdRead::kUnreadable;
    case Stop::kCommit:
        // As on the appliance, a failed rename is logged but does not fail
        // the step: the old file is still whole.
        if (r.code == YLIB_ERR_RENAME) {
            STEP_LOG("failed to rename %s", kInetd);
            return InetdRead::kDone;
        }
        break;
    case Stop::kTemp:
    case Stop::kWrite:
        break;
    }
    STEP_LOG("failed to write %s", kInetd);
    return InetdRead::kUnwritten;
}

}  // namespace

extern "C" int UpdateAddRunTelnetInZelkinfo(void)
{
    bool telnet = false;
    const InetdRead read = FilterInetd(telnet);
    bool failed = read != InetdRead::kDone;
    if (read == InetdRead::kUnreadable) {
        // The old switch is all that is known of telnet now: it stays.
        STEP_LOG_ERR_COLON("UpdateAddRunTelnetInZelkinfo", 1);
        return -1;
    }
    YLIBCFileRemoveKey(YLIB_INFO_CONF, "telnet");
    if (YLIBCFileSetKeyValue(YLIB_INFO_CONF, "runtelnet", telnet ? "yes" : "no",
                             updt::steps::kInfoFormat) < 0) {
        STEP_LOG("Failed to update \"%s\" in /etc/zelkinfo.conf.", "runtelnet");
        failed = true;
    }
    STEP_LOG_ERR_COLON("UpdateAddRunTelnetInZelkinfo", failed ? 1 : 0);
    return failed ? -1 : 0;
}
