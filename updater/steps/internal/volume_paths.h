// The mounted data volumes the database steps look at.
#pragma once

#include <string>
#include <vector>

namespace updt::steps {

// The read-write mount points that begin with "/volume", in mount-table
// order. false (logged) when the mount table cannot be listed.
bool VolumePaths(std::vector<std::string> &paths);

}  // namespace updt::steps
