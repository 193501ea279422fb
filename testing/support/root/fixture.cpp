// The fixture builder (see fixture.h). Plain system calls, so a fixture costs
// microseconds; programs run with memory files as their standard streams, so
// a chatty program can never block on a full pipe and no input is lost.
#include "testing/support/root/fixture.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "core/internal/fd_io.h"
#include "core/internal/kernel_calls.h"
#include "testing/preload/control.h"

namespace ylib_testing {
namespace {

// Takes the reason from errno, so it has to follow the failed call directly: a close or another
// system call in between could replace the reason.
[[noreturn]] void fixtureFailed(const std::string &what)
{
    throw FixtureError(what + ": " + std::strerror(errno));
}

// Owns one descriptor.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    int get() const { return fd_; }
    // Closes before the end of the scope; the -1 keeps the destructor from closing the same number
    // again, which may belong to another file by then.
    void reset()
    {
        if (fd_ >= 0)
            close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
};

void makeParents(const std::string &path)
{
    // The search starts past the leading slash and stops at the last one, so the final part is not
    // made: "/a/b/c" makes "/a" and "/a/b". A folder that exists already is fine.
    for (size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1)) {
        const std::string dir = path.substr(0, at);
        if (mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST)
            fixtureFailed("mkdir " + dir);
    }
}

void writeAll(int fd, std::string_view content, const std::string &what)
{
    if (!ylib::WriteFull(fd, content.data(), content.size()))
        fixtureFailed("write " + what);
}

std::string readAll(int fd, const std::string &what)
{
    std::string content;
    if (!ylib::ReadAll(fd, content))
        fixtureFailed("read " + what);
    return content;
}

int memoryFile(const char *name)
{
    ylib::UniqueFd fd = ylib::MemoryFile(name);
    if (!fd.Valid())
        fixtureFailed("memory file");
    // Gives the descriptor out of its owner, so the caller has to close it; the callers here put
    // it into an Fd.
    return fd.Release();
}

std::string rewound(int fd, const std::string &what)
{
    // The program wrote through a copy of this descriptor, and copies share one position. It
    // stands at the end of the output by now, so a read without the seek would find nothing.
    if (lseek(fd, 0, SEEK_SET) < 0)
        fixtureFailed("rewind " + what);
    return readAll(fd, what);
}

std::string shellQuoted(std::string_view text)
{
    std::string quoted = "'";
    for (char c : text) {
        // Nothing can be escaped inside single quotes, so the quote is closed, an escaped one
        // added and a new quote opened: it's becomes 'it'\''s'.
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

std::vector<std::string> splitLines(const std::string &text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    // A final newline adds no empty line, but blank lines inside stay: "a\n\nb\n" gives "a", ""
    // and "b", and an empty text gives no lines.
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

std::string readIfThere(const std::string &path)
{
    Fd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    // A file that cannot be opened counts as empty, which suits the call records, where some files
    // are not written.
    return fd.get() < 0 ? std::string() : readAll(fd.get(), path);
}

// "<13>Dec 15 06:46:01 text" -> "text"; anything else stays as it came.
std::string withoutSyslogHeader(std::string message)
{
    while (!message.empty() && (message.back() == '\n' || message.back() == '\0'))
        message.pop_back();
    size_t at = 0;
    if (message.size() > 2 && message[0] == '<') {
        size_t close = message.find('>');
        // At least one digit is asked for between the brackets, so a message that starts with "<>"
        // or "<b>" keeps its start.
        if (close != std::string::npos && close > 1 &&
            std::all_of(message.begin() + 1, message.begin() + static_cast<long>(close),
                        [](unsigned char c) { return std::isdigit(c); }))
            at = close + 1;
    }
    // The time stamp is "Mmm dd hh:mm:ss " (the day padded with a space).
    const std::string_view rest(message.data() + at, message.size() - at);
    // The size is checked first, so the fixed positions can be read. In "Dec 15 06:46:01 " the
    // spaces are at 3, 6 and 15 and the colons at 9 and 12. After "<13>" at goes from 4 to 20. A
    // stamp without a priority before it is cut as well.
    if (rest.size() >= 16 && std::isalpha(static_cast<unsigned char>(rest[0])) && rest[3] == ' ' &&
        rest[6] == ' ' && rest[9] == ':' && rest[12] == ':' && rest[15] == ' ')
        at += 16;
    return message.substr(at);
}

} // namespace

void writeFile(const std::string &path, std::string_view content, mode_t mode, uid_t owner,
               gid_t group)
{
    makeParents(path);
    // A symbolic link as the last part of the path is refused rather than followed, so the content
    // cannot land in another file. The 0600 holds just until the real mode is set below.
    Fd fd(open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (fd.get() < 0)
        fixtureFailed("create " + path);
    writeAll(fd.get(), content, path);
    // Owner before mode, because a change of owner can clear the set-user-id and set-group-id
    // bits. fchmod also gives the exact mode, whatever the umask is.
    if (fchown(fd.get(), owner, group) != 0 || fchmod(fd.get(), mode) != 0)
        fixtureFailed("owner and mode of " + path);
}

void makeDir(const std::string &path, mode_t mode, uid_t owner, gid_t group)
{
    makeParents(path);
    // An existing folder is kept with what it holds and still gets the owner and mode asked for.
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        fixtureFailed("mkdir " + path);
    if (chown(path.c_str(), owner, group) != 0 || chmod(path.c_str(), mode) != 0)
        fixtureFailed("owner and mode of " + path);
}

std::string readFile(const std::string &path)
{
    Fd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0)
        fixtureFailed("open " + path);
    return readAll(fd.get(), path);
}

// Swaps the first occurrence of from for to and puts the access and modification times back, so a
// reader that goes by the modification time sees no change. In place the file keeps its inode;
// otherwise a new file with the same owner and mode is renamed over it. The change time moves on
// in both cases, since utimensat cannot set it.
void rewriteKeepingTime(const std::string &path, const std::string &from, const std::string &to,
                        bool inPlace)
{
    struct stat before {};
    // Taken before the file is read, since reading may move the access time that is put back at
    // the end.
    if (stat(path.c_str(), &before) != 0)
        throw FixtureError("cannot stat " + path + ": " + std::strerror(errno));
    std::string text = readFile(path);
    const size_t at = text.find(from);
    if (at == std::string::npos)
        throw FixtureError(path + " does not hold " + from);
    text.replace(at, from.size(), to);
    if (inPlace) {
        const int fd = open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        const bool written = fd >= 0 && write(fd, text.data(), text.size()) ==
                                            static_cast<ssize_t>(text.size());
        if (fd >= 0)
            close(fd);
        if (!written)
            throw FixtureError("cannot write " + path + ": " + std::strerror(errno));
    } else {
        // The mask drops the file type bits from st_mode: 0100644 becomes 0644. The new file lies
        // beside the old one, as a rename cannot cross file systems.
        writeFile(path + ".new", text, before.st_mode & 07777, before.st_uid, before.st_gid);
        if (rename((path + ".new").c_str(), path.c_str()) != 0)
            throw FixtureError("cannot rename over " + path + ": " + std::strerror(errno));
    }
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    if (utimensat(AT_FDCWD, path.c_str(), times, 0) != 0)
        throw FixtureError("cannot set the times of " + path + ": " + std::strerror(errno));
}

// Returns once the coarse clock, which moves in ticks, is past the change time of the file. Two
// changes within one tick can carry the same stamp, so a test calls this before a change that has
// to be told apart by time.
void waitPastLastChange(const std::string &path)
{
    struct stat st {};
    if (stat(path.c_str(), &st) != 0)
        throw FixtureError("cannot stat " + path + ": " + std::strerror(errno));
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (;;) {
        struct timespec now {};
        if (clock_gettime(CLOCK_REALTIME_COARSE, &now) != 0)
            throw FixtureError("no coarse clock");
        // Equal is not enough: with a change time of 100.004 s a clock at 100.004 goes round
        // again, and one at 100.008 returns.
        if (now.tv_sec > st.st_ctim.tv_sec ||
            (now.tv_sec == st.st_ctim.tv_sec && now.tv_nsec > st.st_ctim.tv_nsec))
            return;
        // Measured on the steady clock, so a real-time clock that was set back ends in an error
        // after five seconds and not in an endless loop.
        if (std::chrono::steady_clock::now() > bound)
            throw FixtureError("the coarse clock stood still");
    }
}

void removeTree(const std::string &path)
{
    std::error_code failed;
    // A path that does not exist is no error for remove_all, so this can be called for something
    // that may be gone already.
    std::filesystem::remove_all(path, failed);
    if (failed)
        throw FixtureError("remove " + path + ": " + failed.message());
}

void emptyFolder(const std::string &path)
{
    std::error_code failed;
    // The paths are gathered first and removed later, because it is unspecified whether an open
    // directory iterator notices entries that go away.
    std::vector<std::filesystem::path> entries;
    for (const auto &entry : std::filesystem::directory_iterator(path, failed))
        entries.push_back(entry.path());
    // A missing folder counts as empty and is not created.
    if (failed == std::errc::no_such_file_or_directory)
        return;
    if (failed)
        throw FixtureError("list " + path + ": " + failed.message());
    for (const auto &entry : entries)
        removeTree(entry);
}

namespace {

// Starts the program with these as its standard input, output and error.
pid_t startProgram(const std::vector<std::string> &argv, int in, int out, int err)
{
    std::vector<char *> args;
    // These point into the strings of argv and copy nothing, so argv must stay unchanged up to the
    // exec. The array needs the null pointer at its end.
    for (const std::string &arg : argv)
        args.push_back(const_cast<char *>(arg.c_str()));
    args.push_back(nullptr);
    const pid_t child = fork();
    if (child < 0)
        fixtureFailed("fork");
    if (child == 0) {
        // The copies made by dup2 do not carry close-on-exec, so 0, 1 and 2 stay open in the
        // program while the originals opened with that flag close at the exec.
        if (dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0)
            _exit(127);
        execvp(args[0], args.data());
        // Only the child gets here, when the exec failed. The reason goes to its standard error,
        // so the caller finds it in the result together with 127, the status a shell gives for a
        // command it cannot find.
        const std::string why = argv[0] + ": " + std::strerror(errno) + "\n";
        (void)!write(2, why.data(), why.size());
        _exit(127);
    }
    return child;
}

// Its exit status as RunResult gives it; -1 when it has not ended and
// block is false.
int waitForProgram(pid_t child, const std::string &name, bool block)
{
    int status = 0;
    for (;;) {
        const pid_t done = waitpid(child, &status, block ? 0 : WNOHANG);
        // A signal is reported as 128 plus its number, so SIGTERM, 15, gives 143.
        if (done == child)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        // Zero comes back under WNOHANG alone, while the program still runs.
        if (done == 0)
            return -1;
        if (errno != EINTR)
            fixtureFailed("wait for " + name);
    }
}

}  // namespace

RunResult run(const std::vector<std::string> &argv, const std::optional<std::string> &input)
{
    if (argv.empty())
        throw FixtureError("run: no program");
    Fd in(input ? memoryFile("stdin") : open("/dev/null", O_RDONLY | O_CLOEXEC));
    if (in.get() < 0)
        fixtureFailed("open /dev/null");
    if (input) {
        writeAll(in.get(), *input, "standard input");
        // The program shares the position of this descriptor. Left at the end of what was just
        // written, it would read an empty input.
        if (lseek(in.get(), 0, SEEK_SET) < 0)
            fixtureFailed("rewind standard input");
    }
    Fd out(memoryFile("stdout"));
    Fd err(memoryFile("stderr"));
    const pid_t child = startProgram(argv, in.get(), out.get(), err.get());
    RunResult result;
    // The wait comes before the rewinds: until the program ends its output is not complete, and
    // moving the shared position earlier would make it write over its own text.
    result.status = waitForProgram(child, argv[0], true);
    result.out = rewound(out.get(), "standard output");
    result.err = rewound(err.get(), "standard error");
    return result;
}

RunResult runWithTerminalErr(const std::vector<std::string> &argv)
{
    if (argv.empty())
        throw FixtureError("runWithTerminalErr: no program");
    // O_NOCTTY keeps the terminal from becoming the controlling terminal of the test process, here
    // and for the other end below.
    Fd master(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (master.get() < 0 || grantpt(master.get()) != 0 || unlockpt(master.get()) != 0)
        fixtureFailed("open a pseudo-terminal");
    const char *name = ptsname(master.get());
    Fd terminal(name == nullptr ? -1 : open(name, O_RDWR | O_NOCTTY | O_CLOEXEC));
    termios mode{};
    if (terminal.get() < 0 || tcgetattr(terminal.get(), &mode) != 0)
        fixtureFailed("open the pseudo-terminal's other end");
    // Without raw mode the terminal would turn "\n" into "\r\n", and the text read back would
    // differ from what the program wrote.
    cfmakeraw(&mode);
    if (tcsetattr(terminal.get(), TCSANOW, &mode) != 0)
        fixtureFailed("set the pseudo-terminal raw");
    Fd in(open("/dev/null", O_RDONLY | O_CLOEXEC));
    Fd out(memoryFile("stdout"));
    if (in.get() < 0)
        fixtureFailed("open /dev/null");
    const pid_t child = startProgram(argv, in.get(), out.get(), terminal.get());
    terminal.reset();  // the program's copy is the only one left

    // Read while it runs (a terminal holds only so much); the end is the
    // last holder's close (EIO), or a bound once the program is gone.
    RunResult result;
    // No limit while the program runs; a real deadline is set once it has ended.
    auto deadline = std::chrono::steady_clock::time_point::max();
    for (;;) {
        pollfd p{master.get(), POLLIN, 0};
        // The 50 ms let the loop look after the program between reads. As long as text keeps
        // coming, it is read first and the state of the program is not asked.
        if (poll(&p, 1, 50) > 0) {
            char buf[4096];
            const ssize_t got = read(master.get(), buf, sizeof buf);
            if (got > 0) {
                result.err.append(buf, static_cast<size_t>(got));
                continue;
            }
            if (got < 0 && errno == EINTR)
                continue;
            break;  // EIO: nobody holds the terminal any more
        }
        if (result.status < 0) {
            result.status = waitForProgram(child, argv[0], false);
            // A process the program left behind may still hold the terminal open, so its close
            // might not come; five more seconds are given for late text.
            if (result.status >= 0)
                deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        } else if (std::chrono::steady_clock::now() > deadline) {
            break;
        }
    }
    // The loop can also end because the program closed its standard error while it goes on
    // running, so its end is waited for here.
    if (result.status < 0)
        result.status = waitForProgram(child, argv[0], true);
    result.out = rewound(out.get(), "standard output");
    return result;
}

Volume::Volume(std::string path, std::uint64_t bytes, std::string source) : path_(std::move(path))
{
    makeDir(path_);
    // For 1 MiB this reads "size=1048576,mode=0755". tmpfs enforces the size, so writes past it
    // fail with ENOSPC, as on a full volume.
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
    if (mount(source.c_str(), path_.c_str(), "tmpfs", 0, options.c_str()) != 0)
        fixtureFailed("mount a volume at " + path_);
}

// Detached lazily, so the mount leaves the path even when a file in it is still open.
Volume::~Volume() { umount2(path_.c_str(), MNT_DETACH); }

namespace {
const std::string kKernelDir = "/proc/sys/kernel";
}

// Puts a tmpfs with chosen entries over the kernel's folder. The real values have to be read
// before the mount, which hides them, and are then written back as plain files beside the entries
// of the test.
KernelEntries::KernelEntries(const std::map<std::string, std::string> &entries)
{
    // Code that reads other entries (cap_last_cap, pid_max, ...) keeps working.
    std::map<std::string, std::string> all;
    if (DIR *dir = opendir(kKernelDir.c_str())) {
        while (const dirent *entry = readdir(dir)) {
            const std::string path = kKernelDir + "/" + entry->d_name;
            struct stat st;
            // Subfolders are left out; regular files are copied, each up to the 4096 bytes of the
            // buffer.
            if (entry->d_name[0] == '.' || stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
                continue;
            Fd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
            char buf[4096];
            ssize_t n = fd.get() < 0 ? -1 : read(fd.get(), buf, sizeof buf);
            // An entry that cannot be opened or read is passed over, so it is absent from the new
            // folder unless the test names it.
            if (n >= 0)
                all[entry->d_name] = std::string(buf, static_cast<size_t>(n));
        }
        closedir(dir);
    }
    // Applied after the real ones, so the value of the test wins where both have the name.
    for (const auto &[name, value] : entries)
        all[name] = value;

    if (mount("tmpfs", kKernelDir.c_str(), "tmpfs", 0, "mode=0555") != 0)
        fixtureFailed("mount a tmpfs over " + kKernelDir);
    for (const auto &[name, value] : all)
        writeFile(kKernelDir + "/" + name, value);
}

KernelEntries::~KernelEntries() { umount2(kKernelDir.c_str(), MNT_DETACH); }

StandinProgram::StandinProgram(std::string path, std::string_view body, StandinInput input)
    : path_(std::move(path))
{
    // Each call claims the next number by creating the file of that number
    // with the shell's no-clobber redirection (an exclusive creation, atomic
    // like a mkdir, and no process of its own), so calls from several
    // processes keep their order and never share a record. Its arguments,
    // input and program name go beside it ("N.args", "N.stdin",
    // "N.program"). The numbers run 1..N without gaps (the folder only ever
    // goes as a whole), so counting the claims with the shell's own glob
    // finds the first free number; a number taken meanwhile by a parallel
    // call moves the claim on.
    const std::string calls = shellQuoted(ZELK_STANDIN_CALLS);
    // The glob takes names that end in a digit, so "1.args" is not counted: with claims 1 and 2
    // there, the search starts at 3. With no claims the pattern stays as it is, fails the -f test
    // and leaves 1. "command" before the colon keeps a failed redirection from ending the shell,
    // as it would for a special built-in. Recorded input is opened again from its file, so the
    // body still reads it from the start.
    std::string script = "#!/bin/sh\n"
                         "# Stand-in installed by a test: records the call, then runs the body.\n"
                         "__calls=" + calls + "\n"
                         // Not -p: its mkdir of each part of the path ("/run",
                         // then "standin" beside an open folder) would be
                         // counted as a folder creation of the program under
                         // test; the control folder is always there.
                         "[ -d \"$__calls\" ] || /bin/mkdir \"$__calls\" 2>/dev/null ||\n"
                         "  [ -d \"$__calls\" ] || exit 126\n"
                         "__n=1\n"
                         "for __d in \"$__calls\"/*[0-9]; do [ -f \"$__d\" ] && __n=$((__n + 1)); done\n"
                         "set -C\n"
                         "while ! { command : > \"$__calls/$__n\"; } 2>/dev/null; do\n"
                         "  [ -f \"$__calls/$__n\" ] || exit 126\n"
                         "  __n=$((__n + 1))\n"
                         "done\n"
                         "set +C\n"
                         "__call=\"$__calls/$__n\"\n"
                         // The program last: a test that waits for a call
                         // of this program then finds its arguments too.
                         "[ $# -eq 0 ] || printf '%s\\n' \"$@\" > \"$__call.args\"\n"
                         "printf '%s\\n' " + shellQuoted(path_) + " > \"$__call.program\"\n"
                         // A terminal or a device such as /dev/null (what the
                         // system gives its programs) holds no input to keep:
                         // no cat is started for it.
                         + std::string(input == StandinInput::Recorded
                                           ? "if [ -t 0 ] || [ -c /proc/self/fd/0 ]; then : > \"$__call.stdin\"\n"
                                             "else /bin/cat > \"$__call.stdin\"; fi\n"
                                             "exec < \"$__call.stdin\"\n"
                                           : ": > \"$__call.stdin\"\n") +
                         "unset __calls __n __call __d\n";
    script += body;
    if (script.back() != '\n')
        script += '\n';
    writeFile(path_, script, 0755);
}

std::vector<ProgramCall> StandinProgram::calls() const
{
    std::vector<ProgramCall> mine;
    // The list is a temporary that the loop keeps alive, so its entries can be moved out. The
    // order of the calls stays, though their numbers are not kept.
    for (ProgramCall &call : recordedCalls())
        if (call.program == path_)
            mine.push_back(std::move(call));
    return mine;
}

std::vector<ProgramCall> recordedCalls()
{
    std::vector<ProgramCall> calls;
    for (unsigned n = 1;; ++n) {
        const std::string claim = std::string(ZELK_STANDIN_CALLS) + "/" + std::to_string(n);
        // The first number without a claim ends the list, which relies on the claims having no
        // gaps.
        if (!std::filesystem::is_regular_file(claim))
            return calls;
        ProgramCall call;
        // The claim is made before its details, so a call still being recorded can show up with an
        // empty program name; calls() then leaves it out.
        call.program = readIfThere(claim + ".program");
        if (!call.program.empty() && call.program.back() == '\n')
            call.program.pop_back();
        call.args = splitLines(readIfThere(claim + ".args"));
        call.input = readIfThere(claim + ".stdin");
        calls.push_back(std::move(call));
    }
}

SyslogCapture::SyslogCapture()
{
    const char path[] = "/dev/log";
    socket_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (socket_ < 0)
        fixtureFailed("socket");
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path, sizeof path);
    // bind fails on a path that exists, even a socket nobody listens on, so a leftover has to go
    // first.
    unlink(path);
    if (bind(socket_, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 ||
        chmod(path, 0666) != 0 || pipe2(stop_, O_CLOEXEC) != 0) {
        // close may change errno, which fixtureFailed reads. The socket is closed by hand because
        // the destructor does not run for an object whose constructor throws.
        const int saved = errno;
        close(socket_);
        errno = saved;
        fixtureFailed("bind /dev/log");
    }
    // Started last, since receive() uses the socket and the stop pipe from its first step.
    reader_ = std::thread([this] { receive(); });
}

SyslogCapture::~SyslogCapture()
{
    (void)!write(stop_[1], "", 1);
    // The byte written above wakes the poll of the reader. The descriptors are closed after the
    // join, as the thread uses them until it returns.
    reader_.join();
    close(stop_[0]);
    close(stop_[1]);
    close(socket_);
    unlink("/dev/log");
}

// Drains the socket as messages come, so a program that logs a lot never
// blocks on a full queue while the test is busy elsewhere.
void SyslogCapture::receive()
{
    pollfd fds[2] = {{socket_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
    std::vector<char> buf(65536);
    for (;;) {
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        // Stop is looked at before the socket, so messages still queued when the capture ends are
        // dropped.
        if (fds[1].revents != 0)
            return;
        // Does not block even if nothing is there after all: a thread stuck in recv would not see
        // the stop byte, and the join would hang.
        ssize_t n = recv(socket_, buf.data(), buf.size(), MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            continue;
        if (n < 0)
            return;
        std::string line = withoutSyslogHeader(std::string(buf.data(), static_cast<size_t>(n)));
        {
            // Held for the push alone, so the woken waiters do not run into a lock this thread
            // still has.
            std::lock_guard<std::mutex> lock(mutex_);
            lines_.push_back(std::move(line));
        }
        arrived_.notify_all();
    }
}

std::vector<std::string> SyslogCapture::lines() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    // The copy is made under the lock, so the caller can walk through it while new messages come
    // in.
    return lines_;
}

bool SyslogCapture::waitFor(std::string_view text, std::chrono::milliseconds timeout) const
{
    return waitForLine([&](const std::string &line) { return line.find(text) != std::string::npos; },
                       timeout);
}

bool SyslogCapture::waitForLine(const std::function<bool(const std::string &)> &match,
                                std::chrono::milliseconds timeout) const
{
    std::unique_lock<std::mutex> lock(mutex_);
    // Lines that came before the call count too, so a message already there gives true at once;
    // false means the time ran out. match runs with mutex_ held and must not call lines() or a
    // wait of the same object, which would lock it a second time.
    return arrived_.wait_for(lock, timeout,
                             [&] { return std::any_of(lines_.begin(), lines_.end(), match); });
}

} // namespace ylib_testing
