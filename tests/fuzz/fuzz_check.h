// What every fuzz target here shares: the library's log lines kept out of
// this machine's system log, and a check that ends the run with its reason.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

extern "C" void syslog(int, const char *, ...) {}
extern "C" void vsyslog(int, const char *, va_list) {}

inline void Check(bool ok, const char *what)
{
    if (!ok) {
        std::fprintf(stderr, "check failed: %s\n", what);
        std::abort();
    }
}
