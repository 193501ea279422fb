/*
 * Turns the command line into run settings. ParseOptions walks the options with getopt and stores
 * each either in the caller's RunOptions or in process-wide globals, with CopyArgument doing the
 * bounded copy for those that take text. The first bad option or oversized argument ends the walk,
 * but whatever earlier options set stays set, so the caller must look at the returned result
 * before using any setting.
 */
#include "updater/internal/run_options.h"

#include <cstring>
#include <unistd.h>

#include "core/internal/log.h"

namespace updt {

namespace {

// A colon marks an option that takes an argument. For an unknown letter or a missing argument
// getopt returns '?', which lands in the default case below.
constexpr const char *kOptions = "hgxv:r:c:p:d:";

constexpr const char *kUsage[] = {
    "updater [-h] [[-g][-v vol][-x]] [[-c before_network_start|before_service_start][-p version file]] [-d vol]",
    " -g: for group update",
    " -c: Do configuration upgrade",
    " -p: version file path for '-c' option ",
    " -v: specify an avaible volume for upgrade task.",
    " -x: decompress hda1.tgz to ZelkUpgrade.tar, default to mv hda1.tgz to ZelkUpgrade.tar.gz",
    " -d: specify an upd@ter path and check version of system on disk.",
};

// A cut path or event name would send the run somewhere it was not asked
// to go, so an argument that does not fit is refused whole.
bool CopyArgument(char chOption, const char *szArg, char *szDest, size_t cbDest)
{
    const size_t cch = std::strlen(szArg);
    // The length leaves out the terminator, so a length equal to the buffer size is already too
    // long: 16 bytes hold at most 15 characters. On refusal the destination is left untouched.
    if (cch >= cbDest) {
        YLOG_ERR("updater: argument of option [%c] is too long (%zu characters, at most %zu)",
                 chOption, cch, cbDest - 1);
        std::fprintf(stderr, "updater: the argument of -%c is too long (%zu characters, at most %zu)\n",
                     chOption, cch, cbDest - 1);
        return false;
    }
    std::memcpy(szDest, szArg, cch + 1);
    return true;
}

} // namespace

void PrintUsage(FILE *out)
{
    std::fputs("updater: firmware update, configuration upgrade and on-disk check\n", out);
    for (const char *szLine : kUsage) {
        std::fputs(szLine, out);
        std::fputc('\n', out);
    }
}

ParseResult ParseOptions(int argc, char **argv, RunOptions &opts)
{
    int ch;
    while ((ch = getopt(argc, argv, kOptions)) != -1) {
        bool ok = true;
        switch (ch) {
        case 'h':
            // Ends the walk at once: options after -h are not read, while those before it have
            // already taken effect.
            return ParseResult::Help;
        case 'g':
            gblGroupUpdate = 1;
            break;
        case 'x':
            break;
        case 'v':
            ok = CopyArgument('v', optarg, gszVolume, sizeof gszVolume);
            break;
        case 'r':
            opts.skipAnalysis = true;
            ok = CopyArgument('r', optarg, gszVolume, sizeof gszVolume);
            break;
        case 'c':
            opts.configUpgrade = true;
            ok = CopyArgument('c', optarg, opts.szEvent, sizeof opts.szEvent);
            break;
        case 'p':
            ok = CopyArgument('p', optarg, opts.szVersionFile, sizeof opts.szVersionFile);
            break;
        case 'd':
            opts.onDisk = true;
            ok = CopyArgument('d', optarg, gszVolume, sizeof gszVolume);
            break;
        default:
            YLOG_ERR("updater: invalid option [%c]", ch);
            return ParseResult::Bad;
        }
        if (!ok) return ParseResult::Bad;
    }
    return ParseResult::Run;
}

} // namespace updt
