/*
 * Runs the media database drop through the shared PostgreSQL wrapper and returns the wrapper's
 * result.
 */
#include "updater/steps/internal/pgsql_service.h"
#include "updt_steps.h"

extern "C" int UpdateDropMediaDB(void)
{
    return updt::steps::WithPgSqlService("UpdateDropMediaDB", UPDTDropMediaServerDB);
}
