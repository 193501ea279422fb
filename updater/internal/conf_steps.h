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
// pWriteFailed, when given, is set when a failed step left the error state
// of a file it could not write (a failed write, sync or rename, a full or
// read-only disk, an I/O error): unlike the failures many steps report for
// what they found, that one leaves a file of the upgrade unwritten.
int RunConfigTables(const UPDTCONFSTEP *pTableA, const UPDTCONFSTEP *pTableB, uint32_t uOldBuild,
                    uint32_t uEvent, int blTableB, bool *pWriteFailed = nullptr);

// The configuration upgrade over the two tables: the event's id, the old
// build from the version file, then the walk. 0 when every step that ran
// succeeded; -1 on bad arguments, an unreadable build number or a failed
// step.
// pWriteFailed as for RunConfigTables.
int ConfigUpgrade(const char *szVersionFile, const char *szEvent, int blTableB,
                  const UPDTCONFSTEP *pTableA, const UPDTCONFSTEP *pTableB,
                  bool *pWriteFailed = nullptr);

} // namespace updt
