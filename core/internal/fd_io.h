// Whole reads and writes on a descriptor: a pipe, a socket or a device may
// take or hand over less than asked in one call, and a signal may interrupt
// one; neither is the end or a failure.
#pragma once

#include <cstddef>
#include <string>
#include <sys/types.h>

namespace ylib {

// Reads until cb bytes are in or the file ends: the bytes read, or -1 with
// errno set.
ssize_t ReadFull(int fd, void *pBuf, std::size_t cb);

// ReadFull from offset at, the descriptor's own offset left alone.
ssize_t ReadFullAt(int fd, void *pBuf, std::size_t cb, off_t at);

// Appends everything up to the end of the file to text; false (errno set)
// when a read fails, with what came before it appended.
bool ReadAll(int fd, std::string &text);

// Writes all cb bytes; false (errno set, ENOSPC for a write that took
// nothing) when it cannot.
bool WriteFull(int fd, const void *pBuf, std::size_t cb);

} // namespace ylib
