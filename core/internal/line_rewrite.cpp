/*
 * Passes each line of a file through a callback into a new file, which is committed only once the
 * old one was read to its end without error. Each early return names the step that stopped it and
 * takes errno at that moment.
 */
#include "core/internal/line_rewrite.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>

#include "core/internal/atomic_file.h"
#include "core/internal/fd.h"

namespace ylib {

namespace {

LineRewrite Stopped(LineRewrite::Stop stop, int code = 0)
{
    return LineRewrite{stop, code, errno};
}

}  // namespace

LineRewrite RewriteLines(const char *path,
                         const std::function<std::string_view(std::string_view line)> &edit)
{
    UniqueFile in(std::fopen(path, "r"));
    // Owner and mode come from the open stream, so they belong to the file being read even if path
    // is replaced meanwhile.
    struct stat st {};
    if (!in || fstat(fileno(in.Get()), &st) != 0)
        return Stopped(LineRewrite::Stop::kOpen);
    AtomicFile out;
    if (out.Create(path) != 0)
        return Stopped(LineRewrite::Stop::kTemp);
    char *line = nullptr;
    size_t cap = 0;
    ssize_t len;
    errno = 0;
    while ((len = getline(&line, &cap, in.Get())) >= 0) {
        if (!WriteAll(out.Stream(), edit(std::string_view(line, static_cast<size_t>(len))))) {
            // Built before the free, which could change errno.
            const LineRewrite stopped = Stopped(LineRewrite::Stop::kWrite);
            std::free(line);
            return stopped;
        }
    }
    // getline gives -1 at the end of the file and on an error alike; errno is saved here, and
    // ferror then tells which it was.
    const LineRewrite readEnd = Stopped(LineRewrite::Stop::kRead);
    std::free(line);
    if (std::ferror(in.Get()))
        return readEnd;
    const int rc = out.Commit(st.st_uid, st.st_gid, st.st_mode & 07777);
    if (rc != 0)
        return Stopped(LineRewrite::Stop::kCommit, rc);
    return LineRewrite{};
}

}  // namespace ylib
