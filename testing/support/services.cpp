/*
 * Gives tests the host's short name and a key-sorted form of a JSON text to compare.
 */
#include "testing/support/services.h"

#include <cstring>
#include <unistd.h>

#include "testing/support/fixture.h"

namespace ylib_testing::services {

std::string hostName()
{
    char name[256] = {};
    // One byte less than the zeroed buffer, so a name that fills it still ends in a zero byte.
    gethostname(name, sizeof name - 1);
    return std::string(name, std::strcspn(name, " .\t"));
}

std::string jsonCanonical(const std::string &text)
{
    const auto r = run({"/usr/bin/python3", "-c",
                        "import json,sys; print(json.dumps(json.loads(sys.stdin.read()), "
                        "sort_keys=True), end='')"},
                       text);
    return r.status == 0 ? r.out : "<not JSON: " + r.err + ">";
}

} // namespace ylib_testing::services
