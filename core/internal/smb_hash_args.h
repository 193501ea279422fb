// The argument rule both SMB password hashes share.
#pragma once

#include <cstddef>

namespace ylib::smbhash {

// false with 0x0D00 for a missing password or output, 0x0100 for an output
// smaller than a hash.
bool args_ok(const char *szPassword, const unsigned char *pbOut, size_t cbOut);

}  // namespace ylib::smbhash
