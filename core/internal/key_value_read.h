// The key reader's search, over any stream: what YLIBCFileGetKeyValue finds
// in a file, a caller that holds the file's text already finds in that text.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace ylib::conf {

enum class KeyRead { kFound, kAbsent, kReadFailed };

// The value of key's first key line (its last with YLIB_FILE_KEY_LAST),
// trimmed; "key=" with nothing after it counts as absent.
KeyRead FindKeyValue(std::FILE *fp, std::string_view key, int flags, std::string &value);

// The same in text held in memory.
KeyRead FindKeyValueInText(std::string_view text, std::string_view key, int flags,
                           std::string &value);

} // namespace ylib::conf
