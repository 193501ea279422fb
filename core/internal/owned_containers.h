// Owners of a string list and a string hash, for the blocks an operation
// makes for itself and must free on every path.
#pragma once

#include <memory>

#include "ylib_hash.h"
#include "ylib_list.h"

namespace ylib {

struct SzListFree {
    void operator()(YLIBSZLIST *p) const { YLIBCSzListFree(p); }
};
struct SzHashFree {
    void operator()(YLIBSZHASH *p) const { YLIBCSzHashFree(p); }
};

using SzListPtr = std::unique_ptr<YLIBSZLIST, SzListFree>;
using SzHashPtr = std::unique_ptr<YLIBSZHASH, SzHashFree>;

// Calls fn(&raw) on the block of a list or hash (an operation that may
// move it) and keeps owning whatever block it ends up as.
template <typename Record, typename Free, typename Fn>
auto WithBlockAddress(std::unique_ptr<Record, Free> &block, Fn &&fn)
{
    Record *raw = block.release();
    auto result = fn(&raw);
    block.reset(raw);
    return result;
}

}  // namespace ylib
