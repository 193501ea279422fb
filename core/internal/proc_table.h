// Process look-up by exact name, read from /proc (never from a ps listing,
// where a name would match inside other names and arguments).
#pragma once

#include <string_view>
#include <sys/types.h>
#include <vector>

namespace ylib::proc_table {

// The names one process answers to.
struct ProcessNames {
    std::string_view comm;  // the kernel's process name (at most 15 bytes)
    std::string_view argv0; // the program as started; empty for kernel threads
    bool kernelThread = false;
    // For a script the kernel puts the interpreter first and the script's
    // path second, and names the process after the script.
    std::string_view argv1;
};

// true when the process is called name: its kernel name, its argv[0] or
// the file name of argv[0], the script it runs (path or file name), or
// "[name]" for a kernel thread (as listings show them).
bool NameMatches(const ProcessNames &names, std::string_view name);

// Ids of the live (not yet ended) processes called name, in /proc order.
// false when /proc cannot be read.
bool FindByName(std::string_view name, std::vector<pid_t> &pids);

} // namespace ylib::proc_table
