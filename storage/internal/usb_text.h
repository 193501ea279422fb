// Text handling shared by the USB device readers.
#pragma once

#include <cstddef>
#include <string_view>

namespace ylib::usb {

// Copies at most size - 1 bytes of text into out and terminates it.
void CopyBounded(char *out, std::size_t size, std::string_view text);

} // namespace ylib::usb
