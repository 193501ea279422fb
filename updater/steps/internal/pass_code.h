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
    BackupSets(const BackupSets &) = delete;
    BackupSets &operator=(const BackupSets &) = delete;
};

// Base64 text decoded into bytes (their number from the decoder, zero bytes
// kept); false when the text is not whole groups of Base64.
bool DecodeBase64(const char *szText, std::vector<unsigned char> &out);

// Wipes a buffer that held a password.
void Wipe(std::vector<unsigned char> &bytes);
void Wipe(std::string &text);

}  // namespace updt::steps
