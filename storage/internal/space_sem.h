// semctl() with its fourth argument in the one form the C library reads:
// a union semun, passed by value. Where the ABI passes a union by reference
// (32-bit PowerPC) a bare int or pointer in its place is taken for the
// union's address, so SETVAL with a plain 1 dereferences address 1.
#pragma once

#include <sys/sem.h>

namespace zelk::space {

// The C library leaves the union to its callers (_SEM_SEMUN_UNDEFINED).
union SemArg {
    int val;
    semid_ds *buf;
    unsigned short *array;
};

inline int SemSetValue(int semId, int value)
{
    SemArg arg {};
    arg.val = value;
    return ::semctl(semId, 0, SETVAL, arg);
}

inline int SemStat(int semId, semid_ds *set)
{
    SemArg arg {};
    arg.buf = set;
    return ::semctl(semId, 0, IPC_STAT, arg);
}

inline int SemSetStat(int semId, semid_ds *set)
{
    SemArg arg {};
    arg.buf = set;
    return ::semctl(semId, 0, IPC_SET, arg);
}

} // namespace zelk::space
