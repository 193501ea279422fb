// Reads one group through the library, as a plug-in script of a group
// change may: prints "name gid" and exits 0, or prints the error code and
// exits 1. Run inside the throw-away root only.
#include <cstdio>

#include "ylib_error.h"
#include "zelk_group.h"

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: group_probe <group>\n");
        return 2;
    }
    PZELKGROUP group = nullptr;
    if (ZELKGroupGet(argv[1], &group) != 0) {
        std::printf("error 0x%04X\n", YLIBCErrorGetCode());
        return 1;
    }
    std::printf("%s %u\n", group->szName, group->gid);
    ZELKGroupFree(group);
    return 0;
}
