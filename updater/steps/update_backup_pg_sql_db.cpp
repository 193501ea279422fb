/*
 * Hands the dump routine and the step's name to the shared PostgreSQL wrapper, whose result is
 * returned unchanged.
 */
#include "updater/steps/internal/pgsql_service.h"
#include "updt_steps.h"

extern "C" int UpdateBackupPgSqlDB(void)
{
    return updt::steps::WithPgSqlService("UpdateBackupPgSqlDB", UPDTDumpPgSqlDB);
}
