#include <cctype>
#include <cstring>
#include <string>
#include <unistd.h>

#include "core/internal/fd.h"
#include "core/internal/kernel_calls.h"
#include "updater/steps/internal/step_log.h"
#include "updt_steps.h"
#include "ylib_proc.h"
#include "ylib_volume.h"

namespace {

constexpr const char *kSpaceTool = "/usr/zelk/bin/spacetool";

// A uuid as the storage tool writes it: hex digits, "-" and ":". Anything
// else came from a file others may have planted and never reaches the tool.
bool IsUuid(const char *s)
{
    const size_t n = std::strlen(s);
    if (n < 1 || n > 64) return false;
    for (size_t i = 0; i < n; ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (!std::isxdigit(c) && c != '-' && c != ':') return false;
    }
    return true;
}

}  // namespace

extern "C" int UPDTGetVolPathByUuid(const char *szUuid, char *szBuf, int cbBuf)
{
    if (szUuid == nullptr || szBuf == nullptr || cbBuf < 1 || !IsUuid(szUuid)) {
        STEP_LOG("bad parameters");
        return -1;
    }
    szBuf[0] = '\0';
    const std::string shown = std::string(kSpaceTool) + " --get-volpath " + szUuid;
    // The tool runs with separate arguments; its answer is caught in an
    // anonymous file, so no pipe can fill up while the runner waits.
    ylib::UniqueFd out = ylib::MemoryFile("spacetool-out");
    const char *const argv[] = {kSpaceTool, "--get-volpath", szUuid, nullptr};
    const char *const envp[] = {"PATH=/bin:/sbin:/usr/bin:/usr/sbin", nullptr};
    if (!out.Valid() || YLIBCProcExecWithSecret(kSpaceTool, argv, envp, nullptr, out.Get(), -1) < 0) {
        STEP_LOG("failed to popen(%s), errno=%m", shown.c_str());
        return -1;
    }
    char line[256] = "";
    const ssize_t n = pread(out.Get(), line, sizeof line - 1, 0);
    if (n > 0) line[n] = '\0';
    UPDTStrChomp(line);
    VOLUME_PATH_INFO info{};
    const size_t len = std::strlen(line);
    // The answer becomes folder names the step renames and links to: only a
    // volume's own path is taken.
    if (n <= 0 || len == 0 || len >= static_cast<size_t>(cbBuf) ||
        std::strstr(line, "/.") != nullptr || ZELKVolumePathParse(line, &info) <= 0) {
        STEP_LOG("failed to read volume from %s, errno=%m", shown.c_str());
        return -1;
    }
    std::memcpy(szBuf, line, len + 1);
    return 0;
}
