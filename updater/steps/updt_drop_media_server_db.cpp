#include "core/internal/spawn.h"
#include "updt_steps.h"

extern "C" int UPDTDropMediaServerDB(void)
{
    // Started directly with separate arguments: only su's own shell reads
    // the one command line it is given, which holds no stored text.
    (void)ylib::spawn::RunAndWait(
        {"/usr/bin/su", "-l", "admin", "-c", "/usr/zelk/pgsql/bin/dropdb mediaserver"});
    (void)ylib::spawn::RunAndWait({"/usr/zelk/bin/zelkindex", "-R", "all"});
    return 0;
}
