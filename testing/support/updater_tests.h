// What several updater tests share: the programs they run, the update log's
// texts and the configuration values they read back. Only test programs use
// it (they are built with YLIB_BUILD_DIR), so it lives in this header alone.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "testing/support/fixture.h"
#include "updt_report.h"
#include "ylib_file.h"

namespace ylib_testing {

// The updater program of this build, and the crontab parser of the cron
// package unpacked into the build tree (it checks every crontab a step
// writes).
inline const std::string kUpdaterProgram = YLIB_BUILD_DIR "/updater";
inline const std::string kCrontabParser = YLIB_BUILD_DIR "/debian-cron/usr/bin/crontab";

// The appliance's own settings file, at its literal path.
inline const std::string kInfoConf = "/etc/zelkinfo.conf";

// The texts of the update log, without their time stamps; a line without
// its tab shows as "<no tab>" and the line.
inline std::vector<std::string> updateLogTexts()
{
    std::vector<std::string> texts;
    std::istringstream in(readFile(UPDT_UPDATE_LOG_FILE));
    for (std::string line; std::getline(in, line);) {
        const auto tab = line.find('\t');
        texts.push_back(tab == std::string::npos ? "<no tab>" + line : line.substr(tab + 1));
    }
    return texts;
}

// A key's value in a key="value" file, or in a section of a sectioned one;
// "<absent>" when it cannot be read.
inline std::string confValue(const std::string &file, const std::string &key)
{
    char value[4096] = "";
    if (YLIBCFileGetKeyValue(file.c_str(), key.c_str(), value, sizeof value, 0) <= 0)
        return "<absent>";
    return value;
}

inline std::string confSectionValue(const std::string &file, const std::string &section,
                                    const std::string &key)
{
    char value[4096] = "";
    if (YLIBCFileGetSectionValue(file.c_str(), section.c_str(), key.c_str(), value,
                                 sizeof value) != 0)
        return "<absent>";
    return value;
}

} // namespace ylib_testing
