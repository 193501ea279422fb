// What following a share rename and a share delete share.
#pragma once

namespace ylib::afp {

// Whether szName names the current Time Machine share (UTF-8, ignoring
// case); a NULL name stands for any share as long as one can be read. 1
// yes, 0 no (or none is set), -1 when it cannot be read (logged).
int TimeMachineShareIs(const char *szName);

// The keys of a share rename for the Time Machine settings, as
// ZELKAFPTimeMachineSet writes them, without the announcement: 1 written,
// 0 another share is the target, -1 (0x0D00 for a name the settings cannot
// hold; logged).
int RenameTimeMachineShare(const char *szOld, const char *szNew);

// Restarts the zero-configuration daemon, which announces the share. 0; -1
// (logged).
int AnnounceTimeMachineShare();

} // namespace ylib::afp
