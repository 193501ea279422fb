// Small file helpers the steps share.
#pragma once

#include <cstdio>
#include <memory>

namespace updt::steps {

struct FileClose {
    void operator()(FILE *f) const { fclose(f); }
};
using FilePtr = std::unique_ptr<FILE, FileClose>;

}  // namespace updt::steps
