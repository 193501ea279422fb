// The walk over the step tables, apart from the two tables the program
// carries, so that any pair of tables can be run the same way.
#pragma once

#include <cstdint>

#include "updt_confstep.h"

namespace updt {

// Runs every row of table A that applies, then, when blTableB is set, every
// row of table B (each table ends at its row without a step; a NULL table
// has no rows). A failed step does not stop the walk. 0; -1 when a step
// failed.
int RunConfigTables(const UPDTCONFSTEP *pTableA, const UPDTCONFSTEP *pTableB, uint32_t uOldBuild,
                    uint32_t uEvent, int blTableB);

// The configuration upgrade over the two tables: the event's id, the old
// build from the version file, then the walk. 0 when every step that ran
// succeeded; -1 on bad arguments, an unreadable build number or a failed
// step.
int ConfigUpgrade(const char *szVersionFile, const char *szEvent, int blTableB,
                  const UPDTCONFSTEP *pTableA, const UPDTCONFSTEP *pTableB);

} // namespace updt
