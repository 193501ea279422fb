/*
 * Runs a program through the spawn layer and folds the outcome into one number, negative when
 * there is no exit status to give. The two script functions only build the argument and the path
 * for RunProgram.
 */
#include "core/internal/rc_script.h"

#include <string>
#include <unistd.h>

#include "core/internal/log.h"
#include "core/internal/spawn.h"

namespace ylib::rc {

int RunProgram(const char *szProg, std::initializer_list<const char *> args)
{
    if (szProg == nullptr || args.size() > 4 || ::access(szProg, X_OK) != 0)
        return -1;
    // As YLIBCProcExec runs it: detached, PATH only, the arguments up to the
    // first null pointer.
    std::vector<std::string> argv{szProg};
    for (const char *arg : args) {
        if (arg == nullptr)
            break;
        argv.emplace_back(arg);
    }
    const int status = spawn::Run(spawn::DetachedPathOnly(std::move(argv))).Code(0);
    // The early return above leaves the error state untouched; only a run that yields -1 sets it.
    if (status == -1)
        YLIB_SET_ERR(YLIB_ERR_COMMAND);
    return status < 0 ? -1 : status;
}

int RunRcScript(const char *szScript, const char *szAction)
{
    return RunProgram(szScript, {szAction});
}

int RunRcScriptNamed(const char *szName, const char *szAction)
{
    // szName must not be null, as it is appended to a string unchecked.
    const std::string path = std::string(kRcDir) + szName;
    return RunRcScript(path.c_str(), szAction);
}

} // namespace ylib::rc
