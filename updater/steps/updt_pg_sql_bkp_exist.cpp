/*
 * Answers 1 when the path in kPgSqlBkpNote can be found, and 0 for every failure of access, not
 * just a missing file.
 */
#include <unistd.h>

#include "updater/steps/internal/pgsql_paths.h"
#include "updt_steps.h"

extern "C" int UPDTPgSQLBkpExist(void)
{
    return access(updt::steps::kPgSqlBkpNote, F_OK) == 0 ? 1 : 0;
}
