// The feature switches of "/etc.defaults/zelkinfo.conf" behind the kinds of
// share names, read once per process and kept.
#pragma once

namespace zelk::share_support {

enum class Key { Web, MediaService, Itunes, Photo, NetBackup, Surveillance };

// true when the key's value is "yes".
bool Yes(Key key);

} // namespace zelk::share_support
