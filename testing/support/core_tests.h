// Small things the core module's tests share. One definition each, so that
// test sources compiled in one unit never hold two.
#pragma once

namespace ylib_testing {

// The error code of a table row that does not look at the error state.
inline constexpr int kNoCode = -1;

}  // namespace ylib_testing
