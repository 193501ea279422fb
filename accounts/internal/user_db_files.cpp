/*
 * Unlinks the base name plus each table's suffix; a file that is absent is passed over.
 */
#include "accounts/internal/user_db_files.h"

#include <unistd.h>

#include "accounts/internal/user_db_internal.h"

namespace zelk::user {

void RemoveTableFiles(const std::string &base)
{
    for (const auto &t : kTables)
        unlink((base + t.suffix).c_str());
}

}  // namespace zelk::user
