// What the notification readers and senders share: where a template file
// lies, the walk over one tag's section, the one-pass placeholder fill, the
// standard placeholder values, the readers' private temporary files and the
// steps run on them, the detached sending and the encodings for URLs.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <syslog.h>

#include "core/internal/log.h"
#include "ylib_hash.h"

namespace ylib::notify {

enum class Reader { Mail, Sms };

// The template file the reader uses for the language and folder (nullptr:
// the standard location); none when the language names no folder or the
// path is longer than the template path limit.
std::optional<std::string> TemplatePath(Reader reader, const char *lang, const char *folder);

enum class Scan { Found, NotFound, OpenFailed, Stopped };
// Calls each with every line (its line end kept) of the first section named
// tag. OpenFailed keeps errno; Stopped when each answered false.
Scan ForEachSectionLine(const char *path, const char *tag,
                        const std::function<bool(const std::string &line)> &each);

// Every occurrence of a key of the hash replaced by its value in one pass
// over text: an inserted value is never searched for a key again. At one
// place the longest key that matches wins. False when a key has no value.
bool FillPlaceholders(std::string_view text, const YLIBSZHASH *hash, std::string &out);

// Puts the standard placeholders of the reader into the hash (a caller's
// value of the same key is overwritten). False when a value could not be
// had or stored.
bool AddStandardPlaceholders(PYLIBSZHASH *ppHash, Reader reader);

// The host name up to its first blank, "." or tab ("" when unknown).
std::string ShortHostName();

// The whole file: true with its bytes; false with errno when it cannot be
// opened (opened) or read.
enum class ReadEnd { Ok, OpenFailed, StatFailed, NoMemory, Short };
ReadEnd ReadWhole(const char *path, std::string &out, long long &size, long long &got);
// ReadWhole for a reader that logs why it failed: false with end and the
// reason in the words of the readers' log line (errno read at the failure).
bool ReadWholeOrWhy(const char *path, std::string &out, ReadEnd &end, std::string &why);

// The step of a tag read that failed, or Done.
enum class TagStep { Done, NoHash, NoTemp, ReadTag, Convert, Content };
// The three steps of a tag read on a private temporary file made from stem:
// readTag writes the tag's section into it, convert fills its placeholders
// from the values, content takes the text out (each 0 on success). A caller
// without a hash (ppValues nullptr) gets a private one for the run. For
// NoTemp errno is that of the temporary file's creation.
TagStep ReadTagAndConvert(const char *stem, PYLIBSZHASH *ppValues,
                          const std::function<int(const char *path)> &readTag,
                          const std::function<int(const char *path, PYLIBSZHASH *values)> &convert,
                          const std::function<int(const char *path)> &content);

// Runs work in a detached child process that first lets go of the parent's
// lock files (they are not its to hold) and then ends with _exit(0); the
// caller goes on at once. A failed fork is logged and nothing runs.
void RunDetached(const std::function<void()> &work);

// Writes text as the whole new content of path (opened without following a
// link, created 0600 when missing). False with errno.
bool WriteWhole(const char *path, std::string_view text);

// RFC 3986 percent-encoding: unreserved characters kept, every other byte
// as "%XX".
std::string PercentEncode(std::string_view text);

// True when the text holds CR, LF or NUL: a value
// that would add a line to a mail header or an SMTP command.
bool HasLineBreak(std::string_view text);

// Copies text into a C buffer of cb bytes, at most cb - 1 of them.
void CopyOut(std::string_view text, char *buf, int cb);

} // namespace ylib::notify

// The "%s (%d) " prefix of the mail readers' and senders' log lines.
#define NLOG_ERR(fmt, ...) \
    syslog(LOG_ERR, "%s (%d) " fmt, __FILE_NAME__, __LINE__ __VA_OPT__(, ) __VA_ARGS__)
