/*
 * Prints one line on standard error for a person at a terminal, and nothing when standard error
 * goes elsewhere. TellTerminal passes on a text as given; TellResult picks its opening words by
 * run mode and its explanation from a table searched by result code and stage letter, or from a
 * fixed sentence for the configuration upgrade. Neither reports back to the caller, so the output
 * never affects the run.
 */
#include "updater/internal/terminal_report.h"

#include <cstdio>
#include <unistd.h>

#include "updater.h"
#include "updt_report.h"

namespace updt {

namespace {

// One row of the code table. The search takes the first match from the top, so a row tied to a
// stage must stand before the row with the same code and chStage 0, which would otherwise hide it.
struct Meaning {
    int nCode;
    char chStage;  // 0: any stage
    const char *szText;
};

// The codes of the README's table, as a person at the board reads them.
constexpr Meaning kFullUpdate[] = {
    {UPDT_RESULT_OPEN_CWD, 0, "the starting folder cannot be opened"},
    {UPDT_RESULT_RETURN_CWD, 0, "the return to the starting folder failed after the run"},
    {UPDT_RESULT_CHDIR, 0, "the patch folder cannot be entered"},
    {UPDT_RESULT_MOUNT_ROOT, 0, "the disk's system partition cannot be mounted at /tmpRoot"},
    {UPDT_RESULT_SYS_VERSION, 0, "the installed system's version is unreadable or invalid"},
    {UPDT_RESULT_PATCH_VERSION, 0, "the patch's VERSION file is missing, unreadable or invalid"},
    {UPDT_RESULT_SYS_UNIQUE, 0, "the installed system's model id cannot be read"},
    {UPDT_RESULT_PATCH_UNIQUE, 0, "the patch's VERSION names no model id"},
    {UPDT_RESULT_NOT_NEWER, 0, "the patch's build is not newer than the installed one"},
    {UPDT_RESULT_MODEL, 0, "the patch is for another model"},
    {UPDT_RESULT_OLD_MAJOR, 0, "a major version is below 2"},
    {UPDT_RESULT_BACKUP, 0, "the backup of the flash failed; nothing was written to the flash"},
    {UPDT_RESULT_NO_ROOM, UPDT_STAGE_START,
     "no room on the system partition to unpack the patch, or on a volume for its packages"},
    {UPDT_RESULT_NO_ROOM, 0,
     "no memory for the flash's directory; nothing was written to the flash"},
    {UPDT_RESULT_FIS_READ, 0,
     "the flash's FIS directory cannot be read; nothing was written to the flash"},
    {UPDT_RESULT_PATCH_RECORDS, 0,
     "the patch's boot-loader script cannot be run, or the patch does not fit the flash"},
    {UPDT_RESULT_FLASH, UPDT_STAGE_START, "the installed firmware is too old for this patch"},
    {UPDT_RESULT_FLASH, 0,
     "a flash partition could not be rewritten; the old flash is written back (the system log "
     "says whether that worked)"},
    {UPDT_RESULT_MTD_BUFFER, 0,
     "the kernel's MTD buffer cannot be reserved or released: reboot and update again"},
    {UPDT_RESULT_CONFIG, UPDT_STAGE_ARCHIVE,
     "a file of the configuration upgrade could not be written; the flash holds the new "
     "firmware: free room (or mend the disk) and run the update again"},
    {UPDT_RESULT_MOVE_ARCHIVE, 0,
     "the system archive cannot be moved onto the volume; the old flash is written back (the "
     "system log says whether that worked)"},
};

// For UPDT_RESULT_NO_ROOM in stage UPDT_STAGE_START the first row with that code matches and
// speaks of disk room; in another stage it fails on chStage and the next one speaks of memory.
// UPDT_RESULT_CONFIG has a row for UPDT_STAGE_ARCHIVE only, so elsewhere it gets the closing hint.
// The result is never null.
const char *FindMeaning(char chStage, int nCode)
{
    for (const Meaning &m : kFullUpdate)
        if (m.nCode == nCode && (m.chStage == 0 || m.chStage == chStage)) return m.szText;
    return "see the system log";
}

} // namespace

void TellTerminal(const char *szText)
{
    if (isatty(STDERR_FILENO)) std::fprintf(stderr, "updater: %s\n", szText);
}

void TellResult(RunMode mode, char chStage, int nCode)
{
    if (nCode == UPDT_RESULT_OK || !isatty(STDERR_FILENO)) return;
    const char *szWhat = "the update failed";
    // Each of the three modes sets this before it reaches the %s below; a mode added later needs
    // its own case.
    const char *szMeaning = nullptr;
    switch (mode) {
    case RunMode::OnDiskCheck:
        szWhat = "the on-disk check failed";
        // This code has a meaning of its own in the on-disk check and no row in the table. Other
        // codes are looked up as if in the start stage, whatever chStage the caller passed.
        szMeaning = nCode == UPDT_RESULT_BAD_OPTION
                        ? "it runs only on a network install (this system has an /initrd)"
                        : FindMeaning(UPDT_STAGE_START, nCode);
        break;
    case RunMode::ConfigUpgrade:
        szWhat = "the configuration upgrade failed";
        szMeaning = "its version file or a migration step failed; the system log has each step";
        break;
    case RunMode::FullUpdate:
        if (chStage == UPDT_STAGE_START) szWhat = "the update was refused";
        szMeaning = FindMeaning(chStage, nCode);
        break;
    }
    std::fprintf(stderr, "updater: %s (code %d): %s\n", szWhat, nCode, szMeaning);
}

} // namespace updt
