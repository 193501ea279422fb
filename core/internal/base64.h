// The Base64 alphabet that the encoder and the decoder share.
#pragma once

namespace ylib {

inline constexpr char kBase64Alphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

} // namespace ylib
