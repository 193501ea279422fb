// The line walk of the status file (a template, so it lives in a header).
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace ylib::vspace {

template <typename Fn>
bool ForEachStatusLine(const char *file, Fn &&fn)
{
    UniqueFd fd = OpenStatusFile(file);
    FILE *fp = fd.Valid() ? fdopen(fd.Get(), "r") : nullptr;
    if (fp == nullptr) {
        return false;
    }
    fd.Release();
    char *line = nullptr;
    size_t cap = 0;
    ssize_t len;
    while ((len = getline(&line, &cap, fp)) >= 0) {
        std::string_view text(line, static_cast<size_t>(len));
        if (!text.empty() && text.back() == '\n') {
            text.remove_suffix(1);
        }
        if (!fn(text)) {
            break;
        }
    }
    std::free(line);
    std::fclose(fp);
    return true;
}

}  // namespace ylib::vspace

#include <sys/file.h>

#include "core/internal/log.h"

namespace ylib::vspace {

enum class WalkEnd { Done, NotOpened, LockFailed, NoMemory, BadEntry };

// The line-by-line searches: under the exclusive lock, each line's entry is
// parsed into one hash emptied for every line and handed to visit(hash),
// which answers false to end the walk. A broken entry is logged and ends the
// walk with BadEntry when stopOnBadEntry, else the line is passed over.
template <typename Visit>
WalkEnd WalkStatusEntries(bool stopOnBadEntry, Visit &&visit)
{
    StatusLock lock;
    if (!lock.Take(LOCK_EX)) {
        return WalkEnd::LockFailed;
    }
    PYLIBSZHASH hash = NewEntryHash();
    if (hash == nullptr) {
        return WalkEnd::NoMemory;
    }
    WalkEnd end = WalkEnd::Done;
    bool opened = ForEachStatusLine(VSPACE_LAYER_STATUS_FILE, [&](std::string_view line) {
        std::optional<std::string_view> entry = LineEntry(line);
        if (!entry) {
            return true;
        }
        YLIBCSzHashClear(hash);
        if (!ParseEntry(*entry, &hash, nullptr)) {
            YLOG_ERR("failed to parse config entry: [%.*s] [0x%04X %s:%d]",
                     static_cast<int>(entry->size()), entry->data(), YLIBCErrorGetCode(),
                     YLIBCErrorGetFile(), YLIBCErrorGetLine());
            if (stopOnBadEntry) {
                end = WalkEnd::BadEntry;
                return false;
            }
            return true;
        }
        return visit(static_cast<const YLIBSZHASH *>(hash));
    });
    YLIBCSzHashFree(hash);
    return opened ? end : WalkEnd::NotOpened;
}

}  // namespace ylib::vspace
