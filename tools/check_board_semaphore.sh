#!/bin/sh
# check_board_semaphore.sh SOURCE_DIR
# The space lock's semctl calls (storage/internal/space_sem.h) as the board
# makes them: built for 32-bit big-endian PowerPC and run under qemu-ppc, a
# set is made, given a value, read back, its mode changed and read, and
# removed. Where the ABI passes a union by reference, a bare int in the
# union's place dies here of SIGSEGV. Exit status 77 (skipped) without the
# cross compiler or qemu-ppc.
top=${1:?usage: check_board_semaphore.sh SOURCE_DIR}
root=/usr/powerpc-linux-gnu
if ! command -v powerpc-linux-gnu-g++ >/dev/null 2>&1 || ! command -v qemu-ppc >/dev/null 2>&1 ||
   [ ! -d "$root/lib" ]; then
    echo "the powerpc-linux-gnu compiler or qemu-ppc is missing: the check is skipped"
    exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat >"$work/sem.cpp" <<'SRC'
#include <cstdio>
#include <sys/ipc.h>
#include <sys/sem.h>

#include "storage/internal/space_sem.h"

int main()
{
    using namespace zelk::space;
    const int id = semget(IPC_PRIVATE, 1, IPC_CREAT | 0666);
    if (id < 0) {
        std::perror("semget");
        return 1;
    }
    semid_ds set {};
    int status = 0;
    if (SemSetValue(id, 1) != 0 || semctl(id, 0, GETVAL) != 1)
        status = 2;
    else if (SemStat(id, &set) != 0 || (set.sem_perm.mode & 0777) != 0666 || set.sem_nsems != 1)
        status = 3;
    else {
        set.sem_perm.mode = 0600;
        if (SemSetStat(id, &set) != 0)
            status = 4;
        semid_ds back {};
        if (status == 0 && (SemStat(id, &back) != 0 || (back.sem_perm.mode & 0777) != 0600))
            status = 5;
    }
    if (semctl(id, 0, IPC_RMID) != 0)
        status = 6;
    std::printf("semaphore on the board's ABI: %s (%d)\n", status == 0 ? "made, set, read and removed" : "FAILED", status);
    return status;
}
SRC
if ! powerpc-linux-gnu-g++ -std=c++20 -O2 -Wall -Wextra -Werror -I"$top" "$work/sem.cpp" -o "$work/sem"; then
    echo "the semaphore check does not build for the board"
    exit 1
fi
qemu-ppc -L "$root" "$work/sem"
