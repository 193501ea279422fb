#include "storage/internal/smart_blocks.h"

#include <cctype>
#include <cstddef>
#include <cstring>
#include <endian.h>

namespace ylib::smart {

uint8_t Sum8(const void *data, std::size_t size)
{
    const auto *bytes = static_cast<const unsigned char *>(data);
    unsigned sum = 0;
    for (std::size_t i = 0; i < size; ++i)
        sum += bytes[i];
    return static_cast<uint8_t>(sum & 0xFF);
}

namespace {
// By byte position: the words of the packed block may sit at odd addresses.
void WordToHost(unsigned char *block, std::size_t at)
{
    uint16_t raw;
    std::memcpy(&raw, block + at, sizeof raw);
    raw = le16toh(raw);
    std::memcpy(block + at, &raw, sizeof raw);
}
} // namespace

void ValuesToHostOrder(ZELK_SMART_DATA &values)
{
    auto *block = reinterpret_cast<unsigned char *>(&values);
    WordToHost(block, offsetof(ZELK_SMART_DATA, revision));
    WordToHost(block, offsetof(ZELK_SMART_DATA, offline_time));
    WordToHost(block, offsetof(ZELK_SMART_DATA, capability));
    for (std::size_t i = 0; i < ZELK_SMART_ATTRIBUTES; ++i)
        WordToHost(block, offsetof(ZELK_SMART_DATA, attributes) + i * sizeof(ZELK_SMART_ATTRIBUTE) +
                              offsetof(ZELK_SMART_ATTRIBUTE, flags));
}

void IdentifyText(const unsigned char *field, std::size_t length, char *out)
{
    for (std::size_t i = 0; i + 1 < length; i += 2) {
        out[i] = static_cast<char>(field[i + 1]);
        out[i + 1] = static_cast<char>(field[i]);
    }
    out[length] = '\0';
    std::size_t end = std::strlen(out);
    while (end > 0 && std::isspace(static_cast<unsigned char>(out[end - 1])))
        --end;
    out[end] = '\0';
    std::size_t start = 0;
    while (std::isspace(static_cast<unsigned char>(out[start])))
        ++start;
    std::memmove(out, out + start, end - start + 1);
}

} // namespace ylib::smart
