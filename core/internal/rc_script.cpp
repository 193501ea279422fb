#include "core/internal/rc_script.h"

#include <array>
#include <string>
#include <unistd.h>

#include "ylib_proc.h"

namespace ylib::rc {

int RunProgram(const char *szProg, std::initializer_list<const char *> args)
{
    if (szProg == nullptr || args.size() > 4 || ::access(szProg, X_OK) != 0)
        return -1;
    std::array<const char *, 5> argv{};
    std::size_t at = 0;
    for (const char *arg : args)
        argv[at++] = arg;
    // The runner stops at the first null pointer, so unused slots end the list.
    const int status = YLIBCProcExec(szProg, argv[0], argv[1], argv[2], argv[3], argv[4],
                                     static_cast<const char *>(nullptr));
    return status < 0 ? -1 : status;
}

int RunRcScript(const char *szScript, const char *szAction)
{
    return RunProgram(szScript, {szAction});
}

int RunRcScriptNamed(const char *szName, const char *szAction)
{
    const std::string path = std::string(kRcDir) + szName;
    return RunRcScript(path.c_str(), szAction);
}

} // namespace ylib::rc
