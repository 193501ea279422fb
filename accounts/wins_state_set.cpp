/*
 * Replaces the state file with one "step=text" line; a step that is empty or holds '=' is refused,
 * so the first '=' in the line is where the step ends.
 */
#include <string>

#include "accounts/internal/join_steps.h"
#include "core/internal/log.h"
#include "zelk_wins.h"

extern "C" int WINIStateSet(const char *szStep, const char *szText)
{
    if (szStep == nullptr || szText == nullptr || *szStep == '\0' ||
        !zelk::wins::JoinTextClean(szStep) || !zelk::wins::JoinTextClean(szText) ||
        std::string_view(szStep).find('=') != std::string_view::npos) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    // The file holds only the latest line: the user interface shows it.
    return zelk::wins::JoinWriteFile(ZELK_WIN_STATE_FILE,
                                     std::string(szStep) + "=" + szText + "\n", 0644);
}
