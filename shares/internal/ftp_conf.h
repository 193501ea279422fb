// Reading one FTP setting of "/etc/zelkinfo.conf".
#pragma once

#include <optional>
#include <string>

namespace ylib::ftp {

// The value cut to cbMax - 1 characters, "" when the key is absent, nothing
// when the file cannot be read.
std::optional<std::string> FtpSetting(const char *szKey, int cbMax);

// "yes" ignoring case.
bool SettingIsYes(const std::string &value);

} // namespace ylib::ftp
