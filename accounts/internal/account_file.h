// The account files are rewritten through the core's fixed-name temporary
// files; these are the names the account writers use for them.
#pragma once

#include "core/internal/rewrite_temp_file.h"

namespace zelk::user {

using AccountTempFile = ylib::RewriteTempFile;
using ylib::FileKind;

inline int OpenAccountFiles(std::span<AccountTempFile *const> files)
{
    return ylib::OpenRewriteTempFiles(files);
}

inline int FinishAccountFiles(std::span<AccountTempFile *const> files)
{
    return ylib::FinishRewriteTempFiles(files);
}

}  // namespace zelk::user
