#pragma once

namespace zelk::user {

// The rule user and group names share: 1 to maxChars characters of UTF-8,
// letters, digits, ".", "-", "_", blanks and any character beyond ASCII;
// no blank or "-" first, no blank last, never "." or ".." (names become
// file names of their own: home folders, lists). A yes/no answer: it
// leaves the caller's error state as it was.
bool IsValidAccountName(const char *szName, int maxChars);

}  // namespace zelk::user
