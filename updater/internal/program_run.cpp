#include "updater/internal/program_run.h"

#include "ylib_proc.h"

namespace updt {

int RunProgram(const std::vector<std::string> &argv)
{
    if (argv.empty()) return -1;
    // The library wants a vector that ends with a null pointer.
    std::vector<char *> args;
    args.reserve(argv.size() + 1);
    for (const std::string &a : argv) args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    return YLIBCProcExecArgv(argv[0].c_str(), args.data(), 1);
}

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
