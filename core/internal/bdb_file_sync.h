// The key of a file's sync-time record: "#ZELK@SYNC@TIME@<path>" with its
// terminating zero, at most 256 bytes.
#pragma once

#include <cstddef>
#include <ctime>
#include <sys/stat.h>

#include "ylib_bdb.h"

namespace ylib::bdb {

// Builds the key into key[256]; its byte count with the zero, or 0 (0x0100
// set) when the path is longer than 239 characters.
size_t file_sync_key(const char *szFileName, char (&key)[256]);

// What every check of a file against its record starts from: the file's
// status now and the time stored at its last sync. 0; -1 (0x2700) when
// the file cannot be examined; 1 when no time can be read, with the read's
// error state (0x2000 for no record), which each check answers its own way.
int file_and_sync_time(PYLIBBDB pDb, const char *szFileName, struct stat &st, time_t &stored);

}  // namespace ylib::bdb
