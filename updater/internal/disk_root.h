// The disk's system partition mounted at "/tmpRoot", for the stages that
// look at or write to the system installed on the disk.
#pragma once

namespace updt {

// Mounts the system partition's device at "/tmpRoot" (logged when it
// fails). 0; else the failing step's result. The caller unmounts with
// UPDTUmountRoot whatever this returned.
int MountDiskRoot();

} // namespace updt
