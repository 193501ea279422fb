// Reading what a program prints, with the program started directly from
// separate arguments (no shell sees them): the safe stand-in for popen(cmd).
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

#include "core/internal/child.h"
#include "core/internal/spawn.h"

namespace ylib::child {

class ProgramReader {
public:
    // Starts argv[0] with argv (the environment unchanged, standard input and
    // error on /dev/null). Stream() is NULL when the pipe or the process
    // could not be made.
    explicit ProgramReader(const std::vector<std::string> &argv);
    ~ProgramReader(); // closes and waits when Close() was not called
    ProgramReader(const ProgramReader &) = delete;
    ProgramReader &operator=(const ProgramReader &) = delete;

    FILE *Stream() const { return fp_; }
    // Reads one line of at most cbMax - 1 bytes (its newline kept); false at
    // the end of the output.
    bool ReadLine(std::string &line, std::size_t cbMax);
    // Closes the stream and waits: the exit code 0-255, -1 for an end by a
    // signal or a failed wait (255: the program could not be run).
    int Close();

private:
    SigchldGuard guard_;
    std::optional<spawn::Child> child_;
    FILE *fp_ = nullptr;
};

} // namespace ylib::child
