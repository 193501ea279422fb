// The re-cipher of one stored pass code (Base64 of cipher text) shared by
// the mail and SMS password steps.
#pragma once

#include <string>

namespace updt::steps {

// Decodes the stored text, deciphers the decoded bytes (their number from
// the decoder) and enciphers and encodes the plain text anew into `out`.
// 0; -1 (logged without the text).
int RecryptStored(const char *szStored, std::string &out);

}  // namespace updt::steps
