/*
 * Takes one updater run from the command line to its exit code. It starts progress and log, sets
 * the default volume, parses the options and then takes one of three ways: the on-disk check, the
 * configuration upgrade or the full update. The first two report their own result before
 * returning; the full update's return value is passed on as it is.
 */
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "core/internal/log.h"
#include "updater.h"
#include "updater/internal/full_update.h"
#include "updater/internal/run_options.h"
#include "updater/internal/terminal_report.h"
#include "updt_archive.h"
#include "updt_board.h"
#include "updt_confstep.h"
#include "updt_report.h"

extern "C" int UPDTMain(int argc, char **argv)
{
    const bool blNoMtdUpdate = BlZELKNoMtdUpdate() != 0;

    // Every run, -h included, starts the progress file and the update log.
    YLOG_ERR("Start of the updater...");
    UPDTSetProgress(UPDT_STAGE_START, 0);
    UPDTUpdateLogTrim();
    UPDTUpdateLogAppend(UPDT_LOG_START);

    std::snprintf(gszVolume, sizeof gszVolume, "%s", "/volume1");
    updt::RunOptions opts;
    switch (updt::ParseOptions(argc, argv, opts)) {
    case updt::ParseResult::Help:
        updt::PrintUsage(stdout);
        return UPDT_RESULT_OK;
    case updt::ParseResult::Bad:
        return UPDT_RESULT_BAD_OPTION;
    case updt::ParseResult::Run:
        break;
    }

    // A network install runs from a RAM disk that has no "/initrd".
    if (access("/initrd", F_OK) != 0) gblNetworkInstall = 1;

    // Comes after the "/initrd" test, because the check is given gblNetworkInstall. With both
    // options set, the on-disk check wins and no configuration upgrade is run.
    if (opts.onDisk) {
        const int nCode = UPDTCheckDiskVersion(gszVolume, gblNetworkInstall);
        updt::TellResult(updt::RunMode::OnDiskCheck, UPDT_STAGE_START, nCode);
        return nCode;
    }
    if (opts.configUpgrade) {
        const int nCode = UPDTConfigUpgrade(opts.szVersionFile, opts.szEvent, 1);
        updt::TellResult(updt::RunMode::ConfigUpgrade, UPDT_STAGE_START, nCode);
        return nCode;
    }
    // argc may be 0 and argv[0] null, so an empty string takes the place of the program name.
    return updt::RunFullUpdate(argc > 0 && argv[0] != nullptr ? argv[0] : "", blNoMtdUpdate,
                               opts.skipAnalysis);
}
