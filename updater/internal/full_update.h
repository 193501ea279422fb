// The full update: board class, patch analysis, flash backup and rewrite,
// the move onto the volume and the configuration upgrade, with the clean-up
// that every run past the opening of the starting directory goes through.
#pragma once

namespace updt {

// szProgram is the program's own path (its folder is the patch directory);
// blNoMtdUpdate is the board's answer that its firmware is not in MTD flash.
// Writes the progress records and the final report; returns the result code.
int RunFullUpdate(const char *szProgram, bool blNoMtdUpdate, bool blSkipAnalysis);

} // namespace updt
