/*
 * Fits a space's snapshot-origin target to the present size of its device by running three dmsetup
 * commands in turn. A space without a recorded layer has nothing to resize and returns 0, as does
 * a missing argument.
 */
#include <string>
#include <vector>

#include "core/internal/log.h"
#include "storage/internal/snapshot_origin.h"
#include "storage/internal/tool_run.h"
#include "zelk_vspace.h"

extern "C" int ZELKSpaceSnapshotOriginResize(SPACE_INFO *pSpace, const char *szDevice)
{
    if (pSpace == nullptr || szDevice == nullptr || pSpace->szSnapshotLayerPath[0] == '\0')
        return 0;
    std::optional<std::string> name = ylib::snaporigin::TargetName(pSpace->szReference);
    if (!name) {
        YLOG_ERR("Can't parse Volume %s\n", pSpace->szReference);
        return -1;
    }
    // The path becomes part of the table text, so it is checked before the table is built.
    if (!ylib::tool::IsDevicePath(szDevice)) {
        YLOG_ERR("Bad device path [%s]", szDevice);
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    const std::string table =
        ylib::snaporigin::Table(ylib::snaporigin::Sectors(szDevice), szDevice);
    // One dmsetup call; input points at the local table for the reload and is null for the others.
    struct Step {
        std::vector<std::string> args;
        const std::string *input;
    };
    // In this order: a suspend without the new table, or a resume without
    // the suspend, would leave the target in a state nobody asked for.
    const Step steps[] = {{{"reload", *name}, &table},
                          {{"suspend", *name}, nullptr},
                          {{"resume", *name}, nullptr}};
    // The reload only loads the inactive table, and the resume switches to it. Stopping at the
    // first failure therefore keeps the old table in use when the reload fails.
    for (const Step &step : steps) {
        if (!ylib::snaporigin::Dmsetup(step.args, step.input)) {
            YLOG_ERR("Update size of snapshot-origin of %s fail\n", szDevice);
            YLOG_ERR(" in executing: %s\n",
                     ylib::snaporigin::CommandText(step.args, step.input).c_str());
            return -1;
        }
    }
    return 0;
}
