// Formatting into a growable buffer until the text fits, shared by the
// formatting operations.
#pragma once

#include <cstdarg>
#include <cstddef>

namespace ylib::str {

// Formats into *pszBuf (size *pcbAlloc, at least 1), or into a new 256-byte
// buffer when *pszBuf is NULL, enlarging it until the text fits. false when
// it fails (0x0200 when the new buffer cannot be made; a buffer is released
// and *pszBuf is NULL).
bool FormatLoop(char **pszBuf, std::size_t *pcbAlloc, std::size_t *pcchLen, const char *format,
                va_list ap) __attribute__((format(printf, 4, 0)));

} // namespace ylib::str
