#include "core/internal/program_reader.h"

#include <fcntl.h>
#include <unistd.h>

namespace ylib::child {

ProgramReader::ProgramReader(const std::vector<std::string> &argv)
{
    if (argv.empty())
        return;
    Argv args;
    for (const auto &a : argv)
        args.Push(a);
    char *const *av = args.Get();

    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return;
    pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return;
    }
    if (pid == 0) {
        if (SetStdStreams(-1, fds[1], -1))
            execv(av[0], av);
        _exit(255);
    }
    close(fds[1]);
    pid_ = pid;
    fp_ = fdopen(fds[0], "r");
    if (!fp_)
        close(fds[0]);
}

ProgramReader::~ProgramReader()
{
    Close();
}

bool ProgramReader::ReadLine(std::string &line, std::size_t cbMax)
{
    line.clear();
    if (!fp_ || cbMax < 2)
        return false;
    std::vector<char> buf(cbMax);
    if (!fgets(buf.data(), static_cast<int>(cbMax), fp_))
        return false;
    line = buf.data();
    return true;
}

int ProgramReader::Close()
{
    if (fp_) {
        fclose(fp_);
        fp_ = nullptr;
    }
    if (pid_ < 0)
        return -1;
    int status = 0;
    pid_t pid = pid_;
    pid_ = -1;
    if (!WaitRetry(pid, status))
        return -1;
    return StatusResult(status);
}

} // namespace ylib::child
