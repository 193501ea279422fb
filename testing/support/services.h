// What several of the service tests check with: the host's name as the
// notification texts show it, a JSON text in one canonical form, a string
// hash filled from a map, the context that makes a send run in the calling
// process, and the error code a call must leave alone.
#pragma once

#include <map>
#include <string>

#include "testing/support/sz_hash.h"

namespace ylib_testing::services {

// The host's name up to its first dot, space or tab: the %HOSTNAME% of the
// mail and SMS texts.
std::string hostName();

// The JSON text with its keys sorted and no extra spaces, by Python's json
// module (not by the product's code); "<not JSON: ...>" when it does not
// parse.
std::string jsonCanonical(const std::string &text);

// Any non-NULL context: the send runs in this process instead of a
// detached child.
inline int kContext = 1;

// An error code no call sets: set before a call that must not touch it.
constexpr int kUntouched = 0x7700;

} // namespace ylib_testing::services
