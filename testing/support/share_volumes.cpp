/*
 * Sets up volumes for shares by writing a space map entry, an md array, a writebio file and a
 * mounted Volume for each spec. Volume N is always on md N+1, and the map, the /sys paths and
 * writeBio all depend on that rule. Both constructors go through add, which needs the /sys fixture
 * in place first.
 */
#include "testing/support/share_volumes.h"

#include <sys/mount.h>

#include "testing/support/md_arrays.h"
#include "zelk_space.h"

namespace ylib_testing::shares {

namespace {

const char *LevelText(int level)
{
    switch (level) {
    case 0: return "raid0";
    case 5: return "raid5";
    case 6: return "raid6";
    // Levels other than 0, 5 and 6 read as raid1, among them VolumeSpec's default of 1.
    default: return "raid1";
    }
}

std::string SpaceOf(int md, int volume, int level)
{
    const std::string dev = "/dev/md" + std::to_string(md);
    const std::string ref = "/volume" + std::to_string(volume);
    // The md number begins the uuid, so arrays differ: md2 gets 21111111 as its first group.
    return "\t<space path=\"" + dev + "\" reference=\"" + ref + "\" >\n"
           "\t\t<device>\n"
           "\t\t\t<raid path=\"" + dev + "\" uuid=\"" + std::to_string(md) +
           "1111111:22222222:33333333:44444444\" level=\"" + LevelText(level) +
           "\" version=\"1.2\">\n"
           "\t\t\t</raid>\n"
           "\t\t</device>\n"
           "\t\t<reference>\n"
           "\t\t\t<volume path=\"" + ref + "\" dev_path=\"" + dev + "\">\n"
           "\t\t\t</volume>\n"
           "\t\t</reference>\n"
           "\t</space>\n";
}

}  // namespace

ShareVolumes::ShareVolumes(const std::vector<VolumeSpec> &specs)
    : ownSys_(std::make_unique<SysTree>())
{
    add(specs);
}

// The unnamed parameter only shows that a /sys fixture exists. ownSys_ stays null, so the caller's
// tree is not destroyed with the volumes.
ShareVolumes::ShareVolumes(SysTree &, const std::vector<VolumeSpec> &specs) { add(specs); }

void ShareVolumes::add(const std::vector<VolumeSpec> &specs)
{
    std::string map = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<spaces>\n";
    for (const VolumeSpec &v : specs) {
        const int md = v.number + 1;
        map += SpaceOf(md, v.number, v.raidLevel);
        standin::addMdArray({.md = md,
                             .level = v.raidLevel,
                             .raidDisks = 3,
                             .activeDisks = 3,
                             .members = {{"sda" + std::to_string(md), "in_sync", "0"},
                                         {"sdb" + std::to_string(md), "in_sync", "1"},
                                         {"sdc" + std::to_string(md), "in_sync", "2"}}});
        makeDir("/sys/block/md" + std::to_string(md) + "/md");
        writeFile("/sys/block/md" + std::to_string(md) + "/md/writebio", "1\n");
        volumes_.push_back(std::make_unique<Volume>("/volume" + std::to_string(v.number), v.bytes,
                                                    "/dev/md" + std::to_string(md)));
    }
    writeFile(ZELK_SPACE_MAP_FILE, map + "</spaces>\n");
}

// Members go in reverse order of declaration, so the volumes are released while an owned /sys tree
// still exists.
ShareVolumes::~ShareVolumes() = default;

std::string ShareVolumes::writeBio(int volume)
{
    return readFile("/sys/block/md" + std::to_string(volume + 1) + "/md/writebio");
}

void ShareVolumes::makeReadOnly(int volume)
{
    const std::string path = "/volume" + std::to_string(volume);
    // A remount changes the flags of the existing mount in place, so the files already on the
    // volume stay readable.
    if (mount(nullptr, path.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0)
        throw FixtureError("remount " + path + " read-only");
}

}  // namespace ylib_testing::shares
