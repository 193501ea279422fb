// Tools of the NFS server that the tests use to check what the system
// writes: Debian's own exportfs, unpacked into the build tree (never
// installed, so no test root has it at /usr/sbin).
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace ylib_testing {

// Where the build put exportfs.
std::string exportfsPath();

struct ExportfsResult {
    // (client, path) of every "exporting <client>:<path>" line, in order.
    std::vector<std::pair<std::string, std::string>> exported;
    std::string output; // everything it printed
    int status = -1;
};

// "exportfs -r -v" of the root's "/etc/exports". It only parses the file
// and records the exports in "/var/lib/nfs" (made here): without an NFS
// server in the kernel nothing is exported for real.
ExportfsResult exportAll();
// The same for another exports file ("/etc/exports_map"): exportfs reads
// it as its "/etc/exports" in a mount namespace of its own.
ExportfsResult exportAll(const std::string &file);

}  // namespace ylib_testing
