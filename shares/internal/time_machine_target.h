// The share the Time Machine settings name, read once for a batch of share
// changes or deletions that each may have to follow it there.
#pragma once

#include <string>

#include "ylib_unicode.h"
#include "zelk_afputil.h"

namespace zelk::share {

struct TimeMachineTarget {
    static constexpr int kUnread = -2;
    int set = kUnread;  // else as ZELKAFPTimeMachineGet: 1 named, 0 none, -1 unreadable
    std::string share;

    // Whether the settings may name the share (any case): they name it, or
    // they could not be read. Reads them the first time.
    bool MayName(const char *szName)
    {
        if (set == kUnread) {
            char current[ZELK_AFP_TM_SHARE_MAX + 1] = {};
            set = ZELKAFPTimeMachineGet(current, sizeof current);
            share = set == 1 ? current : "";
        }
        return set < 0 || (set == 1 && YLIBCUnicodeUTF8StrCaseCmp(szName, share.c_str()) == 0);
    }
    // The settings were changed: the next ask reads them again.
    void Forget() { set = kUnread; }
};

}  // namespace zelk::share
