// The plug-in steps of a share deletion batch ("share"/"share_delete"):
// the scripts see the batch as numbered per-item variables, as those of
// the user batch do.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "ylib_plugin.h"
#include "zelk_share.h"

namespace zelk::share::del {

// What the scripts are told. The arrays belong to the caller and must
// outlive the run.
struct SHARE_DELETE_PLUGIN_DATA {
    const int *results;              // per-item error codes
    int result;                      // the batch result
    int count;                       // number of items
    const ZELKSHARE *const *shares;  // per item; nullptr: the item has no record
    int cleanData;
};

// "NITEMS", "CLEAN_DATA", then for each item i (from 1) with a record
// "SHARE_NAME_i", "SHARE_PATH_i", "SHARE_STATUS_i", "SHARE_OP_RESULT_i"
// ("0x%04X"), then "RESULT", into the run's arguments. 0; -1.
int ShareDeletePluginArgsSet(PLUGIN_COMMON_DATA *pPlugin, const SHARE_DELETE_PLUGIN_DATA &batch);

// The folders that an earlier deletion of the share at sharePath moved
// aside into "@tmp" of its volume ("<volume>/@tmp/<parents>/<name>.<seconds>")
// and never removed: a deletion killed between the move and the removal of
// the record leaves the share's path free and its data there. With a
// stamped suffix, the folders moved aside from "<path><suffix><seconds>"
// ("<name><suffix><seconds>.<seconds>": an encryption's renamed plain
// folder). Reached by descriptor, only through folders of ours that others
// cannot write, and only folders of ours are named; empty when there are
// none.
std::vector<std::string> MovedAside(const std::string &sharePath,
                                    std::string_view stampedSuffix = {});

// Finishes a deletion batch that was killed part-way, as recorded: the
// shares it had not yet deleted are deleted (without the plug-ins), and
// for those gone from the configuration the copy destinations are reset
// and the data left in "@tmp" removed. Nothing when there is no record.
void FinishPendingDeletion();

}  // namespace zelk::share::del
