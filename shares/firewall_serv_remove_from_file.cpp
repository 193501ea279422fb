/*
 * Removes a service from the port lists of one firewall configuration file. It collects the
 * section names once, reads the sections one after another into a hash, and passes the "ports"
 * value of the RULE sections to FirewallIServListRemove. By the flags that come back, a section is
 * left alone, rewritten or removed. Changes are made section by section, so a failure part way
 * does not undo the earlier ones.
 */
#include <cstdlib>
#include <cstring>
#include <memory>

#include "core/internal/log.h"
#include "core/internal/owned_containers.h"
#include "ylib_file.h"
#include "ylib_hash.h"
#include "ylib_list.h"
#include "zelk_firewall.h"

namespace {

// The trimmed list comes from strdup, so it has to go back through free and not delete.
struct FreeText {
    void operator()(char *p) const { free(p); }
};

}  // namespace

int FirewallIServRemoveFromFile(const char *szService, const char *szPath)
{
    if (szService == nullptr || szPath == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    ylib::SzListPtr sections(YLIBCSzListAlloc(1024));
    if (!sections) {
        YLOG_ERR("Failed to YLIBCSzListAlloc[0x%04X %s:%d]", YLIBCErrorGetCode(),
                 YLIBCErrorGetFile(), YLIBCErrorGetLine());
        YLIB_SET_ERR(YLIB_ERR_NO_MEMORY);
        return -1;
    }
    const int n = ylib::WithBlockAddress(
        sections, [&](YLIBSZLIST **pp) { return YLIBCFileEnumSection(szPath, pp); });
    if (n < 0) {
        YLOG_ERR("Failed to YLIBCFileEnumSection[0x%04X %s:%d]", YLIBCErrorGetCode(),
                 YLIBCErrorGetFile(), YLIBCErrorGetLine());
        return -1;
    }
    // A file without sections counts as a failure, unlike one in which no rule names the service,
    // which gives 0.
    if (n == 0) {
        YLOG_ERR("No sections in firewall configure file![0x%04X %s:%d]", YLIBCErrorGetCode(),
                 YLIBCErrorGetFile(), YLIBCErrorGetLine());
        return -1;
    }
    // The loop runs over the names collected beforehand, so removing a section from the file does
    // not shift the index.
    for (int i = 0; i < sections->nItem; ++i) {
        const char *name = YLIBCSzListGet(sections.get(), i);
        if (name == nullptr || *name == '\0') {
            YLOG_ERR("section name is NULL[0x%04X %s:%d]", YLIBCErrorGetCode(),
                     YLIBCErrorGetFile(), YLIBCErrorGetLine());
            continue;
        }
        ylib::SzHashPtr keys(YLIBCSzHashAlloc(1024));
        if (!keys) {
            YLOG_ERR("failed to YLIBCSzHashAlloc[0x%04X %s:%d]", YLIBCErrorGetCode(),
                     YLIBCErrorGetFile(), YLIBCErrorGetLine());
            YLIB_SET_ERR(YLIB_ERR_NO_MEMORY);
            return -1;
        }
        const int fields = ylib::WithBlockAddress(
            keys, [&](YLIBSZHASH **pp) { return YLIBCFileGetSection(szPath, name, pp); });
        if (fields <= 0) {
            YLOG_ERR("failed to YLIBCFileGetSection, path: %s, section name: %s, nFields: "
                     "%d[0x%04X %s:%d]",
                     szPath, name, fields, YLIBCErrorGetCode(), YLIBCErrorGetFile(),
                     YLIBCErrorGetLine());
            continue;
        }
        // Only the first four characters count, so "RULE1" and "RULES" both pass.
        if (strncmp(name, "RULE", 4) != 0)
            continue;
        const char *ports = YLIBCSzHashGetValue(keys.get(), "ports");
        if (ports == nullptr)
            continue;
        // Both must start at 0, because FirewallIServListRemove sets them to 1 but never back.
        int empty = 0;
        int found = 0;
        std::unique_ptr<char, FreeText> kept(
            FirewallIServListRemove(szService, ports, &empty, &found));
        // NULL also covers a list with another prefix; the section is skipped and the run goes on.
        if (!kept || !found)
            continue;
        const int rc = empty ? YLIBCFileRemoveSection(szPath, name)
                             : YLIBCFileSetSectionValue(szPath, name, "ports", kept.get(),
                                                        "%s=%s\n");
        if (rc < 0)
            return -1;
    }
    return 0;
}
