#include "core/internal/string_cipher.h"

#include <memory>

#include "ylib_cipher.h"

namespace ylib::cipher {

namespace {

// Built-in word and salt; stored passwords stay readable only with these
// (or the same values given as settings).
constexpr rotor::KeySource kSource{YLIB_CIPHER_WORD_KEY, YLIB_CIPHER_SALT_KEY, "Zk!Ciphr", "sC"};

std::unique_ptr<rotor::Tables> g_tables;

}  // namespace

const rotor::Tables *tables()
{
    if (!g_tables) {
        auto key = rotor::key_of(kSource);
        if (!key)
            return nullptr;
        g_tables = std::make_unique<rotor::Tables>(rotor::build(*key));
    }
    return g_tables.get();
}

}  // namespace ylib::cipher
