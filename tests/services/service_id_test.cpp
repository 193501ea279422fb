// The service ids of shared-folder names.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>

#include "testing/support/fixtures/services.h"
#include "testing/support/root/fixture.h"
#include "ylib_error.h"
#include "ylib_info.h"
#include "zelk_service.h"

namespace {

using namespace ylib_testing;

// Each row writes its own defaults file and asks for one share name. The result is 0 both for a
// name that is no service and for a service that is switched off.
TEST(ServiceId, ShareNamesOfSupportedServices)
{
    struct Row {
        const char *defaults; // "/etc.defaults/zelkinfo.conf"
        const char *name;
        int id;
    };
    // Any one of several keys can support a service: photo is found with supportphoto "no" as long
    // as supportmediaservice is "YES". Case does not matter in names or values, but a trailing
    // blank does, so "yes " counts as no. Homes needs no key.
    const Row rows[] = {
        {"supportphoto=\"no\"\n", "PHOTO", 0},
        {"supportphoto=\"no\"\nsupportmediaservice=\"YES\"\n", "PHOTO", ZELK_SERVICE_ID_PHOTO},
        {"supportphoto=\"yes\"\n", "photo", ZELK_SERVICE_ID_PHOTO},
        {"", "homes", ZELK_SERVICE_ID_HOMES},
        {"", "HOMES", ZELK_SERVICE_ID_HOMES},
        {"supportweb=\"yes\"\n", "Web", ZELK_SERVICE_ID_WEB},
        {"supportweb=\"yes \"\n", "web", 0},
        {"netbkp=\"yes\"\n", "netbackup", ZELK_SERVICE_ID_NETBACKUP},
        {"supportmediaservice=\"yes\"\n", "video", ZELK_SERVICE_ID_VIDEO},
        {"supportphoto=\"yes\"\n", "video", 0},
        {"support_audio=\"yes\"\n", "music", ZELK_SERVICE_ID_MUSIC},
        {"supportitunes=\"Yes\"\n", "Music", ZELK_SERVICE_ID_MUSIC},
        {"supportmediaservice=\"no\"\n", "music", 0},
        {"supportsurveillance=\"yes\"\n", "surveillance", ZELK_SERVICE_ID_SURVEILLANCE},
        // Services whose data is never a shared folder of their name.
        {"support_download=\"yes\"\n", "download", 0},
        {"supportmysql=\"yes\"\n", "mysql", 0},
        {"", "pgsql", 0},
        {"", "spool", 0},
        {"", "printer", 0},
        {"supportweb=\"yes\"\n", "web2", 0},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(std::string(r.name) + " with " + r.defaults);
        writeFile(YLIB_INFO_DEFAULTS_CONF, r.defaults);
        // Finding no service is an ordinary answer, so the error code must keep the marker set
        // here.
        YLIBCErrorSetCode(kUntouched);
        EXPECT_EQ(ZELKServiceIdGet(r.name), r.id);
        EXPECT_EQ(YLIBCErrorGetCode(), kUntouched);
    }
    // Without a defaults file no key is set: homes is still found and photo is not.
    unlink(YLIB_INFO_DEFAULTS_CONF);
    EXPECT_EQ(ZELKServiceIdGet("homes"), ZELK_SERVICE_ID_HOMES);
    EXPECT_EQ(ZELKServiceIdGet("photo"), 0);
}

TEST(ServiceId, MissingOrEmptyNames)
{
    // The result is the same 0 as for an unknown name; only the error code tells a caller that the
    // argument was bad.
    for (const char *name : {static_cast<const char *>(nullptr), ""}) {
        YLIBCErrorSetCode(0);
        EXPECT_EQ(ZELKServiceIdGet(name), 0);
        EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_BAD_PARAM);
    }
}

} // namespace
