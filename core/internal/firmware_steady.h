// What the installed firmware ships and nothing changes while the system
// runs: the defaults file, the plug-in folders, the helper programs, the
// BIOS's answers. Their readers look at them again on every ask, since a
// firmware can be installed under a running process; a batch that asks
// the same few of them for each of thousands of records (every share of a
// start-up upgrade) holds a FirmwareSteady instead, and while it lives
// each reader keeps the first answer it gave. The answers kept serve that
// scope only: the first ask after it looks again.
#pragma once

#include <algorithm>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ylib {

class FirmwareSteady {
public:
    FirmwareSteady();
    ~FirmwareSteady();
    FirmwareSteady(const FirmwareSteady &) = delete;
    FirmwareSteady &operator=(const FirmwareSteady &) = delete;

    // The scope in force (scopes nested in it count as it), or 0 when none
    // lives: a reader keeps the number with its answer and gives it again
    // while Current() still returns that number.
    static unsigned Current();
};

// A reader's answers by key, each kept for the steady scope it was given in.
template <class Value>
class SteadyAnswers {
public:
    // The answer kept for key in this scope; none without a scope (0).
    std::optional<Value> Known(std::string_view key, unsigned scope) const
    {
        const std::lock_guard<std::mutex> hold(lock_);
        for (const Kept &k : kept_)
            if (scope != 0 && k.scope == scope && k.key == key)
                return k.value;
        return std::nullopt;
    }
    // Keeps it for the rest of the scope; the answers of scopes that ended
    // go. Nothing is kept without a scope.
    void Keep(std::string_view key, unsigned scope, Value value)
    {
        if (scope == 0)
            return;
        const std::lock_guard<std::mutex> hold(lock_);
        std::erase_if(kept_, [scope](const Kept &k) { return k.scope != scope; });
        kept_.push_back({std::string(key), scope, std::move(value)});
    }

private:
    struct Kept {
        std::string key;
        unsigned scope;
        Value value;
    };
    mutable std::mutex lock_;
    std::vector<Kept> kept_;
};

}  // namespace ylib
