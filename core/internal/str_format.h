// Formatting into a growable buffer until the text fits, shared by the
// formatting operations.
#pragma once

#include <cstdarg>
#include <cstddef>

namespace ylib::str {

// Formats into *pszBuf (size *pcbAlloc, at least 1) until the text fits.
// false when it fails (the buffer is then released and *pszBuf is NULL).
bool FormatLoop(char **pszBuf, std::size_t *pcbAlloc, std::size_t *pcchLen, const char *format,
                va_list ap) __attribute__((format(printf, 4, 0)));

} // namespace ylib::str
