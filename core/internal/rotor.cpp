#include "core/internal/rotor.h"

#include <cerrno>
#include <crypt.h>
#include <cstring>
#include <memory>
#include <numeric>
#include <sys/stat.h>

#include "core/internal/error_keep.h"
#include "core/internal/log.h"
#include "ylib_error.h"
#include "ylib_file.h"
#include "ylib_info.h"

namespace ylib::rotor {

namespace {

// Deterministic generator for the shuffle: FNV-1a of the key seeds a
// splitmix64 sequence.
class Shuffler {
public:
    explicit Shuffler(std::string_view key)
    {
        uint64_t h = 0xcbf29ce484222325ULL;
        for (unsigned char c : key) {
            h ^= c;
            h *= 0x100000001b3ULL;
        }
        state_ = h;
    }

    uint64_t next()
    {
        uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }

    // Fisher-Yates over all 256 byte values.
    std::array<uint8_t, 256> shuffled()
    {
        std::array<uint8_t, 256> a;
        std::iota(a.begin(), a.end(), 0);
        for (unsigned i = 255; i > 0; --i) {
            unsigned j = static_cast<unsigned>(next() % (i + 1));
            std::swap(a[i], a[j]);
        }
        return a;
    }

private:
    uint64_t state_;
};

// A setting's value; the default when the file or the key is absent;
// nullopt when the file is there but cannot be read (a default then would
// silently give another key).
std::optional<std::string> setting(const char *key, const char *fallback)
{
    struct stat st {};
    if (stat(YLIB_INFO_DEFAULTS_CONF, &st) != 0 && errno == ENOENT)
        return std::string(fallback);
    char value[128] = {};
    const int r = YLIBCFileGetKeyValue(YLIB_INFO_DEFAULTS_CONF, key, value, sizeof value, 0);
    if (r > 0)
        return std::string(value);
    if (r == 0)
        return std::string(fallback);
    YLOG_ERR("setting %s of %s cannot be read", key, YLIB_INFO_DEFAULTS_CONF);
    return std::nullopt;
}

}  // namespace

std::optional<std::string> derive_key(const char *word, const char *salt)
{
    auto data = std::make_unique<crypt_data>();
    std::memset(data.get(), 0, sizeof(crypt_data));
    const char *out = crypt_r(word, salt, data.get());
    if (out == nullptr || out[0] == '*' || std::strlen(out) != 13)
        return std::nullopt;
    return std::string(out);
}

namespace {

inline uint8_t step(const Tables &t, uint8_t b, size_t i)
{
    // First counter: every byte, wrapping at 256; second: each wrap.
    const uint8_t n1 = static_cast<uint8_t>(i & 0xFF);
    const uint8_t n2 = static_cast<uint8_t>((i >> 8) & 0xFF);
    uint8_t x = t.perm[static_cast<uint8_t>(b + n1)];
    x = t.reflector[static_cast<uint8_t>(x + n2)];
    x = t.inverse[static_cast<uint8_t>(x - n2)];
    return static_cast<uint8_t>(x - n1);
}

}  // namespace

Tables build(std::string_view key)
{
    Shuffler shuffler(key);
    Tables t;
    t.perm = shuffler.shuffled();
    for (unsigned i = 0; i < 256; ++i)
        t.inverse[t.perm[i]] = static_cast<uint8_t>(i);
    std::array<uint8_t, 256> pairs = shuffler.shuffled();
    for (unsigned i = 0; i < 256; i += 2) {
        t.reflector[pairs[i]] = pairs[i + 1];
        t.reflector[pairs[i + 1]] = pairs[i];
    }
    for (size_t at = 0; at < 256; ++at)
        for (unsigned b = 0; b < 256; ++b)
            t.head[at][b] = step(t, static_cast<uint8_t>(b), at);
    for (unsigned n2 = 0; n2 < 256; ++n2)
        for (unsigned x = 0; x < 256; ++x)
            t.tail[n2][x] = t.inverse[static_cast<uint8_t>(
                t.reflector[static_cast<uint8_t>(x + n2)] - n2)];
    return t;
}

std::optional<std::string> key_of(const KeySource &source)
{
    ylib::ErrorStateKeeper keep;
    auto word = setting(source.wordSetting, source.defaultWord);
    auto salt = setting(source.saltSetting, source.defaultSalt);
    if (!word || !salt)
        return std::nullopt;
    auto key = derive_key(word->c_str(), salt->c_str());
    if (!key)
        YLOG_ERR("crypt() refuses the settings %s and %s", source.wordSetting,
                 source.saltSetting);
    return key;
}


namespace {

// step() past the first 256 places, through the tables built from it.
inline uint8_t past_head(const Tables &t, uint8_t b, size_t i)
{
    const uint8_t n1 = static_cast<uint8_t>(i & 0xFF);
    const uint8_t n2 = static_cast<uint8_t>((i >> 8) & 0xFF);
    return static_cast<uint8_t>(t.tail[n2][t.perm[static_cast<uint8_t>(b + n1)]] - n1);
}

}  // namespace

void apply(const Tables &tables, const uint8_t *in, uint8_t *out, size_t n)
{
    // Each output byte depends only on the input byte at the same place, so
    // the walk direction that never overwrites unread input works in place.
    const size_t head = n < 256 ? n : 256;
    if (out > in && out < in + n) {
        for (size_t i = n; i-- > head;)
            out[i] = past_head(tables, in[i], i);
        for (size_t i = head; i-- > 0;)
            out[i] = tables.head[i][in[i]];
    } else {
        apply_at(tables, in, out, n, 0);
    }
}

void apply_at(const Tables &tables, const uint8_t *in, uint8_t *out, size_t n, size_t at)
{
    size_t i = 0;
    for (; i < n && at + i < 256; ++i)
        out[i] = tables.head[at + i][in[i]];
    for (; i < n; ++i)
        out[i] = past_head(tables, in[i], at + i);
}

}  // namespace ylib::rotor
