// The byte-wise rotor of the string cipher and of the database value
// scrambler: a permutation of the byte values, its inverse and a reflector,
// stepped by two position counters. Because of the reflector one routine both
// scrambles and unscrambles, and the length never changes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ylib::rotor {

struct Tables {
    std::array<uint8_t, 256> perm;
    std::array<uint8_t, 256> inverse;
    std::array<uint8_t, 256> reflector;  // pairs byte values, no fixed point
    // What the rotor makes of each byte value at each of the first 256
    // places (the second counter still 0), worked out once from the three
    // tables above: most stored values are shorter than that, and one
    // look-up per byte instead of three made the unscrambling of a large
    // table walk several times cheaper.
    std::array<std::array<uint8_t, 256>, 256> head;
    // Past those, the reflector and the inverse for each value of the
    // second counter folded into one table: two look-ups per byte instead
    // of three (the 512-byte values of the privilege table spent most of a
    // dump in the rotor).
    std::array<std::array<uint8_t, 256>, 256> tail;
};

// Where a rotor's key comes from: the word and the salt handed to crypt(),
// each a setting of the defaults file with a built-in default.
struct KeySource {
    const char *wordSetting;
    const char *saltSetting;
    const char *defaultWord;
    const char *defaultSalt;
};

// The 13-character DES crypt() form of word and salt; nullopt when crypt()
// refuses them.
std::optional<std::string> derive_key(const char *word, const char *salt);

// The tables that the shuffle driven from the key gives. Stored data depend
// on this rule: it must never change.
Tables build(std::string_view key);

// The key of a source: the settings when present, else the defaults. nullopt
// (logged) when a setting is unreadable or crypt() refuses it. Leaves the
// caller's error state as it was.
std::optional<std::string> key_of(const KeySource &source);

// Transforms n bytes; in and out may be the same or overlap.
void apply(const Tables &tables, const uint8_t *in, uint8_t *out, size_t n);

// Transforms the n bytes that stand at offset `at` of a longer text, as
// apply() of the whole text would; in and out do not overlap.
void apply_at(const Tables &tables, const uint8_t *in, uint8_t *out, size_t n, size_t at);

}  // namespace ylib::rotor
