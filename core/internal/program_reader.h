// Reading what a program prints, with the program started directly from
// separate arguments (no shell sees them): the safe stand-in for popen(cmd).
// The program runs to its end first (spawn::RunAndRead), and its output is
// then read from memory, so a reader that stops early never leaves the
// program stalled on a full pipe or ended by SIGPIPE.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "core/internal/spawn.h"

namespace ylib::child {

class ProgramReader {
public:
    // The most of a program's output that is kept; a listing longer than
    // this is cut (Cut()).
    static constexpr std::size_t kMaxOutput = 4u << 20;

    // Runs argv[0] with argv (the environment unchanged, standard input and
    // error on /dev/null) and waits for its end. Stream() is NULL when the
    // process could not be made.
    explicit ProgramReader(std::vector<std::string> argv);
    // Wipes the output kept: it may hold a password.
    ~ProgramReader();
    ProgramReader(const ProgramReader &) = delete;
    ProgramReader &operator=(const ProgramReader &) = delete;

    FILE *Stream() const { return fp_; }
    // Reads one line of at most cbMax - 1 bytes (its newline kept); false at
    // the end of the output.
    bool ReadLine(std::string &line, std::size_t cbMax);
    // Closes the stream: the exit code 0-255, -1 for an end by a signal or
    // a failed wait (255: the program could not be run).
    int Close();
    // The program wrote more than kMaxOutput.
    bool Cut() const { return run_.cut; }

private:
    spawn::Result run_;
    FILE *fp_ = nullptr;
};

} // namespace ylib::child
