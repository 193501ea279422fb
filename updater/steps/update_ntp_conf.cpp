#include <cerrno>
#include <cstdio>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <vector>

#include "core/internal/atomic_file.h"
#include "updater/steps/internal/step_files.h"
#include "updater/steps/internal/step_log.h"
#include "updt_steps.h"
#include "zelk_time.h"

namespace {

// The matching rule of the configuration line writers: a line that is not
// a comment and holds the text anywhere.
bool NtpLineHolds(const std::string &line, std::string_view text)
{
    if (!line.empty() && (line[0] == '#' || line[0] == ';')) return false;
    return line.find(text) != std::string::npos;
}

// Lines without their line ends.
bool ReadNtpLines(FILE *in, std::vector<std::string> &lines)
{
    char *buf = nullptr;
    size_t cb = 0;
    ssize_t n;
    while ((n = getline(&buf, &cb, in)) >= 0) {
        std::string line(buf, static_cast<size_t>(n));
        if (!line.empty() && line.back() == '\n') line.pop_back();
        lines.push_back(std::move(line));
    }
    free(buf);
    return !ferror(in);
}

void DropFirstNtpLine(std::vector<std::string> &lines, std::string_view key)
{
    for (auto it = lines.begin(); it != lines.end(); ++it)
        if (NtpLineHolds(*it, key)) {
            lines.erase(it);
            return;
        }
}

}  // namespace

// The whole new file is computed first and replaces the old one in one
// rename: removing the server lines and putting the prefer line in as two
// rewrites would lose the server to a kill between them.
extern "C" int UpdateNtpConf(void)
{
    updt::steps::FilePtr in(fopen(ZELK_NTP_CONF, "re"));
    if (!in) {
        if (errno != ENOENT) STEP_LOG("Failed to open %s, errno=%d", ZELK_NTP_CONF, errno);
        return 0;
    }
    struct stat st {};
    std::vector<std::string> lines;
    if (fstat(fileno(in.get()), &st) != 0 || !ReadNtpLines(in.get(), lines)) {
        STEP_LOG("Failed to get prefer line in /etc/ntp.conf.[0x%04X %s:%d]", 0x0A00,
                 "updater_lib", __LINE__);
        return 0;
    }
    in.reset();
    const std::vector<std::string> before = lines;

    for (const char *key : {"logfile", "fudge", "driftfile"}) DropFirstNtpLine(lines, key);

    std::string prefer;
    for (const std::string &l : lines)
        if (NtpLineHolds(l, "prefer")) {
            // The reader's 128-byte buffer: a longer line is a read error
            // and counts as none.
            if (l.size() < 128)
                prefer = l;
            else
                STEP_LOG("Failed to get prefer line in /etc/ntp.conf.[0x%04X %s:%d]", 0x0100,
                         "updater_lib", __LINE__);
            break;
        }
    if (prefer.empty()) {
        prefer = "server " ZELK_NTP_LOCAL_CLOCK " prefer";
        for (const std::string &l : lines)
            if (NtpLineHolds(l, "server")) {
                if (l.size() < 128)
                    prefer = l + " prefer";
                else
                    STEP_LOG("Failed to get server line in /etc/ntp.conf.[0x%04X %s:%d]", 0x0100,
                             "updater_lib", __LINE__);
                break;
            }
    }

    std::erase_if(lines, [](const std::string &l) { return NtpLineHolds(l, "server"); });
    bool replaced = false;
    for (std::string &l : lines)
        if (NtpLineHolds(l, "prefer")) {
            l = prefer;
            replaced = true;
            break;
        }
    if (!replaced) lines.push_back(prefer);

    if (lines == before) return 0;
    std::string content;
    for (const std::string &l : lines) content += l + "\n";
    // The file stays as it was; the step fails so that the update says
    // so and its next run makes the change.
    if (const int rc = ylib::ReplaceFileContent(ZELK_NTP_CONF, content, st.st_uid, st.st_gid,
                                                st.st_mode & 07777);
        rc != 0) {
        STEP_LOG("Failed to insert prefer server in /etc/ntp.conf.[0x%04X %s:%d]", 0x0B00,
                 "updater_lib", __LINE__);
        return updt::steps::FailedWrite(rc, __LINE__);
    }
    return 0;
}
