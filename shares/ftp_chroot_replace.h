// Renaming users in the FTP chroot list for the account changes: the old
// names go and the new ones come in one replacement of the list, so a
// change killed half way never leaves a user that was listed listed under
// neither name.
#pragma once

#include "ylib_list.h"

namespace zelk::share {

// As ZELKFTPDeleteChrootUser of removed followed by ZELKFTPAddChrootUser of
// added, in one rewrite of the list: the names of removed go (any case),
// then each name of added that is not listed yet (any case) is appended.
// removed may be NULL (nothing goes); added loses the names found listed.
// 0; -1 as those two set it.
int ReplaceChrootUsers(const YLIBSZLIST *removed, PYLIBSZLIST added);

}  // namespace zelk::share
