// The line walk of the status file (a template, so it lives in a header).
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace ylib::vspace {

template <typename Fn>
bool ForEachStatusLine(const char *file, Fn &&fn)
{
    FILE *fp = std::fopen(file, "re");
    if (fp == nullptr) {
        return false;
    }
    char *line = nullptr;
    size_t cap = 0;
    ssize_t len;
    while ((len = getline(&line, &cap, fp)) >= 0) {
        std::string_view text(line, static_cast<size_t>(len));
        if (!text.empty() && text.back() == '\n') {
            text.remove_suffix(1);
        }
        if (!fn(text)) {
            break;
        }
    }
    std::free(line);
    std::fclose(fp);
    return true;
}

}  // namespace ylib::vspace
