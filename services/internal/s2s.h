// The share-sync helpers: whether the feature is there, a share's storage
// path and encryption flag as the tools take them.
#pragma once

#include <optional>
#include <string>

#include "zelk_share.h"

namespace zelk::services::s2s {

// "support_s2s" is "yes" in the defaults file.
bool Supported();
// The tool is a regular file (a link to one counts); under a
// FirmwareSteady, as the first ask found it.
bool ToolPresent(const char *szTool);
// "1" for an encrypted share (states 2 and 3), else "0".
const char *EncryptedArg(const ZELKSHARE &share);
// An encrypted share's lower folder, else its path; nullopt (logged) when
// the lower folder cannot be had.
std::optional<std::string> StoragePath(const ZELKSHARE &share);
// Runs a tool with its arguments and waits; its exit status, -1 when it
// could not be run.
int RunTool(const char *szTool, const char *a1, const char *a2, const char *a3,
            const char *a4);

}  // namespace zelk::services::s2s
