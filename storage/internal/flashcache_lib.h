// The flash-cache library for the length of one operation: opened on the
// first symbol looked up, closed when the object goes. A symbol that cannot
// be had is logged with the library's path.
#pragma once

#include "core/internal/log.h"
#include "zelk_flashcache_lib.h"
#include "zelk_vspace.h"

namespace ylib::vspace {

class FlashCacheLib {
public:
    FlashCacheLib() = default;
    ~FlashCacheLib() { VSpaceDlClose(handle_); }
    FlashCacheLib(const FlashCacheLib &) = delete;
    FlashCacheLib &operator=(const FlashCacheLib &) = delete;

    // The symbol as a pointer of the prototype's type; nullptr (logged).
    template <typename Fn>
    Fn Sym(const char *symbol)
    {
        void *address = VSpaceDlSym(&handle_, ZELK_FLASHCACHE_LIB, symbol);
        if (address == nullptr)
            YLOG_ERR("Failed to dlopen [%s] of [%s]", symbol, ZELK_FLASHCACHE_LIB);
        return reinterpret_cast<Fn>(address);
    }

private:
    void *handle_ = nullptr;
};

#define YLIB_FLASHCACHE_SYM(lib, name) (lib).Sym<decltype(&name)>(#name)

// Statistics freed by the library's free when the object goes.
class FlashCacheStat {
public:
    explicit FlashCacheStat(FlashCacheLib &lib) : lib_(lib) {}
    ~FlashCacheStat()
    {
        if (stat_ != nullptr) {
            if (auto release = YLIB_FLASHCACHE_SYM(lib_, ZELKFlashCacheStatFree))
                release(&stat_);
        }
    }
    FlashCacheStat(const FlashCacheStat &) = delete;
    FlashCacheStat &operator=(const FlashCacheStat &) = delete;
    // StatGet of kind 6 for the cache device: its result (-1 also when the
    // symbol is missing).
    int Get(const char *cacheDev)
    {
        auto get = YLIB_FLASHCACHE_SYM(lib_, ZELKFlashCacheStatGet);
        if (get == nullptr)
            return -1;
        FLASHCACHE_SEARCH search{};
        search.kind = FLASHCACHE_SEARCH_CACHE_DEV;
        search.szKey = cacheDev;
        return get(&search, &stat_);
    }
    FLASHCACHE_STAT *Stat() const { return stat_; }

private:
    FlashCacheLib &lib_;
    FLASHCACHE_STAT *stat_ = nullptr;
};

} // namespace ylib::vspace
