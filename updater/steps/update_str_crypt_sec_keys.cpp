/*
 * Runs StrCryptUpdateFileSecKey over stored passwords in three configuration files: one fixed
 * section in each of the first two, and the enumerated sections of mount.conf. A failure turns the
 * result to -1, but the remaining keys are still tried.
 */
#include "updt_steps.h"
#include "ylib_file.h"
#include "ylib_list.h"

namespace {
struct MountSections {
    PYLIBSZLIST p = YLIBCSzListAlloc(1024);
    ~MountSections() { YLIBCSzListFree(p); }
};
}  // namespace

extern "C" int UpdateStrCryptSecKeys(void)
{
    int result = 0;
    if (StrCryptUpdateFileSecKey("/usr/zelk/etc/private/ldapbrowser.conf", "root", "bindpw") < 0)
        result = -1;
    if (StrCryptUpdateFileSecKey("/usr/zelk/etc/printer.conf", "Google Cloud Print",
                                 "google pass") < 0)
        result = -1;
    constexpr const char *kMount = "/usr/zelk/etc/mount.conf";
    MountSections sections;
    if (sections.p != nullptr && YLIBCFileEnumSection(kMount, &sections.p) > 0) {
        for (int i = 0; i < sections.p->nItem; ++i)
            if (StrCryptUpdateFileSecKey(kMount, YLIBCSzListGet(sections.p, i), "password") < 0)
                result = -1;
    }
    return result;
}
