// A string hash of the library for a test: freed with the object, filled
// key by key or from a map; a set that fails fails the test.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>

#include "ylib_hash.h"

namespace ylib_testing {

class Hash {
public:
    Hash() = default;
    explicit Hash(const std::map<std::string, std::string> &values)
    {
        for (const auto &[k, v] : values)
            set(k.c_str(), v.c_str());
    }
    ~Hash() { YLIBCSzHashFree(p); }
    Hash(Hash &&other) noexcept : p(std::exchange(other.p, nullptr)) {}
    Hash(const Hash &) = delete;
    Hash &operator=(const Hash &) = delete;
    Hash &operator=(Hash &&) = delete;

    Hash &set(const char *key, const char *value)
    {
        EXPECT_GE(YLIBCSzHashSetValue(&p, key, value), 0) << key;
        return *this;
    }
    const char *get(const char *key) const { return YLIBCSzHashGetValue(p, key); }

    PYLIBSZHASH p = YLIBCSzHashAlloc(1024);
};

}  // namespace ylib_testing
