// Copying a piece of text into a caller's buffer, shared by the share value
// operations that answer a text.
#pragma once

#include <cstddef>

namespace zelk::share_text {

// Copies len bytes of text and a NUL into szOut when they fit in cbOut
// (positive); a text that does not fit is refused with 0x0100 and never
// cut, since a cut name or path would name something else. true when copied.
bool PutSpan(const char *text, std::size_t len, char *szOut, int cbOut);

} // namespace zelk::share_text
