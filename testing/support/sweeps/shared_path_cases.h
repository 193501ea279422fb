// What the shared-folder tests run for each planted path: the operation
// that uses the path, as root, in a child with a deadline (a FIFO that held
// it up shows as a failure, not as a stuck test), and how it must end.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace ylib_testing {

// How the operation ends in the child: its public result and the error
// code it left; finished false when it did not end in time (it is killed).
struct ChildEnd {
    bool finished = false;
    long result = 0;
    uint32_t code = 0;
};

ChildEnd endsWithin(const std::function<long()> &operation,
                    std::chrono::milliseconds deadline = std::chrono::seconds(20));

// The rows of kSharedPaths (testing/shared_paths.h) that belong to a
// module and that a test's table does not name; empty when it names all.
std::vector<std::string> untestedSharedPaths(std::string_view module,
                                             const std::vector<std::string> &tested);

// The rows of `tested` that the shared list does not hold for the module
// exactly once: a row naming a path that was renamed, dropped or listed
// twice.
std::vector<std::string> notListedOnce(std::string_view module,
                                       const std::vector<std::string> &tested);

}  // namespace ylib_testing
