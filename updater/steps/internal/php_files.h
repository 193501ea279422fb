// Files of the web server's PHP that the steps read and write.
#pragma once

#include <optional>
#include <string>

namespace updt::steps {

inline constexpr const char *kPhpUserSettings = "/usr/zelk/etc/php/user-setting.ini";
inline constexpr const char *kOldPhpIni = "/usr/zelk/etc/php.ini";
inline constexpr const char *kPhpExtensions = "/usr/zelk/etc/php/extension.ini";
inline constexpr const char *kPreferenceFolder = "/usr/zelk/etc/preference";
// The user settings' key format.
inline constexpr const char *kPhpFormat = "%s= %s\n";

// The text without blanks, tabs and line ends at either end.
std::string TrimmedText(const std::string &text);

// true when the ":"-separated value holds the folder as one of its items.
bool HasPathItem(const std::string &value, const std::string &folder);

// The user settings' "open_basedir" value; none, with the failure logged,
// when the key cannot be read.
std::optional<std::string> ReadOpenBaseDir();

}  // namespace updt::steps
