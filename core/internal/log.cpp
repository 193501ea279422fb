#include "core/internal/log.h"

#include <cerrno>
#include <cstdio>
#include <string>

namespace {

// The line with its control characters escaped; the newlines that end it
// (most formats end in one) stay as they are.
std::string Escaped(const std::string &line)
{
    std::size_t end = line.size();
    while (end > 0 && line[end - 1] == '\n')
        --end;
    std::string out;
    out.reserve(line.size());
    for (std::size_t i = 0; i < end; ++i) {
        const unsigned char c = static_cast<unsigned char>(line[i]);
        if (c >= 0x20 && c != 0x7f) {
            out += static_cast<char>(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        }
    }
    out.append(line, end, std::string::npos);
    return out;
}

}  // namespace

extern "C" void YlibLogWriteV(int priority, const char *fmt, va_list ap)
{
    // The line goes out with the errno the caller had: "%m" and the
    // caller's own checks after it read that one.
    const int err = errno;
    char small[512];
    va_list again;
    va_copy(again, ap);
    const int n = std::vsnprintf(small, sizeof small, fmt, ap);
    std::string line;
    if (n >= 0 && static_cast<std::size_t>(n) < sizeof small) {
        line.assign(small, static_cast<std::size_t>(n));
    } else if (n > 0) {
        line.resize(static_cast<std::size_t>(n) + 1);
        errno = err;
        std::vsnprintf(line.data(), line.size(), fmt, again);
        line.resize(static_cast<std::size_t>(n));
    }
    va_end(again);
    (syslog)(priority, "%s", Escaped(line).c_str());
    errno = err;
}

extern "C" void YlibLogWrite(int priority, const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    YlibLogWriteV(priority, fmt, ap);
    va_end(ap);
}
