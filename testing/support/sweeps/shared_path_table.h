// The frame every module's shared-folder table test stands in: a table of
// rows (each with a case `name` and the `listed` row of the shared list it
// covers, nullptr for a row the list holds under another module), each row
// crossed with every kind of plant.
//
//   class XSharedPath : public ::testing::TestWithParam<RowAndPlant> {};
//   INSTANTIATE_TEST_SUITE_P(Plants, XSharedPath, everyRowAndPlant(Rows()),
//                            rowAndPlantName(Rows()));
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <iterator>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "testing/support/root/planting.h"
#include "testing/support/sweeps/shared_path_cases.h"

namespace ylib_testing {

// A case: the row's index in its table and the plant left at its path.
using RowAndPlant = std::tuple<std::size_t, Plant>;

// Every row of the table crossed with every plant. The table is read when
// the cases are made, so a new row is a new set of cases with nothing else
// to count.
template <class Rows>
auto everyRowAndPlant(const Rows &rows)
{
    return ::testing::Combine(::testing::Range<std::size_t>(0, std::size(rows)),
                              ::testing::ValuesIn(kAllPlants));
}

// A case's name: its row's and its plant's. The table must outlive the
// test program's set-up (a static table, or one a function keeps).
template <class Rows>
auto rowAndPlantName(const Rows &rows)
{
    return [&rows](const ::testing::TestParamInfo<RowAndPlant> &info) {
        return plantCaseName(rows[std::get<0>(info.param)].name, std::get<1>(info.param));
    };
}

// The shared-list rows the table names.
template <class Rows>
std::vector<std::string> listedIn(const Rows &rows)
{
    std::vector<std::string> listed;
    for (const auto &row : rows)
        if (row.listed != nullptr)
            listed.emplace_back(row.listed);
    return listed;
}

}  // namespace ylib_testing
