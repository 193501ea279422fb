#include <cstdlib>

#include "updt_steps.h"

extern "C" int UPDTDropMediaServerDB(void)
{
    // Literal command lines with no stored text in them.
    system("su -l admin -c \"/usr/zelk/pgsql/bin/dropdb mediaserver\"");
    system("/usr/zelk/bin/zelkindex -R all");
    return 0;
}
