// The plug-in steps of a share deletion batch ("share"/"share_delete"):
// the scripts see the batch as numbered per-item variables, as those of
// the user batch do.
#pragma once

#include <string>
#include <vector>

#include "ylib_plugin.h"
#include "zelk_share.h"

namespace zelk::share::del {

// The core plug-in data first, then what the scripts are told. The arrays
// belong to the caller and must outlive the context.
struct SHARE_DELETE_PLUGIN_DATA {
    PLUGIN_COMMON_DATA pluginData;
    const int *results;              // per-item error codes
    int result;                      // the batch result
    int count;                       // number of items
    const ZELKSHARE *const *shares;  // per item; nullptr: the item has no record
    int cleanData;
};

// Fills the context and finds the event's scripts. 0; -1 (0x0D00, or the
// plug-in layer's failure, logged).
int ShareDeletePluginInit(SHARE_DELETE_PLUGIN_DATA *pCtx, const int *results,
                          const ZELKSHARE *const *shares, int count, int cleanData);
// "NITEMS", "CLEAN_DATA", then for each item i (from 1) with a record
// "SHARE_NAME_i", "SHARE_PATH_i", "SHARE_STATUS_i", "SHARE_OP_RESULT_i"
// ("0x%04X"), then "RESULT". 0; -1.
int ShareDeletePluginArgsSet(SHARE_DELETE_PLUGIN_DATA *pCtx);
// The arguments set afresh, then the scripts run with the action. 0; -1.
int ShareDeletePluginAction(int action, SHARE_DELETE_PLUGIN_DATA *pCtx);
// Releases the scripts and arguments (a failure is logged). 0; -1 for NULL.
int ShareDeletePluginExit(SHARE_DELETE_PLUGIN_DATA *pCtx);

// The folders that an earlier deletion of the share at sharePath moved
// aside into "@tmp" of its volume ("<volume>/@tmp/<parents>/<name>.<seconds>")
// and never removed: a deletion killed between the move and the removal of
// the record leaves the share's path free and its data there. Reached by
// descriptor, only through folders of ours that others cannot write, and
// only folders of ours are named; empty when there are none.
std::vector<std::string> MovedAside(const std::string &sharePath);

}  // namespace zelk::share::del
