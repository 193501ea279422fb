// The built-in table of the appliance services that keep their data in a
// folder of a data volume, and the feature switches that say whether this
// appliance supports each of them.
#pragma once

#include <array>
#include <cstddef>

namespace zelk::service_table {

inline constexpr int kServiceCount = 11; // ids 1 to 11

// Folder kinds: where a service's data folder lies on a volume.
inline constexpr int kFolderHidden = 0;   // "@<name>" at the volume's top
inline constexpr int kFolderShare = 1;    // a shared folder "<name>"
inline constexpr int kFolderDatabase = 2; // "@database/<name>"

struct Row {
    int id;
    const char *name;
    const char *link;      // below "/var/services/"
    const char *enableKey; // "" when the service has none
    int supportedPreset;   // kept when the service has no support keys
    int folderKind;
    int tableFlag;
    int volumeKinds;       // kind bits of the volumes the data may live on
    std::array<const char *, 3> supportKeys; // unused entries are nullptr
};

// The row of an id, nullptr outside 1-11.
const Row *Find(int id);
// Find for the link operations: outside 1-11 also sets bad parameter and
// logs the id.
const Row *FindForLink(int id);

// true when at least one of the row's support keys of
// "/etc.defaults/zelkinfo.conf" is "yes" (ignoring case); the preset for a
// row without keys. Read on every call; the caller's error state stays.
bool Supported(const Row &row);

} // namespace zelk::service_table
