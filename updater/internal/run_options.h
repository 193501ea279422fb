// The command line of the updater.
#pragma once

#include <cstdio>

#include "updater.h"

namespace updt {

struct RunOptions {
    bool skipAnalysis = false;   // -r: no analysis, no move of the archive
    bool onDisk = false;         // -d: the on-disk check
    bool configUpgrade = false;  // -c: the configuration upgrade
    char szVersionFile[UPDT_VERSION_PATH_SIZE] = "";
    char szEvent[UPDT_EVENT_SIZE] = "";
};

enum class ParseResult { Run, Help, Bad };

// Reads the options with getopt; -v, -r and -d set gszVolume (the last one
// given wins) and -g sets gblGroupUpdate. Bad: an unknown option, one
// without its argument or with an argument too long for its buffer (logged,
// and told on standard error).
ParseResult ParseOptions(int argc, char **argv, RunOptions &opts);

// The banner and the seven usage lines.
void PrintUsage(FILE *out);

} // namespace updt
