// What the rewrite and the roll-back of a whole-flash board share: its rows,
// its partition devices and the rewrite of one partition from a file.
#pragma once

#include <string>

namespace updt {

// Rows of the whole-flash operations: the board's rows of gPatchInfo, at
// most the flash's 8 partitions.
int MsysRows();

// "/dev/mtd<i>": partition i of the whole flash.
std::string MsysPartitionDevice(int i);

// Erases partition i and writes `source` into it from its start (a NOR
// partition takes new data only where it is erased), then writes P 65 + 5 x i
// and logs "Finish updating [<part>]". A source longer than the partition
// fits only when all it holds beyond the partition's end is erased flash
// (0xFF): a backup taken before the partition shrank. False at the first
// failure, logged on behalf of szOp.
bool MsysRewritePartition(const char *szOp, int i, const char *szPart, const std::string &source);

} // namespace updt
