#include "core/internal/bdb_file_walk.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <utility>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/internal/fd_io.h"

namespace ylib::bdb {

namespace {

// The layout of the files the 1.85 library writes, as its files show it.
// Page 0 holds the tree's description: magic, version, page size, the
// head of the free list, a record count (kept for record-number trees
// only) and flags, six 4-byte numbers. Every other page starts with its
// own number, the previous and the next page of its chain, its type and,
// as 2-byte numbers, the ends of its index and of its free room; the index
// holds the 2-byte offsets of the page's items, in order. All numbers are
// in the byte order the file was made with, which its magic tells.
constexpr std::uint32_t kMagic = 0x053162;
constexpr std::uint32_t kVersion = 3;
constexpr std::size_t kMetaBytes = 24;
// Meta flag of a tree made without duplicate keys; any other means a kind
// of tree (record numbers) this reader does not walk.
constexpr std::uint32_t kMetaNoDups = 0x20;
constexpr std::size_t kPageHead = 20;
constexpr std::uint32_t kRootPage = 1;
constexpr std::uint32_t kTypeMask = 0x1f;
constexpr std::uint32_t kInternalPage = 0x01;
constexpr std::uint32_t kLeafPage = 0x02;
constexpr std::uint32_t kOverflowPage = 0x04;
// An internal item: key size, child page, flags, key. A leaf item: key
// size, value size, flags, key, value; a key or value too large for the
// page stands in its place as its first overflow page and its size.
constexpr std::size_t kItemHead = 9;
constexpr std::uint8_t kBigValue = 0x01;
constexpr std::uint8_t kBigKey = 0x02;
constexpr std::uint32_t kBigRef = 8;

// The cache: 16 blocks of 128 KiB. A leaf chain jumps back and forth
// within a few blocks as its pages were split off; with this many the
// tables of a large dump were read 1.01 to 1.1 times over.
constexpr std::size_t kBlockBytes = std::size_t{128} << 10;
constexpr std::size_t kSlots = 16;

bool ReadAt(int fd, std::uint8_t *to, std::size_t cb, std::uint64_t at)
{
    return ReadFullAt(fd, to, cb, static_cast<off_t>(at)) == static_cast<ssize_t>(cb);
}

// Room for cb bytes in a block kept for reuse (left uninitialised).
bool Reserve(std::unique_ptr<std::uint8_t[]> &block, std::size_t &capacity, std::size_t cb)
{
    if (cb <= capacity)
        return true;
    block.reset(new (std::nothrow) std::uint8_t[cb]);
    capacity = block ? cb : 0;
    return block != nullptr;
}

}  // namespace

FileRecords::~FileRecords()
{
    if (cache_ != nullptr)
        munmap(cache_, cacheBytes_);
}

std::uint32_t FileRecords::U32(const std::uint8_t *p) const
{
    std::uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return swapped_ ? __builtin_bswap32(v) : v;
}

std::uint16_t FileRecords::U16(const std::uint8_t *p) const
{
    std::uint16_t v;
    std::memcpy(&v, p, sizeof v);
    return swapped_ ? __builtin_bswap16(v) : v;
}

bool FileRecords::Start(int fd, std::uint64_t size)
{
    fd_ = -1;
    std::uint8_t meta[kMetaBytes];
    if (size < kMetaBytes || !ReadAt(fd, meta, sizeof meta, 0))
        return false;
    std::uint32_t magic;
    std::memcpy(&magic, meta, sizeof magic);
    swapped_ = magic != kMagic;
    if (swapped_ && __builtin_bswap32(magic) != kMagic)
        return false;
    const std::uint32_t version = U32(meta + 4);
    const std::uint32_t pageSize = U32(meta + 8);
    const std::uint32_t flags = U32(meta + 20);
    // Page sizes are powers of two; the 2-byte offsets of a page's index
    // reach 32 KiB pages at most.
    if (version != kVersion || (flags & ~kMetaNoDups) != 0 || pageSize < 512 ||
        pageSize > 32768 || (pageSize & (pageSize - 1)) != 0 || size % pageSize != 0 ||
        size / pageSize < 2 || size / pageSize > UINT32_MAX)
        return false;
    if (cache_ == nullptr) {
        cacheBytes_ = kBlockBytes * kSlots;
        void *base =
            mmap(nullptr, cacheBytes_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (base == MAP_FAILED) {
            cacheBytes_ = 0;
            return false;
        }
        cache_ = static_cast<std::uint8_t *>(base);
    }
    if (!Reserve(leaf_, leafCapacity_, pageSize))
        return false;
    pageSize_ = pageSize;
    pages_ = size / pageSize;
    blockPages_ = kBlockBytes / pageSize_;
    slots_.assign(kSlots, Slot{});
    seen_.assign(static_cast<std::size_t>(pages_), false);
    fd_ = fd;

    // Down the left edge of the tree to its first leaf.
    std::uint32_t pg = kRootPage;
    for (std::uint64_t depth = 0; depth < pages_; ++depth) {
        const std::uint8_t *page = Page(pg);
        if (page == nullptr)
            break;
        const std::uint32_t type = U32(page + 12) & kTypeMask;
        if (type == kLeafPage) {
            if (U32(page + 4) != 0 || !LoadLeaf(pg))
                break;
            return true;
        }
        const std::size_t lower = U16(page + 16);
        if (type != kInternalPage || lower < kPageHead + 2)
            break;
        const std::size_t at = U16(page + kPageHead);
        if (at < kPageHead || at + kItemHead > pageSize_)
            break;
        pg = U32(page + at + 4);
    }
    fd_ = -1;
    return false;
}

const std::uint8_t *FileRecords::Page(std::uint32_t pg)
{
    if (pg == 0 || pg >= pages_)
        return nullptr;
    const std::uint64_t block = pg / blockPages_;
    Slot *slot = nullptr;
    for (Slot &s : slots_) {
        if (s.block == block) {
            slot = &s;
            break;
        }
        if (slot == nullptr || s.used < slot->used)
            slot = &s;
    }
    std::uint8_t *bytes = cache_ + static_cast<std::size_t>(slot - slots_.data()) * kBlockBytes;
    if (slot->block != block) {
        const std::uint64_t first = block * blockPages_;
        const std::uint64_t count = std::min<std::uint64_t>(blockPages_, pages_ - first);
        slot->block = UINT64_MAX;
        if (!ReadAt(fd_, bytes, static_cast<std::size_t>(count) * pageSize_, first * pageSize_))
            return nullptr;
        slot->block = block;
    }
    slot->used = ++uses_;
    const std::uint8_t *page = bytes + (pg - block * blockPages_) * pageSize_;
    // A page that does not say it is the page asked for is not one to trust.
    return U32(page) == pg ? page : nullptr;
}

// Copies leaf pg out of the cache as the page being walked, once its index
// and free room are seen to fit it. An empty leaf other than the root of
// an empty tree is a state whose walk this reader cannot be sure of.
bool FileRecords::LoadLeaf(std::uint32_t pg)
{
    if (seen_[pg])
        return false;  // the chain loops
    seen_[pg] = true;
    const std::uint8_t *page = Page(pg);
    if (page == nullptr || (U32(page + 12) & kTypeMask) != kLeafPage)
        return false;
    const std::size_t lower = U16(page + 16);
    const std::size_t upper = U16(page + 18);
    if (lower < kPageHead || (lower - kPageHead) % 2 != 0 || lower > upper || upper > pageSize_)
        return false;
    items_ = static_cast<long>((lower - kPageHead) / 2);
    if (items_ == 0 && !(pg == kRootPage && U32(page + 8) == 0))
        return false;
    std::memcpy(leaf_.get(), page, pageSize_);
    leafPage_ = pg;
    item_ = 0;
    return true;
}

// The bytes of an item kept on overflow pages from page pg on, into block:
// false unless the chain holds exactly cb bytes on pages of its kind.
bool FileRecords::Gather(std::uint32_t pg, std::uint32_t cb, std::unique_ptr<std::uint8_t[]> &block,
                         std::size_t &capacity)
{
    if (cb == 0 || cb > pages_ * pageSize_ || !Reserve(block, capacity, cb))
        return false;
    const std::size_t room = pageSize_ - kPageHead;
    std::size_t done = 0;
    // Every page adds room bytes, so a chain that loops runs out of bytes
    // to fill before it could go round for long.
    while (done < cb) {
        const std::uint8_t *page = Page(pg);
        if (page == nullptr || (U32(page + 12) & kTypeMask) != kOverflowPage)
            return false;
        const std::size_t n = std::min<std::size_t>(room, cb - done);
        std::memcpy(block.get() + done, page + kPageHead, n);
        done += n;
        pg = U32(page + 8);
    }
    return pg == 0;
}

FileRecords::Step FileRecords::Next(Record &out)
{
    if (fd_ < 0)
        return Step::Unsure;
    const std::uint8_t *page = leaf_.get();
    while (item_ == items_) {
        const std::uint32_t next = U32(page + 8);
        if (next == 0) {
            fd_ = -1;
            return Step::End;
        }
        const std::uint32_t prev = leafPage_;
        if (!LoadLeaf(next) || U32(page + 4) != prev) {
            fd_ = -1;
            return Step::Unsure;
        }
    }
    const std::size_t upper = U16(page + 18);
    const std::size_t at = U16(page + kPageHead + 2 * static_cast<std::size_t>(item_++));
    if (at < upper || at + kItemHead > pageSize_) {
        fd_ = -1;
        return Step::Unsure;
    }
    std::uint32_t cbKey = U32(page + at);
    std::uint32_t cbValue = U32(page + at + 4);
    const std::uint8_t flags = page[at + 8];
    const std::uint8_t *key = page + at + kItemHead;
    const std::uint8_t *value = key + cbKey;
    bool sure = (flags & ~(kBigKey | kBigValue)) == 0 &&
                std::uint64_t{cbKey} + cbValue <= pageSize_ - at - kItemHead;
    if (sure && (flags & kBigKey) != 0) {
        const std::uint32_t size = U32(key + 4);
        sure = cbKey == kBigRef && Gather(U32(key), size, bigKey_, bigKeyCapacity_);
        key = bigKey_.get();
        cbKey = size;
    }
    if (sure && (flags & kBigValue) != 0 && swapped_) {
        // In a file of the other byte order the library keeps the two
        // 4-byte words that stand 4 bytes into the item's bytes in that
        // order, whatever the key's size: swapped back, they give the key's
        // bytes and the reference in the host's order. A key shorter than
        // 4 bytes would put those words past the item, and a key that is
        // itself on overflow pages into its reference: left to the library.
        sure = cbKey >= 4 && (flags & kBigKey) == 0 && cbValue == kBigRef &&
               Reserve(fixed_, fixedCapacity_, cbKey + kBigRef);
        if (sure) {
            std::memcpy(fixed_.get(), key, cbKey + kBigRef);
            for (std::size_t word = 4; word < 12; word += 4) {
                std::uint32_t v;
                std::memcpy(&v, fixed_.get() + word, sizeof v);
                v = __builtin_bswap32(v);
                std::memcpy(fixed_.get() + word, &v, sizeof v);
            }
            key = fixed_.get();
            std::uint32_t ref[2];
            std::memcpy(ref, key + cbKey, sizeof ref);
            sure = Gather(ref[0], ref[1], bigValue_, bigValueCapacity_);
            value = bigValue_.get();
            cbValue = ref[1];
        }
    } else if (sure && (flags & kBigValue) != 0) {
        const std::uint32_t size = U32(value + 4);
        sure = cbValue == kBigRef && Gather(U32(value), size, bigValue_, bigValueCapacity_);
        value = bigValue_.get();
        cbValue = size;
    }
    if (!sure) {
        fd_ = -1;
        return Step::Unsure;
    }
    out = {key, cbKey, value, cbValue};
    return Step::Record;
}

namespace {

// The structure check: one pass over the file in blocks, keeping for each
// page what the links between pages need, then the links followed in
// memory.
class StructureCheck {
public:
    StructureCheck(int fd, std::uint64_t size) : fd_(fd), size_(size) {}

    std::string Damage()
    {
        std::uint8_t meta[kMetaBytes];
        if (size_ < kMetaBytes || !ReadAt(fd_, meta, sizeof meta, 0))
            return "shorter than its description";
        std::uint32_t magic;
        std::memcpy(&magic, meta, sizeof magic);
        swapped_ = magic != kMagic;
        // A file that is no B-tree of this format at all is the library's to
        // refuse (and its caller's to remove).
        if ((swapped_ && __builtin_bswap32(magic) != kMagic) || U32(meta + 4) != kVersion)
            return {};
        const std::uint32_t pageSize = U32(meta + 8);
        if ((U32(meta + 20) & ~kMetaNoDups) != 0)
            return "a kind of tree not made here";
        if (pageSize < 512 || pageSize > 65536 || (pageSize & (pageSize - 1)) != 0)
            return "page size " + std::to_string(pageSize);
        if (size_ % pageSize != 0)
            return "not a whole number of pages";
        if (size_ / pageSize < 2 || size_ / pageSize > UINT32_MAX)
            return "no root page";
        pageSize_ = pageSize;
        pages_ = static_cast<std::uint32_t>(size_ / pageSize);
        try {
            kind_.assign(pages_, 0);
            next_.assign(pages_, 0);
            prev_.assign(pages_, 0);
            first_.assign(pages_, 0);
            refs_.assign(pages_, 0);
        } catch (const std::bad_alloc &) {
            return "too large to check";
        }
        if (std::string d = FreeList(U32(meta + 12)); !d.empty())
            return d;
        if (std::string d = Pages(); !d.empty())
            return d;
        return Links();
    }

private:
    static constexpr std::uint8_t kFree = 0xff;

    std::uint32_t U32(const std::uint8_t *p) const
    {
        std::uint32_t v;
        std::memcpy(&v, p, sizeof v);
        return swapped_ ? __builtin_bswap32(v) : v;
    }
    std::uint16_t U16(const std::uint8_t *p) const
    {
        std::uint16_t v;
        std::memcpy(&v, p, sizeof v);
        return swapped_ ? __builtin_bswap16(v) : v;
    }
    static std::string At(const char *what, std::uint32_t pg)
    {
        return std::string(what) + " (page " + std::to_string(pg) + ")";
    }
    bool InFile(std::uint32_t pg) const { return pg < pages_; }

    // The free list: pages the library hands out again, linked by their
    // next link from the description.
    std::string FreeList(std::uint32_t pg)
    {
        std::unique_ptr<std::uint8_t[]> page(new (std::nothrow) std::uint8_t[kPageHead]);
        if (!page)
            return "too large to check";
        for (std::uint32_t n = 0; pg != 0; ++n) {
            if (!InFile(pg) || kind_[pg] == kFree || n >= pages_)
                return At("a free list that leaves the file or loops", pg);
            if (!ReadAt(fd_, page.get(), kPageHead, std::uint64_t{pg} * pageSize_))
                return At("a short read", pg);
            kind_[pg] = kFree;
            pg = U32(page.get() + 8);
        }
        return {};
    }

    // One reference to page pg from a child item or an overflow page's
    // link; each page is reached once at most, so no descent or chain can
    // come back.
    bool Reach(std::uint32_t pg)
    {
        return pg != 0 && pg != kRootPage && InFile(pg) && kind_[pg] != kFree && ++refs_[pg] == 1;
    }

    // An item's reference to its first overflow page and the byte count
    // kept there, checked against the chain in Links(). A key split up
    // into an internal page keeps the leaf's chain: a chain may be named by
    // several items, never by another page's link.
    bool Overflow(std::uint32_t pg, std::uint32_t cb)
    {
        if (cb == 0 || pg == 0 || pg == kRootPage || !InFile(pg) || kind_[pg] == kFree)
            return false;
        overflows_.push_back({pg, cb});
        return true;
    }

    std::string Page(std::uint32_t pg, const std::uint8_t *page)
    {
        if (U32(page) != pg)
            return At("a page that names another", pg);
        const std::uint32_t prev = U32(page + 4), next = U32(page + 8);
        const std::uint32_t type = U32(page + 12) & kTypeMask;
        if (!InFile(prev) || !InFile(next))
            return At("a link past the end of the file", pg);
        if (next == pg || prev == pg)
            return At("a page linked to itself", pg);
        next_[pg] = next;
        prev_[pg] = prev;
        kind_[pg] = static_cast<std::uint8_t>(type);
        if (type == kOverflowPage)
            return next == 0 || Reach(next) ? std::string() : At("an overflow link reached twice", pg);
        if (type != kInternalPage && type != kLeafPage)
            return At("a page of a kind not made here", pg);
        const std::size_t lower = U16(page + 16), upper = U16(page + 18);
        if (lower < kPageHead || (lower - kPageHead) % 2 != 0 || lower > upper || upper > pageSize_)
            return At("an index outside its page", pg);
        const std::size_t items = (lower - kPageHead) / 2;
        if (type == kInternalPage && items == 0)
            return At("an internal page without items", pg);
        // Only the root of an empty tree is a leaf without items: the
        // library's cursor steps past the end of any other.
        if (type == kLeafPage && items == 0 && pg != kRootPage)
            return At("a leaf without items that is not the root", pg);
        // The bytes of each item, from its offset: in a file of the other
        // byte order the library turns every item's words round once per
        // index slot, so two slots naming bytes of one item leave it turned
        // twice, its sizes far past its page.
        extents_.clear();
        for (std::size_t i = 0; i < items; ++i) {
            const std::size_t at = U16(page + kPageHead + 2 * i);
            if (at < upper || at % 4 != 0 || at + kItemHead > pageSize_)
                return At("an item outside its page", pg);
            const std::uint32_t cbKey = U32(page + at);
            const std::uint8_t flags = page[at + 8];
            const std::uint8_t *key = page + at + kItemHead;
            if (type == kInternalPage) {
                const std::uint32_t child = U32(page + at + 4);
                if ((flags & ~kBigKey) != 0 || cbKey > pageSize_ - at - kItemHead)
                    return At("an item outside its page", pg);
                if ((flags & kBigKey) != 0 && (cbKey != kBigRef || !Overflow(U32(key), U32(key + 4))))
                    return At("a bad overflow reference", pg);
                if (!Reach(child))
                    return At("a child outside the file or reached twice", pg);
                children_.push_back(child);
                if (i == 0)
                    first_[pg] = child;
                extents_.emplace_back(at, at + kItemHead + cbKey);
                continue;
            }
            const std::uint32_t cbValue = U32(page + at + 4);
            if ((flags & ~(kBigKey | kBigValue)) != 0 ||
                std::uint64_t{cbKey} + cbValue > pageSize_ - at - kItemHead)
                return At("an item outside its page", pg);
            if ((flags & kBigKey) != 0 && (cbKey != kBigRef || !Overflow(U32(key), U32(key + 4))))
                return At("a bad overflow reference", pg);
            // The library's swap of those words reaches 12 bytes into the
            // item's bytes, whatever the key's size.
            if ((flags & kBigValue) != 0 &&
                ((swapped_ && at + kItemHead + 12 > pageSize_) || !BigValue(key, cbKey, cbValue, flags)))
                return At("a bad overflow reference", pg);
            extents_.emplace_back(at, at + kItemHead + cbKey + cbValue);
        }
        std::sort(extents_.begin(), extents_.end());
        for (std::size_t i = 1; i < extents_.size(); ++i)
            if (extents_[i].first < extents_[i - 1].second)
                return At("two items that share bytes", pg);
        return {};
    }

    // A value kept on overflow pages: its reference stands after the key.
    // In a file of the other byte order the library turns round the two
    // words after a key reference when the key is on overflow pages too;
    // otherwise it turns round the two words that stand 4 bytes into the
    // item's bytes, whatever the key's size, and takes the reference after
    // the key from the result in the host's order (see Next). The
    // reference checked is the one the library ends up with.
    bool BigValue(const std::uint8_t *key, std::uint32_t cbKey, std::uint32_t cbValue,
                  std::uint8_t flags)
    {
        if (cbValue != kBigRef)
            return false;
        if (!swapped_ || (flags & kBigKey) != 0)
            return Overflow(U32(key + cbKey), U32(key + cbKey + 4));
        // The page holds the 12 bytes the library turns (checked by the
        // caller) and the key and reference.
        const std::size_t cb = std::max<std::size_t>(cbKey + kBigRef, 12);
        std::vector<std::uint8_t> bytes(key, key + cb);
        for (std::size_t word = 4; word < 12; word += 4) {
            std::uint32_t v;
            std::memcpy(&v, bytes.data() + word, sizeof v);
            v = __builtin_bswap32(v);
            std::memcpy(bytes.data() + word, &v, sizeof v);
        }
        std::uint32_t ref[2];
        std::memcpy(ref, bytes.data() + cbKey, sizeof ref);
        return Overflow(ref[0], ref[1]);
    }

    // Every page in file order, a block at a time; free pages passed over.
    std::string Pages()
    {
        const std::size_t blockPages = std::max<std::size_t>(1, kBlockBytes / pageSize_);
        std::unique_ptr<std::uint8_t[]> block(new (std::nothrow) std::uint8_t[blockPages * pageSize_]);
        if (!block)
            return "too large to check";
        for (std::uint64_t first = 0; first < pages_; first += blockPages) {
            const std::size_t count =
                static_cast<std::size_t>(std::min<std::uint64_t>(blockPages, pages_ - first));
            if (!ReadAt(fd_, block.get(), count * pageSize_, first * pageSize_))
                return At("a short read", static_cast<std::uint32_t>(first));
            for (std::size_t i = 0; i < count; ++i) {
                const auto pg = static_cast<std::uint32_t>(first + i);
                if (pg == 0 || kind_[pg] == kFree)
                    continue;
                if (std::string d = Page(pg, block.get() + i * pageSize_); !d.empty())
                    return d;
            }
        }
        return {};
    }

    std::string Links()
    {
        const std::uint32_t root = kRootPage;
        if (kind_[root] != kInternalPage && kind_[root] != kLeafPage)
            return At("no root", root);
        // Children are internal pages or leaves, overflow links overflow pages.
        std::uint32_t leaves = 0;
        for (std::uint32_t pg = 1; pg < pages_; ++pg) {
            if (kind_[pg] == kLeafPage && (pg == root || refs_[pg] == 1))
                ++leaves;
            if (kind_[pg] == kOverflowPage && next_[pg] != 0 && kind_[next_[pg]] != kOverflowPage)
                return At("an overflow link to another kind of page", pg);
        }
        for (const std::uint32_t child : children_)
            if (kind_[child] != kInternalPage && kind_[child] != kLeafPage)
                return At("a child that is no tree page", child);
        // Each chain is walked once; its length in pages is kept for the
        // other items naming it.
        std::vector<std::uint32_t> chainPages(pages_, 0);
        for (const auto &[start, cb] : overflows_) {
            if (kind_[start] != kOverflowPage || refs_[start] != 0)
                return At("an overflow reference to no chain's first page", start);
            if (chainPages[start] == 0) {
                std::uint32_t pg = start, n = 0;
                for (; pg != 0 && n < pages_; ++n)
                    pg = next_[pg];
                if (pg != 0)
                    return At("an overflow chain that loops", start);
                chainPages[start] = n;
            }
            const std::uint64_t room = pageSize_ - kPageHead;
            const std::uint64_t held = room * chainPages[start];
            if (held < cb || held - room >= cb)
                return At("an overflow chain not as long as its item", start);
        }
        // Down the left edge, then along the leaf chain.
        std::uint32_t pg = root;
        for (std::uint32_t depth = 0; kind_[pg] == kInternalPage; ++depth) {
            if (depth >= pages_)
                return At("a tree that loops", pg);
            pg = first_[pg];
        }
        if (kind_[pg] != kLeafPage || prev_[pg] != 0)
            return At("a first leaf with a page before it", pg);
        std::uint32_t chained = 0;
        for (std::uint32_t before = 0; pg != 0; before = pg, pg = next_[pg]) {
            if (kind_[pg] != kLeafPage || prev_[pg] != before || (pg != root && refs_[pg] != 1) ||
                ++chained > leaves)
                return At("a leaf chain that leaves the tree's leaves or loops", pg);
        }
        if (chained != leaves)
            return "a leaf chain that misses leaves of the tree";
        // A page the tree reaches is no free page.
        for (std::uint32_t p = 1; p < pages_; ++p)
            if (kind_[p] == kFree && refs_[p] != 0)
                return At("a free page in use", p);
        return {};
    }

    int fd_;
    std::uint64_t size_;
    bool swapped_ = false;
    std::uint32_t pageSize_ = 0;
    std::uint32_t pages_ = 0;
    std::vector<std::uint8_t> kind_;
    std::vector<std::uint32_t> next_, prev_, first_;
    std::vector<std::uint8_t> refs_;
    std::vector<std::uint32_t> children_;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> overflows_;
    std::vector<std::pair<std::size_t, std::size_t>> extents_;  // of the page being read
};

}  // namespace

std::string TableFileDamage(int fd, std::uint64_t size)
{
    if (size == 0)
        return {};
    try {
        return StructureCheck(fd, size).Damage();
    } catch (const std::bad_alloc &) {
        return "too large to check";
    }
}

bool TableWalker::StartFile(PYLIBBDB pDb)
{
    // Changes made through the handle may sit in the library's cache, and
    // pages it had to put out of its cache in the file: the file alone no
    // longer tells the tree. Writing them out here would put the tables on
    // disk ahead of the account files a change goes on to write, which a
    // kill in between must never find.
    if (HandleOf(pDb).changed)
        return false;
    const int fd = pDb->db->fd(pDb->db);
    struct stat st {};
    if (fd < 0 || fstat(fd, &st) != 0 || st.st_size <= 0)
        return false;
    return file_.Start(fd, static_cast<std::uint64_t>(st.st_size));
}

bool TableWalker::ReadThrough()
{
    FileRecords::Record r{};
    for (;;) {
        switch (file_.Next(r)) {
        case FileRecords::Step::Record: break;
        case FileRecords::Step::End: return true;
        case FileRecords::Step::Unsure: return false;
        }
    }
}

}  // namespace ylib::bdb
