/*
 * Brings the SNMP daemon's configuration to hold the line from LocalCommunityLine(). With runsnmpd
 * set to yes the line is appended to what is there; otherwise it becomes the whole file. The
 * current content is read first in both cases, and a file already in the wanted state is not
 * opened for writing.
 */
#include <cerrno>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "updater/steps/internal/snmp_conf.h"
#include "updater/steps/internal/step_files.h"
#include "updater/steps/internal/step_log.h"
#include "updt_steps.h"
#include "ylib_file.h"
#include "ylib_info.h"

namespace {

using updt::steps::kSnmpdConf;

std::string SnmpConfContent()
{
    std::string text;
    updt::steps::FilePtr in(fopen(kSnmpdConf, "r"));
    // A file that cannot be opened reads as empty, so the step goes on to create it.
    if (!in)
        return text;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, in.get())) > 0)
        text.append(buf, n);
    return text;
}

}  // namespace

extern "C" int UpdateSNMPLocalCommunity(void)
{
    const std::string line = updt::steps::LocalCommunityLine() + "\n";
    const bool keep = YLIBCFileCheckKeyValue(YLIB_INFO_CONF, "runsnmpd", "yes", 0) == 1;
    const std::string old = SnmpConfContent();
    std::string add;
    const char *mode = "a";
    if (keep) {
        // Once there, the line is not added again.
        const std::string bare = line.substr(0, line.size() - 1);
        // Only a whole line counts: after a line end, at the very start, or as an unterminated
        // last line.
        const bool present = old.find("\n" + line) != std::string::npos ||
                             old.compare(0, line.size(), line) == 0 ||
                             (old.size() >= bare.size() &&
                              old.compare(old.size() - bare.size(), bare.size(), bare) == 0 &&
                              (old.size() == bare.size() ||
                               old[old.size() - bare.size() - 1] == '\n'));
        if (present)
            return 0;
        // An unterminated last line is ended first, or the two would run together.
        add = (old.empty() || old.back() == '\n' ? "" : "\n") + line;
    } else {
        if (old == line)
            return 0;
        add = line;
        mode = "w";
    }
    updt::steps::FilePtr fp(fopen(kSnmpdConf, mode));
    if (!fp) {
        STEP_LOG("fail to open [%s]! errno=%d/%m", kSnmpdConf, errno);
        return -1;
    }
    if (fwrite(add.data(), 1, add.size(), fp.get()) != add.size())
        return -1;
    // Buffered data may fail to reach the file only here, so the close decides the result.
    return fclose(fp.release()) == 0 ? 0 : -1;
}
