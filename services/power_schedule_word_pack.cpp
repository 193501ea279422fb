#include "zelk_power.h"

namespace {

// Where each field sits in a packed word and how wide it is.
struct PowerWordField {
    unsigned shift;
    unsigned mask;
};
constexpr PowerWordField kPowerWordFields[] = {{24, 0x01}, {16, 0x7F}, {8, 0x1F}, {0, 0x3F}};

} // namespace

void ZELKPowerScheduleWordPack(int *pWord, int field, int value)
{
    if (pWord == nullptr || field < 0 || field > 3)
        return;
    const PowerWordField &f = kPowerWordFields[field];
    unsigned word = static_cast<unsigned>(*pWord) & ~(f.mask << f.shift);
    word |= (static_cast<unsigned>(value) & f.mask) << f.shift;
    *pWord = static_cast<int>(word);
}
