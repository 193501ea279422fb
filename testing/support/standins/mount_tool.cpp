#include "testing/support/standins/mount_tool.h"

#include <unistd.h>

#include "testing/preload/control.h"

namespace ylib_testing {

namespace {

const std::string kStatus = std::string(ZELK_STANDIN_DIR) + "/mount.remount.status";
// The machine's own mount, kept where the stand-in can still reach it.
const std::string kRealMount = "/usr/local/sbin/real-mount";

bool IsRemount(const std::vector<std::string> &args)
{
    for (std::size_t i = 0; i + 1 < args.size(); ++i) {
        if (args[i] != "-o")
            continue;
        const std::string list = "," + args[i + 1] + ",";
        if (list.find(",remount,") != std::string::npos)
            return true;
    }
    return false;
}

}  // namespace

StandinProgram installMount()
{
    // Once per root: a second install would otherwise copy the stand-in.
    if (access(kRealMount.c_str(), X_OK) != 0) {
        const RunResult copied = run({"/bin/cp", "/bin/mount", kRealMount});
        if (copied.status != 0)
            throw FixtureError("copy of /bin/mount: " + copied.err);
    }
    writeFile(kStatus, "0\n");
    // The status file is read by the shell's own redirection: a remount
    // runs no other program, so a test sees exactly what the caller did.
    const std::string body =
        "__prev=; __remount=0\n"
        "for __a in \"$@\"; do\n"
        "  if [ \"$__prev\" = -o ]; then\n"
        "    case \",$__a,\" in *,remount,*) __remount=1 ;; esac\n"
        "  fi\n"
        "  __prev=$__a\n"
        "done\n"
        "if [ $__remount = 1 ]; then\n"
        "  read __status < '" + kStatus + "' || __status=0\n"
        "  exit \"$__status\"\n"
        "fi\n"
        "exec '" + kRealMount + "' \"$@\"\n";
    // Its input is left alone: the eCryptfs mount helper runs it with the
    // pass phrase's descriptor as standard input.
    return StandinProgram("/bin/mount", body, StandinInput::Private);
}

void setRemountStatus(int status)
{
    if (status < 0 || status > 255)
        throw FixtureError("remount status out of range: " + std::to_string(status));
    writeFile(kStatus, std::to_string(status) + "\n");
}

std::vector<std::vector<std::string>> remounts(const StandinProgram &mount)
{
    std::vector<std::vector<std::string>> out;
    for (const ProgramCall &call : mount.calls())
        if (IsRemount(call.args))
            out.push_back(call.args);
    return out;
}

}  // namespace ylib_testing
