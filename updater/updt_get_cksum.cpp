#include <cstdio>
#include <string>
#include <syslog.h>

#include "core/internal/log.h"
#include "core/internal/program_reader.h"
#include "updater/internal/op_log.h"
#include "updt_patchinfo.h"

int UPDTGetCksum(const char *szPath, char *szCksum, char *szLength)
{
    if (szPath == nullptr || szCksum == nullptr || szLength == nullptr) {
        UPDT_LOG_OP("parameter error");
        return -1;
    }
    // The path is the tool's own argument; no shell ever sees it.
    ylib::child::ProgramReader tool({"/usr/bin/cksum", "--", szPath});
    if (tool.Stream() == nullptr) {
        syslog(LOG_ERR, "Fail to get checksum of %s\n", szPath);
        return -1;
    }
    std::string line;
    tool.ReadLine(line, 256);
    tool.Close();
    // A tool that cannot read the file prints no words: no checksum then,
    // which keeps the boot loader as it is.
    char cksum[UPDT_CKSUM_TEXT_SIZE] = "";
    char length[UPDT_CKSUM_TEXT_SIZE] = "";
    if (std::sscanf(line.c_str(), "%15s %15s", cksum, length) != 2) {
        syslog(LOG_ERR, "Fail to get checksum of %s\n", szPath);
        return -1;
    }
    std::snprintf(szCksum, UPDT_CKSUM_TEXT_SIZE, "%s", cksum);
    std::snprintf(szLength, UPDT_CKSUM_TEXT_SIZE, "%s", length);
    return 0;
}
