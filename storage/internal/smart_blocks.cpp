/*
 * Turns the raw bytes of a drive's blocks into values the host can use: a checksum, words in host
 * order and readable text.
 */
#include "storage/internal/smart_blocks.h"

#include <cctype>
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
void WordToHost(uint16_t &word)
{
    uint16_t raw;
    std::memcpy(&raw, &word, sizeof raw);
    raw = le16toh(raw);
    std::memcpy(&word, &raw, sizeof raw);
}
} // namespace

void ValuesToHostOrder(ZELK_SMART_DATA &values)
{
    WordToHost(values.revision);
    WordToHost(values.offline_time);
    WordToHost(values.capability);
    for (ZELK_SMART_ATTRIBUTE &attr : values.attributes)
        WordToHost(attr.flags);
}

// length must be even, since bytes are swapped in pairs. The field bytes "BA C" become "ABC ",
// then "ABC" after trimming.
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
    // The ranges overlap, hence memmove, and the + 1 carries the NUL along. An all-blank field has
    // end and start at 0 and becomes "".
    std::memmove(out, out + start, end - start + 1);
}

} // namespace ylib::smart
