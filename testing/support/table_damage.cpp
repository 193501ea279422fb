/*
 * Loads the whole table file, checks its description and that a root page follows, changes one
 * detail in memory and writes the result back.
 */
#include "testing/support/table_damage.h"

#include <cstdint>
#include <cstring>

#include "testing/support/fixture.h"

namespace ylib_testing {

namespace {

// Copies the bytes because the offset need not be aligned; the caller makes sure four bytes are
// there.
uint32_t u32(const std::string &bytes, std::size_t at)
{
    uint32_t v = 0;
    std::memcpy(&v, bytes.data() + at, sizeof v);
    return v;
}

void setU32(std::string &bytes, std::size_t at, uint32_t v) { std::memcpy(&bytes[at], &v, sizeof v); }

}  // namespace

const char *damageName(TableDamage damage)
{
    switch (damage) {
    case TableDamage::Truncated: return "truncated";
    case TableDamage::LinkPastEnd: return "a page link past the end";
    case TableDamage::SelfLink: return "a page linked to itself";
    case TableDamage::WrongPageSize: return "a wrong page size";
    }
    return "?";
}

void damageTable(const std::string &path, TableDamage damage)
{
    std::string bytes = readFile(path);
    // The description: magic, version, page size, ...
    if (bytes.size() < 24 || u32(bytes, 0) != 0x053162)
        throw FixtureError("damage a table: " + path + " is no table of this byte order");
    const uint32_t pageSize = u32(bytes, 8);
    // Zero is refused before the division below, and the widened product cannot wrap in 32 bits.
    if (pageSize == 0 || bytes.size() < 2 * std::size_t{pageSize})
        throw FixtureError("damage a table: " + path + " has no root page");
    // Page 0 is the description and page 1 the root, so 16384 bytes of 4096-byte pages hold pages
    // 0 to 3, and the link past the end becomes 7.
    const auto pages = static_cast<uint32_t>(bytes.size() / pageSize);
    // A page's next link stands 8 bytes into it.
    switch (damage) {
    case TableDamage::Truncated: bytes.resize(bytes.size() - pageSize / 2); break;
    case TableDamage::LinkPastEnd: setU32(bytes, pageSize + 8, pages + 3); break;
    case TableDamage::SelfLink: setU32(bytes, pageSize + 8, 1); break;
    case TableDamage::WrongPageSize: setU32(bytes, 8, pageSize / 2); break;
    }
    writeFile(path, bytes, 0644);
}

}  // namespace ylib_testing
