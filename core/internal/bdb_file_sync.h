// The key of a file's sync-time record: "#ZELK@SYNC@TIME@<path>" with its
// terminating zero, at most 256 bytes.
#pragma once

#include <cstddef>

namespace ylib::bdb {

// Builds the key into key[256]; its byte count with the zero, or 0 (0x0100
// set) when the path is longer than 239 characters.
size_t file_sync_key(const char *szFileName, char (&key)[256]);

}  // namespace ylib::bdb
