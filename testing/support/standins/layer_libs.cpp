#include "testing/support/standins/layer_libs.h"

#include <filesystem>
#include <sstream>
#include <unistd.h>

#include "testing/preload/control.h"
#include "testing/support/root/fixture.h"

namespace ylib_testing {
namespace {

const std::string kFlashCacheDir = std::string(ZELK_STANDIN_DIR) + "/flashcache";
const std::string kHaDir = std::string(ZELK_STANDIN_DIR) + "/ha";

const std::string &layerDir(LayerLib lib)
{
    // Everything that is not high availability shares the flash-cache folder, the exportent and
    // SMTP libraries included. Their forced results lie side by side there, told apart by symbol
    // name.
    return lib == LayerLib::Ha || lib == LayerLib::HaWithoutInit ? kHaDir : kFlashCacheDir;
}

std::vector<std::string> layerLines(const std::string &file)
{
    // A missing file reads as no lines, so a trace can be asked for before the first call.
    std::vector<std::string> lines;
    if (::access(file.c_str(), F_OK) != 0)
        return lines;
    std::istringstream in(readFile(file));
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

std::vector<std::string> layerFields(const std::string &line)
{
    // Keeps empty fields, also the last one: "a||b|" gives "a", "", "b", "". An empty line gives
    // one empty field.
    std::vector<std::string> fields;
    std::size_t at = 0;
    while (true) {
        const std::size_t bar = line.find('|', at);
        fields.push_back(line.substr(at, bar == std::string::npos ? bar : bar - at));
        if (bar == std::string::npos)
            return fields;
        at = bar + 1;
    }
}

} // namespace

void installLayerLib(LayerLib lib)
{
    struct Build {
        const char *file;
        const char *target;
    };
    // Variants of one library share a target path, so the variant installed last is the one found
    // there. The switch has no default, which lets the compiler warn about an enumerator without a
    // case.
    Build build{};
    switch (lib) {
    case LayerLib::FlashCache:
        build = {"libzelk_standin_flashcache.so", "/lib/libzelkflashcache.so"};
        break;
    case LayerLib::FlashCacheWithoutRamNeed:
        build = {"libzelk_standin_flashcache_no_ram_need.so", "/lib/libzelkflashcache.so"};
        break;
    case LayerLib::Ha:
        build = {"libzelk_standin_ha.so", "/usr/zelk/zelkha/lib/libzelkha.so"};
        break;
    case LayerLib::HaWithoutInit:
        build = {"libzelk_standin_ha_no_init.so", "/usr/zelk/zelkha/lib/libzelkha.so"};
        break;
    case LayerLib::Exportent:
        build = {"libzelk_standin_exportent.so", "/lib/libexportent.so"};
        break;
    case LayerLib::ExportentWithoutGet:
        build = {"libzelk_standin_exportent_no_get.so", "/lib/libexportent.so"};
        break;
    case LayerLib::Smtp:
        build = {"libzelk_standin_smtp.so", "/lib/libzelksmtp.so"};
        break;
    case LayerLib::SmtpWithoutSend:
        build = {"libzelk_standin_smtp_no_send.so", "/lib/libzelksmtp.so"};
        break;
    case LayerLib::SmtpWithoutFree:
        build = {"libzelk_standin_smtp_no_free.so", "/lib/libzelksmtp.so"};
        break;
    case LayerLib::SmtpWithoutBase64:
        build = {"libzelk_standin_smtp_no_base64.so", "/lib/libzelksmtp.so"};
        break;
    }
    // The setters below do not make this folder themselves, so install the library before setting
    // its state.
    makeDir(layerDir(lib));
    writeFile(build.target, readFile(std::string(YLIB_LAYER_STANDIN_DIR) + "/" + build.file), 0755);
}

std::vector<std::string> flashCacheTrace()
{
    return layerLines(kFlashCacheDir + "/trace");
}

std::vector<std::string> haTrace()
{
    return layerLines(kHaDir + "/trace");
}

// Forcing HAEnvPathInit to -1 writes "-1" into "HAEnvPathInit.result" in the high-availability
// folder. The file is found by folder and symbol, so it applies to both variants of a library and
// outlasts a new install.
void forceLayerResult(LayerLib lib, const std::string &symbol, int result)
{
    writeFile(layerDir(lib) + "/" + symbol + ".result", std::to_string(result) + "\n");
}

// Clearing a result that was never forced does nothing, as the failed unlink is ignored.
void clearLayerResult(LayerLib lib, const std::string &symbol)
{
    ::unlink((layerDir(lib) + "/" + symbol + ".result").c_str());
}

void setFlashCacheConfigs(const std::vector<FlashCacheConfig> &configs)
{
    // An empty list still writes the file, which then reads back as no configurations.
    std::string text;
    for (const FlashCacheConfig &c : configs)
        text += c.ssdSpaceUUID + "|" + c.ssdDevice + "|" + c.raidUUID + "|" + c.cachedDevice + "|" +
                c.reference + "\n";
    writeFile(kFlashCacheDir + "/configs", text);
}

std::vector<FlashCacheConfig> flashCacheConfigs()
{
    std::vector<FlashCacheConfig> configs;
    for (const std::string &line : layerLines(kFlashCacheDir + "/configs")) {
        std::vector<std::string> f = layerFields(line);
        // Pads a line with too few fields and cuts one with too many, so the indexes below stay in
        // range.
        f.resize(5);
        configs.push_back({f[0], f[1], f[2], f[3], f[4]});
    }
    return configs;
}

void setFlashCaches(const std::vector<FlashCacheDevice> &caches)
{
    std::string text;
    for (const FlashCacheDevice &c : caches)
        text += c.device + "|" + c.ssdDevice + "|" + c.cachedDevice + "|" +
                std::to_string(c.sizeKiB) + "\n";
    writeFile(kFlashCacheDir + "/caches", text);
}

std::vector<FlashCacheDevice> flashCaches()
{
    std::vector<FlashCacheDevice> caches;
    for (const std::string &line : layerLines(kFlashCacheDir + "/caches")) {
        std::vector<std::string> f = layerFields(line);
        f.resize(4);
        // std::stoull throws on empty text, so a missing size becomes 0; other text that does not
        // begin with a number still throws.
        caches.push_back({f[0], f[1], f[2], f[3].empty() ? 0 : std::stoull(f[3])});
    }
    return caches;
}

void setFlashCacheRamRatio(std::uint64_t ratio)
{
    writeFile(kFlashCacheDir + "/ram_ratio", std::to_string(ratio) + "\n");
}

std::vector<std::string> haSpaces()
{
    // The lines come back unsplit, so a test compares whole records.
    return layerLines(kHaDir + "/spaces");
}

} // namespace ylib_testing
