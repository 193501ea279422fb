// The temporary file a text file that the system rewrites from a database
// (the account files, the group files, smb.conf) is written into before it
// replaces the file: a fixed name beside the target, made afresh (a leftover or a
// planted link at that name is removed, never followed), given the target's
// owner and mode before its first byte, so that no other user can ever
// read what a private file will hold. Use it where several files are
// rewritten together under names other programs know and a leftover says a
// rewrite was under way; the writer puts them in place in its order with
// RenameIntoPlace (atomic_file.h). A single file uses AtomicFile.
#pragma once

#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace ylib {

enum class FileKind {
    Public,  // the old owner and mode less group and other write, or root 0644
    Secret,  // the old owner and group, mode at most 0640, or root 0600
};

class RewriteTempFile {
public:
    RewriteTempFile(const char *target, const char *temp, FileKind kind)
        : target_(target), temp_(temp), kind_(kind) {}
    ~RewriteTempFile();
    RewriteTempFile(const RewriteTempFile &) = delete;
    RewriteTempFile &operator=(const RewriteTempFile &) = delete;

    // false (errno kept) when the file cannot be made.
    bool Open();
    FILE *Stream() const { return fp_; }
    // Appends text; the first failure is kept (see Error()).
    void Write(std::string_view text);
    // Flush and fsync; 0, or -1 with what failed in Error() and FailedStep().
    int Finish();
    int Error() const { return err_; }
    const char *FailedStep() const { return failedStep_; }
    // Closes the stream (a close that fails counts as a failed write).
    bool Close();
    const char *TempPath() const { return temp_; }
    const char *Target() const { return target_; }

private:
    const char *target_;
    const char *temp_;
    FileKind kind_;
    FILE *fp_ = nullptr;
    int err_ = 0;
    const char *failedStep_ = nullptr;
};

// Opens each file's temporary file, in the order given. A writer whose
// first temporary file says a rewrite is under way (with it gone, what is
// left is whole and only waits for its rename) has it made first and
// removed last: every leftover of an earlier rewrite goes before any file
// is made, the first one after all the others. 0; -1 at the first failure,
// logged, with 0x0900.
int OpenRewriteTempFiles(std::span<RewriteTempFile *const> files);

// Flushes and fsyncs each file in turn. 0; -1 at the first failure, logged,
// with 0x2900 for a full disk and 0x0B00 for any other failure.
int FinishRewriteTempFiles(std::span<RewriteTempFile *const> files);

}  // namespace ylib
