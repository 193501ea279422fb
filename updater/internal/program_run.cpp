/*
 * Runs a system tool and waits for its exit status, and joins an argument list with blanks for the
 * log.
 */
#include "updater/internal/program_run.h"

#include "core/internal/spawn.h"

namespace updt {

int RunProgram(const std::vector<std::string> &argv)
{
    return ylib::spawn::RunAndWait(argv).Exit();
}

// Nothing is quoted: an argument "a b" reads the same as two arguments, so the text cannot be
// turned back into a call.
std::string CommandText(const std::vector<std::string> &argv)
{
    std::string text;
    for (const std::string &a : argv) {
        if (!text.empty()) text += ' ';
        text += a;
    }
    return text;
}

} // namespace updt
