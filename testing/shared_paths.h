// Every path this system reads or writes in a folder that others can write,
// with the module that uses it. Each goes through the trust rule of
// core/internal/shared_folder.h; code that adds a path in /tmp (or another
// such folder) adds it here too, and the planting tests walk this list, so
// a path left out of either shows up as a failing test.
#pragma once

#include <string_view>

namespace ylib::shared {

enum class PathKind {
    File,    // one file
    Folder,  // a folder the system makes
    Family,  // files whose names begin with this (one per device, per pid)
};

struct SharedPath {
    std::string_view path;
    PathKind kind;
    std::string_view module;  // "core", "updater", "accounts", "storage", "shares", "services"
};

inline constexpr SharedPath kSharedPaths[] = {
    // core
    {"/tmp/lock", PathKind::Folder, "core"},
    {"/tmp/lock/lock_", PathKind::Family, "core"},
    // updater
    {"/tmp/update.progress", PathKind::File, "updater"},
    {"/tmp/update.message", PathKind::File, "updater"},
    {"/tmp/imgbuff.", PathKind::Family, "updater"},
    // accounts
    {"/tmp/.db.user", PathKind::Family, "accounts"},
    {"/tmp/.db.user.tmp.", PathKind::Family, "accounts"},
    {"/tmp/.db.group", PathKind::Family, "accounts"},
    {"/tmp/.db.group.tmp.", PathKind::Family, "accounts"},
    {"/tmp/current.admins", PathKind::File, "accounts"},
    {"/tmp/domain_user.pid", PathKind::File, "accounts"},
    {"/tmp/domain_group.pid", PathKind::File, "accounts"},
    {"/tmp/webfm", PathKind::Folder, "accounts"},
    // shares
    {"/tmp/.db.zelkshare.2668", PathKind::File, "shares"},
    {"/tmp/.db.zelkshare.tmp.", PathKind::Family, "shares"},
    {"/tmp/do_recover.chk", PathKind::File, "shares"},
    {"/tmp/do_recover_status.chk", PathKind::File, "shares"},
    // The file-index daemon's socket: only a listener of root's is told.
    {"/tmp/fileindexd.sck", PathKind::File, "shares"},
    // The key file prepared for download: served only when it is the one
    // the key save made.
    {"/tmp/.exportkey.", PathKind::Family, "shares"},
    // A share's index files lie in its side folder, in a volume's "@eaDir"
    // that everyone may write (no sticky bit): reached by descriptor.
    {"/volume<N>/@eaDir/<share>", PathKind::Folder, "shares"},
    {"/volume<N>/@eaDir/<share>/ZELK@file_index_queue", PathKind::File, "shares"},
    {"/volume<N>/@eaDir/<share>/ZELK@file_index_queue.tmp", PathKind::File, "shares"},
    {"/volume<N>/@eaDir/<share>/ZELK@.fileindexdb", PathKind::File, "shares"},
    // storage
    {"/tmp/space", PathKind::Folder, "storage"},
    {"/tmp/space/lock", PathKind::Folder, "storage"},
    {"/tmp/space/lock/action_", PathKind::Family, "storage"},
    {"/tmp/space/space_building_", PathKind::Family, "storage"},
    {"/tmp/space/space_mapping.xml", PathKind::File, "storage"},
    {"/tmp/space/space_meta.status", PathKind::File, "storage"},
    {"/tmp/usbtab", PathKind::File, "storage"},
    {"/tmp/satatab", PathKind::File, "storage"},
    {"/tmp/usbguidtab", PathKind::File, "storage"},
    {"/tmp/esataguidtab", PathKind::File, "storage"},
    {"/tmp/cardreader", PathKind::File, "storage"},
    {"/tmp/usbdiskapplying", PathKind::File, "storage"},
    {"/tmp/vspace_layer.status", PathKind::File, "storage"},
    {"/tmp/vspace_layer.lock", PathKind::File, "storage"},
    {"/tmp/snap-origin-module-init", PathKind::File, "storage"},
    {"/tmp/.ha.running", PathKind::File, "storage"},
    {"/tmp/.ha.not.running", PathKind::File, "storage"},
    {"/tmp/mkfs.progress.", PathKind::Family, "storage"},
    {"/tmp/resize2fs.progress.", PathKind::Family, "storage"},
    {"/tmp/zelkdd.", PathKind::Family, "storage"},
    // updater: the migration steps
    {"/tmp/login_fail.list", PathKind::File, "updater"},
    {"/tmp/login_fail.list.updater", PathKind::File, "updater"},
    {"/tmp/zelk_apachesys.", PathKind::Family, "updater"},
    // services
    {"/tmp/tempmail.", PathKind::Family, "services"},
    {"/tmp/tempSMS.", PathKind::Family, "services"},
    {"/tmp/LastSmsTime.Surveillance", PathKind::File, "services"},
    {"/tmp/LastSmsTime.Management", PathKind::File, "services"},
    {"/tmp/pushservice_header.", PathKind::Family, "services"},
    // The backup programs' folder (root's, closed to others for writing)
    // and the share working list in it.
    {"/tmp/backup", PathKind::Folder, "services"},
    {"/tmp/backup/share_working.list", PathKind::File, "services"},
    {"/tmp/backup/<pid>", PathKind::Folder, "services"},
    {"/tmp/backup/<name>.lock", PathKind::File, "services"},
};

}  // namespace ylib::shared
