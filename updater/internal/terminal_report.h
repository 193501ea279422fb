// What a person who runs the updater by hand reads: the system log keeps
// every diagnostic, and when standard error is a terminal the reason of a
// refused or failed run shows there as well, in one line.
#pragma once

namespace updt {

// The mode a result belongs to: its texts differ (a -1 of the on-disk check
// is not one of the configuration upgrade).
enum class RunMode { FullUpdate, OnDiskCheck, ConfigUpgrade };

// "updater: " and the text on standard error, when that is a terminal.
void TellTerminal(const char *szText);

// One line for a run that did not succeed: refused (stage A of a full
// update) or failed, its code and its meaning for the stage letter the run
// ended in; nothing for 0, or when standard error is not a terminal.
void TellResult(RunMode mode, char chStage, int nCode);

} // namespace updt
