// What the notification dispatcher needs around it: the language's template
// file, the SMS settings with a provider on a loopback peer, the recording
// desktop tool "zelknxonotify" and the recording filter tool
// "notification_utils", which writes a fixture filter when asked to sync.
#pragma once

#include <string>
#include <vector>

#include "testing/support/fixture.h"

namespace ylib_testing::notify {

struct Setup {
    // The "mails" template of "enu": the whole file.
    std::string mails =
        "[AutoBlockAdd]\n"
        "Subject: %CLIENT_IP% blocked on %HOSTNAME%\n"
        "Address %CLIENT_IP% was blocked at %AUTOBLOCK_TIME% after %AUTOBLOCK_ATTEMPTS% attempts.\n"
        "[DiskFull]\n"
        "Subject: Volume %VOLUME% on %HOSTNAME% is full\n"
        "Please free space.\n";
    // Empty: no SMS settings file at all (the dispatcher then fails before
    // it shows anything).
    bool smsSettings = true;
    bool smsEnabled = false;
    // The SMS provider's address prefix, e.g. "http://127.0.0.1:PORT/".
    std::string smsProvider = "http://127.0.0.1:9/";
    // What "notification_utils --sync_setting" writes as the filter file.
    std::string syncedFilter;
};

// Installs the template, the SMS settings (with "/usr/zelk/bin/wget" linked
// to Debian's), "zelknxonotify" and "notification_utils".
void install(const Setup &setup);

// The subjects the desktop tool was called with, in order (its first two
// arguments checked to be "@administrators" and "nxonotify:system_event").
std::vector<std::string> desktopSubjects();

// The calls of the filter tool.
std::vector<ProgramCall> filterToolCalls();

} // namespace ylib_testing::notify
