// Block arithmetic of the string list, shared by its operations.
//
// Layout of one block: header, item pointers growing upwards, free bytes,
// strings growing downwards; the last byte of the block is the shared NUL
// that gap items point to. cbFree is always the distance between the end of
// the item pointers and pLowest.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ylib_list.h"

namespace ylib::szlist {

constexpr int kHeader = YLIB_SZLIST_HEADER_SIZE;
constexpr int kSlot = static_cast<int>(sizeof(char *));

// Lays out an empty list over a block of cbAlloc bytes, all of them zeroed.
void InitEmpty(YLIBSZLIST *pList, int cbAlloc, int sortMode);

// A gap is a slot made by inserting past the end; it points at pEmpty and
// holds no string of its own. An empty string stored by a caller is an item
// with a copy of its own, so it never looks like a gap.
inline bool IsGap(const YLIBSZLIST *pList, int idx) { return pList->item[idx] == pList->pEmpty; }

// True when p points into the list's block (such a string must be copied
// before the block may move).
bool InBlock(const YLIBSZLIST *pList, const char *p);

bool IsSortMode(int mode);

// strcmp (mode 1) or the case-insensitive UTF-8 compare (mode 16): -1, 0, 1,
// or -2 when the case-insensitive compare fails.
int Compare(int mode, const char *a, const char *b);

// Index of an equal item, or the one's complement of the insertion point
// among items [0, nItem). A compare error ends the search at the low bound.
int BinarySearch(const YLIBSZLIST *pList, int mode, const char *sz);

// The search of YLIBCSzListFind (mode 1, strcmp) and YLIBCSzListCaseFind
// (mode 16, the case-insensitive compare): a list sorted in the other order
// is refused (0x0D00, -1), one sorted in this order is searched by binary
// search, an unsorted one from index 0 on, gaps skipped. The index of an
// equal item, or -1.
int Find(const YLIBSZLIST *pList, int mode, const char *sz);

// Enlarges *ppList (doubling) until cbFree >= need. false with the error
// state set; *ppList is then still valid.
bool Reserve(PYLIBSZLIST *ppList, std::int64_t need);

// Copies sz (len bytes plus NUL) below pLowest. The returned copy never
// aliases pEmpty. NULL with 0x0D00, nothing written, when cbFree does not
// cover it.
char *StoreString(YLIBSZLIST *pList, const char *sz, std::size_t len);

// Bytes a string copy takes: the empty string takes a second byte when it
// would otherwise land on pEmpty.
std::int64_t StringCost(const YLIBSZLIST *pList, std::size_t len);

// Insert at idx (the index is ignored for a sorted list). The string may point
// into the block. Index or -1 with the error state set.
int Insert(PYLIBSZLIST *ppList, int idx, const char *sz);

// Removes the gap items, keeping the order of the rest.
void DropGaps(YLIBSZLIST *pList);

// Sorts the item pointers in the given sorted mode.
void SortItems(YLIBSZLIST *pList, int mode);

} // namespace ylib::szlist
