// The board models of the two processor families whose fan tables are of
// the first dual-mode family (type 3); every other model of those families
// is of the second (type 4). No board of this build is listed.
#pragma once

#include <span>
#include <string_view>

namespace updt::fan {

inline constexpr std::span<const std::string_view> k88f6281Models{};
inline constexpr std::span<const std::string_view> kPpc853xModels{};

}  // namespace updt::fan
