#include <algorithm>
#include <arpa/inet.h>
#include <cstdio>
#include <string>
#include <unistd.h>

#include "core/internal/program_reader.h"
#include "services/internal/bkp_work.h"

int nmblookup_r(const char *szAddr, char *szName, int cbName)
{
    // Only a text that is an IPv4 address reaches the tool: anything else
    // (a name, a text beginning with "-") could read as one of its options.
    in_addr parsed{};
    if (szAddr == nullptr || szName == nullptr || cbName <= 0 ||
        inet_pton(AF_INET, szAddr, &parsed) != 1)
        return -1;
    if (access(ZELK_BKP_NMBLOOKUP, X_OK) != 0) {
        BKP_LOG("nmblookup_r: popen error");
        return -1;
    }
    ylib::child::ProgramReader tool({ZELK_BKP_NMBLOOKUP, "-A", szAddr});
    if (tool.Stream() == nullptr) {
        BKP_LOG("nmblookup_r: popen error");
        return -1;
    }
    std::string line;
    bool lineStart = true;
    int result = -1;
    while (tool.ReadLine(line, 128)) {
        const bool starts = lineStart;
        lineStart = !line.empty() && line.back() == '\n';
        if (!starts || line.empty() || line[0] != '\t')
            continue;
        // The node's name: the first word after the tab, at most 16
        // characters.
        const std::size_t from = line.find_first_not_of(" \t");
        if (from == std::string::npos)
            continue;
        const std::size_t end = line.find_first_of(" \t\r\n", from);
        const std::string word = line.substr(from, std::min<std::size_t>(end - from, 16));
        std::snprintf(szName, static_cast<std::size_t>(cbName), "%s", word.c_str());
        result = 0;
        break;
    }
    tool.Close();
    return result;
}
