#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

#include "updater/steps/internal/snmp_conf.h"
#include "updater/steps/internal/step_files.h"
#include "updater/steps/internal/step_log.h"
#include "updt_steps.h"
#include "ylib_error.h"

extern "C" int UpdateSNMPConfigforIPv6(void)
{
    const char *kFile = updt::steps::kSnmpdConf;
    if (access(kFile, F_OK) != 0) {
        STEP_LOG_ERR_EQ("UpdateSNMPConfigforIPv6", -1);
        return -1;
    }
    updt::steps::FilePtr fp(fopen(kFile, "a+"));
    if (!fp) {
        YLIBCErrorSet(0x0900, "updater_lib", __LINE__);
        STEP_LOG_ERR_EQ("UpdateSNMPConfigforIPv6", -1);
        return -1;
    }
    std::string rest;
    bool found = false;
    bool present = false;
    bool endsWithLineEnd = true;
    char *line = nullptr;
    size_t cap = 0;
    ssize_t len;
    std::string wanted;
    // The local-community step's own line is no community of the user's: a
    // second run would otherwise open it to IPv6 as well.
    const std::string local = updt::steps::LocalCommunityLine();
    while ((len = getline(&line, &cap, fp.get())) >= 0) {
        std::string_view text(line, static_cast<std::size_t>(len));
        endsWithLineEnd = !text.empty() && text.back() == '\n';
        if (endsWithLineEnd)
            text.remove_suffix(1);
        if (!found) {
            const std::size_t blank = text.find(' ');
            if (text.substr(0, blank) == "rocommunity" && text != local) {
                found = true;
                rest = blank == std::string_view::npos ? "" : std::string(text.substr(blank + 1));
                wanted = "rocommunity6 " + rest;
            }
        }
        // A line the step appended before: it is not added twice.
        if (found && text == wanted)
            present = true;
    }
    free(line);
    int result = 0;
    if (found && !present) {
        // The appended line has no line end of its own, as on the appliance;
        // the local-community step adds one before its line.
        const std::string add = (endsWithLineEnd ? "" : "\n") + wanted;
        if (fwrite(add.data(), 1, add.size(), fp.get()) != add.size() || fflush(fp.get()) != 0)
            result = -1;
    }
    if (fclose(fp.release()) != 0)
        result = -1;
    STEP_LOG_ERR_EQ("UpdateSNMPConfigforIPv6", result);
    return result;
}
