#include <cstdio>

#include "updt_report.h"

extern "C" int UPDTSetProgress(char chStage, int nNumber)
{
    // The six blanks cover what a longer earlier record leaves behind: the
    // file is written over its start and never truncated.
    char szRecord[32];
    std::snprintf(szRecord, sizeof szRecord, "%c:%d:      ", chStage, nNumber);
    return UPDTWriteLockedFile(UPDT_PROGRESS_FILE, szRecord, 1);
}
