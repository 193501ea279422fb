/* A daemon stand-in: takes every signal that can be waited for and records
 * its number (one a line) in the file named by its first argument; SIGTERM
 * is recorded and ends it, SIGKILL ends it unrecorded. Its second argument
 * names a pid file to write ("" none); once ready it writes one byte to
 * descriptor 3 and closes it. The test runs it through a link whose name
 * is the process name it should have, with argv[0] the command line it
 * should show. */
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

static void record(const char *path, int sig)
{
    char line[16];
    int n = snprintf(line, sizeof line, "%d\n", sig);
    int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    if (write(fd, line, (size_t)n) < 0) {
        /* nothing more a stand-in can do */
    }
    close(fd);
}

int main(int argc, char **argv)
{
    if (argc < 4)
        return 2;
    const char *signals = argv[2];
    const char *pidFile = argv[3];
    sigset_t all;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, NULL);
    if (pidFile[0] != '\0') {
        FILE *f = fopen(pidFile, "we");
        if (f == NULL)
            return 3;
        fprintf(f, "%d\n", (int)getpid());
        if (fclose(f) != 0)
            return 3;
    }
    if (write(3, "1", 1) != 1)
        return 4;
    close(3);
    for (;;) {
        int sig = sigwaitinfo(&all, NULL);
        if (sig <= 0)
            continue;
        record(signals, sig);
        if (sig == SIGTERM)
            return 0;
    }
}
