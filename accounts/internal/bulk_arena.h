// Memory for a join that holds several whole tables at once and drops them
// together: blocks mapped a few MiB at a time, with huge pages asked for,
// so that the first touch of the memory costs a few faults rather than one
// per 4 KiB page (on a large dump that first touch cost more than reading
// the tables). Nothing is freed before the arena goes.
#pragma once

#include <cstddef>
#include <type_traits>
#include <vector>

namespace zelk::user {

class BulkArena {
public:
    BulkArena() = default;
    ~BulkArena();
    BulkArena(const BulkArena &) = delete;
    BulkArena &operator=(const BulkArena &) = delete;

    // cb bytes aligned for any object of up to 8 bytes' alignment, zeroed;
    // nullptr when no memory could be mapped.
    void *Allocate(size_t cb);

private:
    struct Block {
        void *base;
        size_t size;
    };
    std::vector<Block> blocks_;
    char *next_ = nullptr;
    size_t left_ = 0;
};

// A sequence that grows in arena-held pieces: nothing is moved or copied
// as it grows, and an element stays where it is.
template <typename T>
class ArenaSequence {
    // Elements are assigned into raw arena memory and never destroyed.
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

public:
    explicit ArenaSequence(BulkArena &arena) : arena_(arena) {}
    // false when the arena is out of memory.
    bool Push(const T &value)
    {
        if (size_ % kPer == 0) {
            void *piece = arena_.Allocate(sizeof(T) * kPer);
            if (piece == nullptr)
                return false;
            pieces_.push_back(static_cast<T *>(piece));
        }
        pieces_[size_ / kPer][size_ % kPer] = value;
        ++size_;
        return true;
    }
    size_t Size() const { return size_; }
    // Empties the sequence; the memory it held stays the arena's.
    void Clear()
    {
        pieces_.clear();
        size_ = 0;
    }
    T &operator[](size_t i) { return pieces_[i / kPer][i % kPer]; }
    const T &operator[](size_t i) const { return pieces_[i / kPer][i % kPer]; }

private:
    static constexpr size_t kPer = 16384;
    BulkArena &arena_;
    std::vector<T *> pieces_;
    size_t size_ = 0;
};

}  // namespace zelk::user
