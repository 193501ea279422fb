// Small file helpers the steps share.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

namespace updt::steps {

struct FileClose {
    void operator()(FILE *f) const { fclose(f); }
};
using FilePtr = std::unique_ptr<FILE, FileClose>;

// Every from in text replaced by to, left to right, a replacement never
// searched again: what sed's "s/from/to/g" makes of a text when from holds
// no line end.
inline std::string ReplacedAll(std::string text, std::string_view from, std::string_view to)
{
    for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
        text.replace(at, from.size(), to);
    return text;
}

}  // namespace updt::steps
