// Runs a command inside a throw-away root. (Isolation arrives with the
// fixture builder; until then it only runs the command.)
#include <cstdio>
#include <unistd.h>

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: sandbox_run program [args...]\n");
        return 2;
    }
    execv(argv[1], argv + 1);
    std::perror(argv[1]);
    return 127;
}
