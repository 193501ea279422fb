// Table arithmetic of the string hash, shared by its operations.
#pragma once

#include <cstdint>

#include "ylib_hash.h"

namespace ylib::szhash {

// Home bucket: the key's bytes read as consecutive big-endian 32-bit words
// (the last one padded with zero bytes at its low end) summed modulo 2^32,
// modulo the bucket count. Big-endian on every host, so a hash enumerates in
// the same order (and writers write lines in the same order) everywhere.
std::uint32_t KeySum(const char *szKey);
int HomeBucket(const char *szKey, int nBucket);

char *StringArea(YLIBSZHASH *pHash);

// Bucket holding the key, or -1.
int Find(const YLIBSZHASH *pHash, const char *szKey);

// Bucket for an insertion of the key: the key's own bucket (present set) or a
// bucket without a key; -1 when none is left.
int FindSlot(const YLIBSZHASH *pHash, const char *szKey, bool *present);

// Runs before every insertion and every lengthening of a value: rebuilds the
// block when the table is too full or the string area has no room for need
// more bytes. false with the error state set (the old block is then
// unchanged).
bool Grow(PYLIBSZHASH *ppHash, std::int64_t need);

// Copies len bytes and a NUL at pNextFree.
char *Store(YLIBSZHASH *pHash, const char *sz, std::size_t len);

} // namespace ylib::szhash
