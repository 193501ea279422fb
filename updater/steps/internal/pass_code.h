// Helpers of the stored-password steps.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace updt::steps {

// Puts the re-enciphered text of the heap string in its place (the old
// one wiped and freed); false when the stored text did not re-encipher,
// and the field keeps it.
bool ReencipherField(char *&field);

// The task sets of one backup kind, freed with the kind's free operation.
struct BackupSets {
    void **sets = nullptr;
    int count = 0;
    int kind;
    explicit BackupSets(int k);
    ~BackupSets();
    // Reads every set of the kind; false (logged) when they cannot be read.
    bool Load();
    BackupSets(const BackupSets &) = delete;
    BackupSets &operator=(const BackupSets &) = delete;
};

// Writes the sets of a kind back under their own names, all in one
// rewrite of the file (ZELKBackupConfSetAll); each set not written is
// logged as a failure of its writer, named here. 0; -1 when one was not.
int StoreSets(int kind, const std::vector<void *> &sets, const char *storeName);

// Re-enciphers one stored password of every set of a kind and stores each
// set whose password changed (StoreSets); -1 when the sets could not be
// read or one could not be re-enciphered or stored (the others are still
// done).
template <class Set>
int ReencipherSets(int kind, char *Set::*field, const char *storeName);

// Base64 text decoded into bytes (their number from the decoder, zero bytes
// kept); false when the text is not whole groups of Base64.
bool DecodeBase64(const char *szText, std::vector<unsigned char> &out);

template <class Set>
int ReencipherSets(int kind, char *Set::*field, const char *storeName)
{
    BackupSets all(kind);
    if (!all.Load()) return -1;
    int result = 0;
    std::vector<void *> changed;
    for (int i = 0; i < all.count; ++i) {
        auto *set = static_cast<Set *>(all.sets[i]);
        if (set == nullptr || set->*field == nullptr || (set->*field)[0] == '\0') continue;
        // A text that does not re-encipher stays as it is in the file.
        if (!ReencipherField(set->*field)) {
            result = -1;
            continue;
        }
        changed.push_back(set);
    }
    return StoreSets(kind, changed, storeName) == 0 ? result : -1;
}

}  // namespace updt::steps
