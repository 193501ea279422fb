#include "core/internal/program_reader.h"

#include <fcntl.h>
#include <unistd.h>

#include "core/internal/fd.h"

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
    UniqueFd rd(fds[0]);
    spawn::Setup setup;
    setup.out = fds[1];
    setup.closeOthers = true;
    {
        UniqueFd wr(fds[1]);
        child_.emplace(av[0], av, setup);
    }
    if (child_->State() == spawn::Child::Start::NoProcess) {
        child_.reset();
        return;
    }
    // A program that could not be run: its output is empty, its status 255.
    fp_ = fdopen(rd.Get(), "r");
    if (fp_)
        rd.Release();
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
    if (!child_)
        return -1;
    const int result = child_->WaitResult(-1);
    child_.reset();
    return result;
}

} // namespace ylib::child
