/*
 * Accepts a patch whose model id equals that of the system, ignoring upper and lower case. The
 * answer is 0 for a match and -1 for a difference or a null argument.
 */
#include <cstddef>
#include <strings.h>

#include "core/internal/log.h"
#include "updt_analysis.h"

namespace {

// The model ids are compared over this many characters at most.
constexpr std::size_t kUniqueCompared = UPDT_UNIQUE_SIZE - 1;

} // namespace

extern "C" int UPDTCompareUnique(const UPDTSYSVERSION *pSys, const UPDTVERSION *pPatch)
{
    if (pSys == nullptr || pPatch == nullptr) {
        YLOG_ERR("bad parameters");
        return -1;
    }
    if (strncasecmp(pSys->unique, pPatch->unique, kUniqueCompared) == 0) return 0;
    // The precision bounds the read, so an id without a terminator is not followed past
    // kUniqueCompared characters.
    YLOG_ERR("Org Unique = [%.*s], New Unique=[%.*s]", static_cast<int>(kUniqueCompared), pSys->unique,
             static_cast<int>(kUniqueCompared), pPatch->unique);
    return -1;
}
