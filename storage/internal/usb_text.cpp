/*
 * Copies text into a fixed buffer, cutting what does not fit: size 4 turns "abcdef" into "abc".
 */
#include "storage/internal/usb_text.h"

#include <algorithm>
#include <cstring>

namespace ylib::usb {

void CopyBounded(char *out, std::size_t size, std::string_view text)
{
    if (!out || size == 0)
        return;
    const std::size_t n = std::min(text.size(), size - 1);
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
}

} // namespace ylib::usb
