#include "accounts/internal/bulk_arena.h"

#include <cstdint>
#include <sys/mman.h>

namespace zelk::user {

namespace {

constexpr size_t kHugePage = size_t{2} << 20;
constexpr size_t kBlock = 4 * kHugePage;

}  // namespace

BulkArena::~BulkArena()
{
    for (const Block &b : blocks_)
        munmap(b.base, b.size);
}

void *BulkArena::Allocate(size_t cb)
{
    cb = (cb + 7) & ~size_t{7};
    if (cb > left_) {
        const size_t want = cb > kBlock ? (cb + kHugePage - 1) & ~(kHugePage - 1) : kBlock;
        // One huge page more than needed, so that the block can start on a
        // huge-page boundary.
        const size_t size = want + kHugePage;
        void *base = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (base == MAP_FAILED)
            return nullptr;
        blocks_.push_back({base, size});
        const auto aligned = (reinterpret_cast<uintptr_t>(base) + kHugePage - 1) & ~(kHugePage - 1);
        next_ = reinterpret_cast<char *>(aligned);
#ifdef MADV_HUGEPAGE
        // Only advice: where the kernel has no huge pages the block works as is.
        madvise(next_, want, MADV_HUGEPAGE);
#endif
        left_ = want;
    }
    void *out = next_;
    next_ += cb;
    left_ -= cb;
    return out;
}

}  // namespace zelk::user
