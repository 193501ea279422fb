#include "testing/support/notify.h"

#include <filesystem>

namespace ylib_testing::notify {

namespace {
constexpr const char *kDesktop = "/usr/zelk/bin/zelknxonotify";
constexpr const char *kFilterTool = "/usr/zelk/bin/notification_utils";
constexpr const char *kSyncedFilter = "/tmp/.synced_filter_fixture";
} // namespace

void install(const Setup &setup)
{
    writeFile("/usr/zelk/zelkman/webman/texts/enu/mails", setup.mails);
    // When off, neither the settings file nor the wget link is written, and ones already there are
    // left alone.
    if (setup.smsSettings) {
        // smsProvider serves as the url and, with "sms.php" joined directly to it, as the
        // template, so it has to end in a slash.
        writeFile("/usr/zelk/etc/zelksms.conf",
                  std::string("[zelksms]\nsms_enable=\"") + (setup.smsEnabled ? "yes" : "no") +
                      "\"\nserver=\"peer\"\nuser=\"u\"\npasswd=\"\"\nphone1code=\"\"\nphone1num=\"5550100\"\n"
                      "phone2code=\"\"\nphone2num=\"\"\ninterval=\"0\"\n"
                      "[peer]\nport=\"80\"\nurl=\"" + setup.smsProvider + "\"\ntemplate=\"" + setup.smsProvider +
                      "sms.php?u=@@USER@@&p=@@PASS@@&to=@@PHONE@@&t=@@TEXT@@\"\nsepchar=\"+\"\nneedssl=\"no\"\n");
        makeDir("/usr/zelk/bin");
        // create_symlink throws if the name is taken, while remove accepts a missing one, so
        // install can run again.
        std::filesystem::remove("/usr/zelk/bin/wget");
        std::filesystem::create_symlink("/usr/bin/wget", "/usr/zelk/bin/wget");
    }
    StandinProgram desktop(kDesktop, "exit 0\n");
    writeFile(kSyncedFilter, setup.syncedFilter, 0600);
    // The -s test skips the copy when syncedFilter is empty, leaving the setting file as it was;
    // the script exits 0 either way.
    StandinProgram tool(kFilterTool,
                        std::string("[ \"$1\" = --sync_setting ] && [ -s ") + kSyncedFilter + " ] && "
                        "mkdir -p /usr/zelk/etc/notification && "
                        "cp " + kSyncedFilter + " /usr/zelk/etc/notification/notification_filter.setting\n"
                        "exit 0\n");
}

std::vector<std::string> desktopSubjects()
{
    std::vector<std::string> subjects;
    for (const ProgramCall &call : recordedCalls()) {
        if (call.program != kDesktop)
            continue;
        if (call.args.size() == 3 && call.args[0] == "@administrators" && call.args[1] == "nxonotify:system_event")
            subjects.push_back(call.args[2]);
        else
            subjects.push_back("<bad arguments>");
    }
    return subjects;
}

std::vector<ProgramCall> filterToolCalls()
{
    std::vector<ProgramCall> calls;
    for (ProgramCall &call : recordedCalls())
        if (call.program == kFilterTool)
            calls.push_back(std::move(call));
    return calls;
}

} // namespace ylib_testing::notify
