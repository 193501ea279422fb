// The public edge of the configuration readers and writers: opening a file
// to read, creating a missing target, and turning a rewrite's result into
// the public return value and error state. The error state names the
// operation's own source file and line (the caller's place), not this one.
#pragma once

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string_view>

#include "core/internal/conf_rewrite.h"
#include "core/internal/fd.h"
#include "core/internal/shared_folder.h"
#include "ylib_error.h"

namespace ylib::conf {

// The caller's place. The builtins (rather than std::source_location) also
// work with the clang that builds the fuzz target; as default arguments
// they name the place of the outermost call.
struct SourcePlace {
    const char *file;
    unsigned line;
    static constexpr SourcePlace current(const char *file = __builtin_FILE(),
                                         unsigned line = __builtin_LINE())
    {
        return {file, line};
    }
};

inline void SetError(int code, const SourcePlace &where)
{
    const char *slash = std::strrchr(where.file, '/');
    YLIBCErrorSet(code, slash != nullptr ? slash + 1 : where.file, static_cast<int>(where.line));
}

// -1 with the code in the error state.
inline int Fail(int code, const SourcePlace where = SourcePlace::current())
{
    SetError(code, where);
    return -1;
}

// A reader's file, or false with 0x0900. In a folder others can write only
// a file of ours is read: a link is not followed, a FIFO never holds the
// reader up, and another user's file counts as missing.
inline bool OpenForReading(const char *path, UniqueFile &fp,
                           const SourcePlace where = SourcePlace::current())
{
    if (InSharedFolder(path)) {
        UniqueFd fd = shared::OpenOwn(path, O_RDONLY);
        fp.Reset(fd.Valid() ? fdopen(fd.Get(), "r") : nullptr);
        if (fp)
            fd.Release();
    } else {
        fp.Reset(std::fopen(path, "re"));
    }
    if (!fp)
        SetError(YLIB_ERR_OPEN, where);
    return static_cast<bool>(fp);
}

// The writers that make a missing target themselves, when OpenSource gave
// openRc: a target that is missing (and only then) is created holding
// content. 1, or -1 with the error state set.
inline int CreateMissing(const char *path, const Source &src, int openRc, std::string_view content,
                         const SourcePlace where = SourcePlace::current())
{
    const int rc = src.openErrno == ENOENT ? CreateNewFile(path, content) : openRc;
    if (rc != 0) {
        SetError(rc, where);
        return -1;
    }
    return 1;
}

// A rewrite's result as the writer returns it: done gives `done`,
// kNothingChanged 0 with 0x2000, an error -1 with its code.
inline int Outcome(int rc, int done, const SourcePlace where = SourcePlace::current())
{
    if (rc == 0)
        return done;
    if (rc == kNothingChanged) {
        SetError(YLIB_ERR_NOT_FOUND, where);
        return 0;
    }
    if (rc != kCodeAlreadySet)
        SetError(rc, where);
    return -1;
}

// The removers: every line for which drop(line) holds leaves the file.
// The number removed; 0 with 0x2000 when none matched (the file is then left
// alone); -1 (a target that cannot be opened sets no code).
template <typename Drop>
int RemoveLines(const char *file, Drop &&drop,
                const SourcePlace where = SourcePlace::current())
{
    Source src;
    int rc = OpenSource(file, "r", src);
    if (rc != 0) {
        if (src.openErrno == 0)
            SetError(rc, where);
        return -1;
    }
    long removed = 0;
    rc = Rewrite(file, src.st, [&](FILE *out) {
        int code = 0;
        removed = CopyDropping(src, out, drop, YLIB_ERR_WRITE, &code);
        if (removed < 0)
            return code;
        return removed == 0 ? kNothingChanged : 0;
    });
    return Outcome(rc, static_cast<int>(removed), where);
}

}  // namespace ylib::conf
