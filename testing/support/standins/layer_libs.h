// The test side of the layer-library stand-ins (testing/layerlibs/): the
// libraries installed at the paths the product opens, their state in the
// control folder, their call traces and forced results.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ylib_testing {

enum class LayerLib {
    FlashCache,               // "/lib/libzelkflashcache.so"
    FlashCacheWithoutRamNeed, // the same path, without ZELKFlashCacheRamNeedGet
    Ha,                       // "/usr/zelk/zelkha/lib/libzelkha.so"
    HaWithoutInit,            // the same path, without HAEnvPathInit
    Exportent,                // "/lib/libexportent.so"
    ExportentWithoutGet,      // the same path, without getexportent
    Smtp,                     // "/lib/libzelksmtp.so", plain SMTP
    SmtpWithoutSend,          // the same path, without ZELKSMTPSendEmail
    SmtpWithoutFree,          // the same path, without ZELKSMTPFreeZELKSMTP
    SmtpWithoutBase64,        // the same path, without SzBase64Encode
};

void installLayerLib(LayerLib lib);

// Every call so far, one line each ("symbol args = result"; "load" when the
// high-availability library was loaded).
std::vector<std::string> flashCacheTrace();
std::vector<std::string> haTrace();

// The symbol answers this result from now on and does nothing else;
// clearLayerResult undoes it.
void forceLayerResult(LayerLib lib, const std::string &symbol, int result);
void clearLayerResult(LayerLib lib, const std::string &symbol);

struct FlashCacheConfig {
    std::string ssdSpaceUUID, ssdDevice, raidUUID, cachedDevice, reference;
    bool operator==(const FlashCacheConfig &) const = default;
};
void setFlashCacheConfigs(const std::vector<FlashCacheConfig> &configs);
std::vector<FlashCacheConfig> flashCacheConfigs();

struct FlashCacheDevice {
    std::string device, ssdDevice, cachedDevice;
    std::uint64_t sizeKiB = 0;
    bool operator==(const FlashCacheDevice &) const = default;
};
void setFlashCaches(const std::vector<FlashCacheDevice> &caches);
std::vector<FlashCacheDevice> flashCaches();
// Bytes of cache per byte of memory, both ways.
void setFlashCacheRamRatio(std::uint64_t ratio);

// The replicated spaces: "space|device|N" lines.
std::vector<std::string> haSpaces();

} // namespace ylib_testing
