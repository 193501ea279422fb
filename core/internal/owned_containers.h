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

// Calls fn(&raw) on the list's block (an operation that may move it) and
// keeps owning whatever block it ends up as.
template <typename Fn>
auto WithListAddress(SzListPtr &list, Fn &&fn)
{
    YLIBSZLIST *raw = list.release();
    auto result = fn(&raw);
    list.reset(raw);
    return result;
}

template <typename Fn>
auto WithHashAddress(SzHashPtr &hash, Fn &&fn)
{
    YLIBSZHASH *raw = hash.release();
    auto result = fn(&raw);
    hash.reset(raw);
    return result;
}

}  // namespace ylib
