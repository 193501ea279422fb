// What the media-index and file-index requests share: the feature switches
// read once per process, the package switches read on every test, and the
// absolute form of a caller's path.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zelk::index {

enum class Switch { Photo, MediaService, VideoDeck, PhotoPersonal, FileIndex };

// Reads all five switches now (and the media answer built from them).
void LoadSwitches();
// The kept answer; read first when not read yet in this process.
bool SwitchOn(Switch which);
// Any of the photo, media, video and personal photo switches.
bool MediaSupported();

// A key of a package's settings file that is "yes" ignoring case; read on
// every call (the packages change them while we run).
bool PackageSwitchOn(const char *szFile, const char *szKey);

// An absolute path ("/..." unchanged; otherwise the current folder, "/"
// and the path without a leading "./"); nullopt when the current folder is
// not known.
std::optional<std::string> AbsoluteOf(std::string_view path);

} // namespace zelk::index
