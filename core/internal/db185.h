// The dbopen interface of the Berkeley DB 1.85 library the database files
// are kept with (/lib/libdb1.so.2). Declared here because the distribution
// ships the library without its header; the layouts below are that
// library's ABI and must not change.
#pragma once

#include <cstddef>
#include <sys/types.h>

extern "C" {

// A key or a value: bytes and their count.
struct db185_dbt {
    void *data;
    size_t size;
};

enum db185_type { DB185_BTREE = 0, DB185_HASH = 1, DB185_RECNO = 2 };

// The open database: the access method's operations as function pointers.
// Every operation returns 0 on success, 1 for "not found" (get, del) or
// "no more records" (seq), and -1 with errno on failure.
struct db185 {
    db185_type type;
    int (*close)(db185 *db);
    int (*del)(const db185 *db, const db185_dbt *key, unsigned int flags);
    int (*get)(const db185 *db, const db185_dbt *key, db185_dbt *data, unsigned int flags);
    int (*put)(const db185 *db, db185_dbt *key, const db185_dbt *data, unsigned int flags);
    int (*seq)(const db185 *db, db185_dbt *key, db185_dbt *data, unsigned int flags);
    int (*sync)(const db185 *db, unsigned int flags);
    void *internal;
    int (*fd)(const db185 *db);
};

// B-tree options; all zero selects the defaults.
struct db185_btreeinfo {
    unsigned long flags;
    unsigned int cachesize;
    int maxkeypage;
    int minkeypage;
    unsigned int psize;
    int (*compare)(const db185_dbt *, const db185_dbt *);
    size_t (*prefix)(const db185_dbt *, const db185_dbt *);
    int lorder;
};

// db185_btreeinfo.flags: a key may hold several values.
constexpr unsigned long DB185_R_DUP = 0x01;

// Flags of seq (and put).
constexpr unsigned int DB185_R_CURSOR = 1;
constexpr unsigned int DB185_R_FIRST = 3;
constexpr unsigned int DB185_R_LAST = 6;
constexpr unsigned int DB185_R_NEXT = 7;
constexpr unsigned int DB185_R_PREV = 9;

db185 *dbopen(const char *file, int flags, int mode, db185_type type, const void *openinfo);
}
