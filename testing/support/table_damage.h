// Damage done to a table file in place, as a cut-off write or a bad disk
// block leaves it: the kinds a reader of the file must refuse before the
// database library follows them.
#pragma once

#include <string>

namespace ylib_testing {

enum class TableDamage {
    Truncated,     // cut inside its last page
    LinkPastEnd,   // the root page names a next page past the end of the file
    SelfLink,      // the root page names itself as its next page
    WrongPageSize  // the description gives half the page size
};

// What the damage is called, for a test's trace.
const char *damageName(TableDamage damage);
// Damages the table file at path (written by the library in this
// machine's byte order) in place; a FixtureError when it is no such file.
void damageTable(const std::string &path, TableDamage damage);

}  // namespace ylib_testing
