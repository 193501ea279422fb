/*
 * Constant data only; in each row the second extent starts where the first one ends, as 63 +
 * 273042 = 273105 in the first row.
 */
#include "storage/internal/partition_layouts.h"

namespace ylib::layout {

// There is no version 4.
const KnownLayout kKnownLayouts[] = {
    {1, 0, {63, 273042, 0x83}, {273105, 787185, 0x82}},
    {2, 0, {63, 4980087, 0x83}, {4980150, 1044225, 0x82}},
    {3, 0, {63, 530082, 0x83}, {530145, 787185, 0x82}},
    {5, 0, {63, 722862, 0x83}, {722925, 594405, 0x82}},
    {6, 0, {63, 4980087, 0x83}, {4980150, 4192965, 0x82}},
    {7, 0, {256, 4980480, 0x83}, {4980736, 4194304, 0x82}},
    {1, 1, {63, 1574307, 0xFD}, {1574370, 787185, 0xFD}},
    {2, 1, {63, 4980087, 0xFD}, {4980150, 1044225, 0xFD}},
    {6, 1, {63, 4980087, 0xFD}, {4980150, 4192965, 0xFD}},
    {7, 1, {256, 4980480, 0xFD}, {4980736, 4194304, 0xFD}},
};
// The header declares the array without a bound, so its rows can be counted only here.
const std::size_t kKnownLayoutCount = sizeof kKnownLayouts / sizeof kKnownLayouts[0];

} // namespace ylib::layout
