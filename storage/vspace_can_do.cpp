/*
 * Judges whether an action may be applied to a space, from the layers it carries and the type
 * asked about. The return value and *pAnswer are separate results, and which one carries the
 * verdict depends on the action. Checks that end the call before the switch leave *pAnswer
 * unwritten.
 */
#include <string>

#include "core/internal/log.h"
#include "storage/internal/vspace_table.h"

extern "C" int ZELKVirtualSpaceCanDo(SPACE_INFO *pSpace, int action, int typeMask, int *pAnswer)
{
    if (pSpace == nullptr) {
        YLOG_ERR("bad parameters");
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    std::string uuid;
    if (!ylib::vspace::CommonInputGet(*pSpace, &uuid, nullptr)) {
        YLOG_DEBUG("Failed to get space info [0x%04X %s:%d]", YLIBCErrorGetCode(),
                   YLIBCErrorGetFile(), YLIBCErrorGetLine());
        YLIB_SET_ERR(VSPACE_ERR_STEP);
        return 0;
    }
    // Zero and VSPACE_TYPE_ALL pick no single type, so there is no layer of its own to ask.
    if (typeMask != 0 && typeMask != VSPACE_TYPE_ALL &&
        ylib::vspace::LayerCanApply(action, typeMask, uuid, pSpace) != 1)
        return 0;
    int present = 0;
    if (ZELKVirtualSpaceLayerNumGet(pSpace, &present) != 0) {
        YLIB_SET_ERR(VSPACE_ERR_STEP);
        return 0;
    }
    // Without this bound an unknown number would reach the default case and be judged like action
    // 0.
    if (action < 0 || action > VSPACE_ACTION_MAX) {
        YLOG_ERR("bad action (%d) [%s]", action, pSpace->szPath);
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return 0;
    }
    const bool any = present != 0;
    int result = 1;
    bool answer = true;
    switch (action) {
    // These return 1 with or without layers; only *pAnswer tells the two apart.
    case 1: case 3: case 6: case 9:
        answer = any;
        break;
    case 10: {
        // Every present type can be resized: nothing stands in the way.
        answer = any && VSpaceOpCanResize(present) == 0;
        break;
    }
    case 11:
        answer = false;
        break;
    // The return value alone carries the verdict here.
    case 4:
        result = (present & typeMask) != 0 ? 1 : 0;
        break;
    default: // 0, 2, 5, 7, 8
        // Only a space without layers passes. With present 6, typeMask 2 gives the "exists" error
        // and typeMask 1 the "other layers" one.
        if ((present & typeMask) != 0) {
            result = 0;
            YLIB_SET_ERR(YLIB_ERR_EXISTS);
        } else if (any) {
            result = 0;
            YLIB_SET_ERR(VSPACE_ERR_OTHER_LAYERS);
        }
        answer = result == 1;
        break;
    }
    if (pAnswer != nullptr)
        *pAnswer = answer ? 1 : 0;
    return result;
}
