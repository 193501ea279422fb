// isolating
//
// sandbox_run [--preload LIB] [--old-kernel] [--] program args...
//
// Runs one program in a throw-away root, so tests use the literal system paths
// (/etc/passwd, /volume1, /tmp/lock, /dev/mtd0) without touching this machine.
// Why it is built the way it is:
//  - A mount namespace alone does not protect the host: a mkdir in it still
//    lands on the disk. Only an overlay of / whose upper layer lives on a tmpfs
//    does, and that tmpfs dies with the namespace.
//  - The overlay covers the root file system only, so /proc, /sys, /dev, /tmp
//    and /run are fresh mounts, and the source and build folders are bound
//    read-only at their own paths: they may lie on another file system, and a
//    bind keeps a build running beside us from changing a layer under the
//    overlay. They are held open before the work folder covers /tmp, so a
//    checkout under /tmp works too.
//  - Our child is process 1 of a new PID namespace: it reaps orphans, hands the
//    program's status back (death by signal as 128+signal), and when it leaves
//    the kernel kills whatever the program left running. It dies with us.
//  - The stand-in library goes in through the root's own /etc/ld.so.preload,
//    not the environment: the product's process runner clears its children's
//    environment, and children such as sh and dd must see the same devices.
//  - What namespaces do not cover is shut: /proc/sys (but for the network's
//    own settings) is read-only, device nodes made in the root do not open,
//    and no program may set the clock.
//  - --old-kernel (or YLIB_SANDBOX_OLD_KERNEL=1 in the environment, which is
//    how a test declares it) runs the program as on the board's kernel: a
//    seccomp filter answers ENOSYS to every system call added after Linux
//    3.13, in the program and everything it starts.
//  - Plain system calls only, so a start costs milliseconds. A failure to build
//    the root is exit status 125 and the program never runs outside it.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <linux/audit.h>
#include <linux/capability.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>

#include "testing/preload/control.h"

namespace {

constexpr int kSetupFailed = 125;
constexpr int kExecFailed = 127;

// The folders a test program and its data live in; bound read-only.
const char *const kProjectDirs[] = {
#ifdef YLIB_SOURCE_DIR
    YLIB_SOURCE_DIR,
#endif
#ifdef YLIB_BUILD_DIR
    YLIB_BUILD_DIR,
#endif
};

// Devices a program may open; bound from the parent's /dev.
const char *const kDevices[] = {"null", "zero", "full", "random", "urandom", "tty"};

// Name-service look-ups stay on the root's own files (no daemons, no network).
const char kNsswitch[] = "passwd: files\n"
                         "group: files\n"
                         "shadow: files\n"
                         "gshadow: files\n"
                         "hosts: files\n"
                         "networks: files\n"
                         "protocols: files\n"
                         "services: files\n"
                         "ethers: files\n"
                         "rpc: files\n"
                         "netgroup: files\n";

[[noreturn]] void fail(const std::string &what)
{
    std::fprintf(stderr, "sandbox_run: %s: %s\n", what.c_str(), std::strerror(errno));
    _exit(kSetupFailed);
}

void mountOrFail(const char *source, const std::string &target, const char *type,
                 unsigned long flags, const char *data)
{
    if (mount(source, target.c_str(), type, flags, data) != 0)
        fail("mount " + target);
}

void mkdirOrFail(const std::string &path, mode_t mode)
{
    if (mkdir(path.c_str(), mode) != 0 && errno != EEXIST)
        fail("mkdir " + path);
}

void mkdirsOrFail(const std::string &path, mode_t mode)
{
    for (size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1))
        mkdirOrFail(path.substr(0, at), mode);
    mkdirOrFail(path, mode);
}

void writeOrFail(const std::string &path, const std::string &content, mode_t mode)
{
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0)
        fail("create " + path);
    size_t done = 0;
    while (done < content.size()) {
        ssize_t n = write(fd, content.data() + done, content.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            fail("write " + path);
        done += static_cast<size_t>(n);
    }
    if (close(fd) != 0)
        fail("close " + path);
}

// A bind starts with the flags of its source mount; the remount sets its own.
void bindOrFail(const std::string &source, const std::string &target, unsigned long flags = 0)
{
    mountOrFail(source.c_str(), target, nullptr, MS_BIND, nullptr);
    if (flags != 0)
        mountOrFail(nullptr, target, nullptr, MS_BIND | MS_REMOUNT | flags, nullptr);
}

constexpr unsigned long kReadOnly = MS_RDONLY | MS_NOSUID | MS_NODEV;

bool isDirectory(const char *path)
{
    struct stat st;
    return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

// The machine's loop devices, so a test can give an image a real block
// device: loop-control and the loopN nodes there are now (a free one is
// looked up among them), bound into a folder of their own, not into /dev.
void bindLoopDevices(const std::string &root)
{
    DIR *host = opendir("/dev");
    if (host == nullptr)
        return;
    const std::string dir = root + ZELK_STANDIN_LOOP_DIR;
    mkdirsOrFail(dir, 0755);
    while (const dirent *entry = readdir(host)) {
        const std::string name = entry->d_name;
        const bool loop = name == "loop-control" ||
                          (name.rfind("loop", 0) == 0 && name.size() > 4 &&
                           name.find_first_not_of("0123456789", 4) == std::string::npos);
        struct stat st;
        if (!loop || stat(("/dev/" + name).c_str(), &st) != 0 ||
            !(S_ISBLK(st.st_mode) || S_ISCHR(st.st_mode)))
            continue;
        writeOrFail(dir + "/" + name, "", 0600);
        bindOrFail("/dev/" + name, dir + "/" + name);
    }
    closedir(host);
}

void buildDev(const std::string &root)
{
    const std::string dev = root + "/dev";
    mountOrFail("tmpfs", dev, "tmpfs", MS_NOSUID | MS_NODEV | MS_NOEXEC, "mode=0755");
    for (const char *name : kDevices) {
        const std::string target = dev + "/" + name;
        writeOrFail(target, "", 0666);
        bindOrFail(std::string("/dev/") + name, target);
    }
    mkdirOrFail(dev + "/shm", 01777);
    mountOrFail("tmpfs", dev + "/shm", "tmpfs", MS_NOSUID | MS_NODEV, "mode=1777");
    mkdirOrFail(dev + "/pts", 0755);
    mountOrFail("devpts", dev + "/pts", "devpts", MS_NOSUID | MS_NOEXEC,
                "newinstance,ptmxmode=0666,mode=0620");
    const std::pair<const char *, const char *> links[] = {{"pts/ptmx", "ptmx"},
                                                           {"/proc/self/fd", "fd"},
                                                           {"/proc/self/fd/0", "stdin"},
                                                           {"/proc/self/fd/1", "stdout"},
                                                           {"/proc/self/fd/2", "stderr"}};
    for (const auto &[to, name] : links)
        if (symlink(to, (dev + "/" + name).c_str()) != 0)
            fail("symlink " + dev + "/" + name);
}

void bringUpLoopback()
{
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        fail("socket");
    struct ifreq ifr;
    std::memset(&ifr, 0, sizeof ifr);
    std::strncpy(ifr.ifr_name, "lo", IFNAMSIZ - 1);
    if (ioctl(fd, SIOCGIFFLAGS, &ifr) != 0)
        fail("lo flags");
    ifr.ifr_flags = static_cast<short>(ifr.ifr_flags | IFF_UP | IFF_RUNNING);
    if (ioctl(fd, SIOCSIFFLAGS, &ifr) != 0)
        fail("lo up");
    close(fd);
}

// A project folder, held open from before the work folder hides /tmp: a
// checkout may live anywhere, /tmp included.
struct HeldDir {
    std::string path;
    int fd;
};

std::vector<HeldDir> holdProjectDirs()
{
    std::vector<HeldDir> held;
    for (const char *dir : kProjectDirs) {
        if (!isDirectory(dir))
            continue;
        const int fd = open(dir, O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            fail("open " + std::string(dir));
        held.push_back({dir, fd});
    }
    return held;
}

// Builds the root in the new mount namespace and moves into it.
void buildRoot(const std::string &preload, const std::string &cwd)
{
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        fail("make / private");
    // Everything needed from this machine's /tmp is looked at or held open
    // before the work folder goes over it.
    if (!preload.empty() && access(preload.c_str(), R_OK) != 0)
        fail("preload library " + preload);
    const std::vector<HeldDir> projectDirs = holdProjectDirs();

    // The work folder hides the parent's /tmp in this namespace only; the
    // overlay's lower layer is the root file system alone, so it does not show.
    const std::string work = "/tmp";
    mountOrFail("sandbox", work, "tmpfs", MS_NOSUID, "mode=0755");
    const std::string root = work + "/root";
    mkdirOrFail(work + "/upper", 0755);
    mkdirOrFail(work + "/work", 0755);
    mkdirOrFail(root, 0755);
    // No device node made in the root opens a device of this machine: only
    // the ones bound into /dev below work.
    mountOrFail("overlay", root, "overlay", MS_NODEV,
                ("lowerdir=/,upperdir=" + work + "/upper,workdir=" + work + "/work").c_str());

    mountOrFail("proc", root + "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr);
    // Kernel settings outside the network namespace are this machine's own.
    for (const char *path : {"/proc/sys", "/proc/sysrq-trigger"})
        if (access((root + path).c_str(), F_OK) == 0)
            bindOrFail(root + path, root + path, kReadOnly);
    bindOrFail(root + "/proc/sys/net", root + "/proc/sys/net", MS_NOSUID | MS_NODEV | MS_NOEXEC);
    mountOrFail("sysfs", root + "/sys", "sysfs", MS_RDONLY | MS_NOSUID | MS_NODEV | MS_NOEXEC,
                nullptr);
    buildDev(root);
    mkdirOrFail(root + "/tmp", 01777);
    mountOrFail("tmpfs", root + "/tmp", "tmpfs", MS_NOSUID | MS_NODEV, "mode=1777");
    mkdirOrFail(root + "/run", 0755);
    mountOrFail("tmpfs", root + "/run", "tmpfs", MS_NOSUID | MS_NODEV, "mode=0755");

    for (const HeldDir &dir : projectDirs) {
        mkdirsOrFail(root + dir.path, 0755);
        bindOrFail("/proc/self/fd/" + std::to_string(dir.fd), root + dir.path, kReadOnly);
        close(dir.fd);
    }

    writeOrFail(root + "/etc/nsswitch.conf", kNsswitch, 0644);
    const std::string preloadList = root + "/etc/ld.so.preload";
    if (!preload.empty()) {
        writeOrFail(preloadList, preload + "\n", 0644);
        mkdirOrFail(root + ZELK_STANDIN_DIR, 0755);
        writeOrFail(root + ZELK_STANDIN_GENERATION, std::string(8, '\0'), 0644);
        // Loop disks are a stand-in too: without the stand-in library the
        // control folder, which they live in, must not exist.
        bindLoopDevices(root);
    } else if (unlink(preloadList.c_str()) != 0 && errno != ENOENT) {
        fail("remove " + preloadList);
    }

    bringUpLoopback();

    // The parent's root is stacked over the new one and detached, so nothing
    // outside the throw-away root stays reachable.
    if (chdir(root.c_str()) != 0)
        fail("chdir " + root);
    if (syscall(SYS_pivot_root, ".", ".") != 0)
        fail("pivot_root");
    if (umount2(".", MNT_DETACH) != 0)
        fail("detach the old root");
    if (chdir(cwd.c_str()) != 0 && chdir("/") != 0)
        fail("chdir /");
}

// What the board's kernel lacks, as a seccomp filter: every system call
// numbered from the first one added after Linux 3.13 up (sched_setattr,
// 3.14, on this machine; all later calls are numbered above it) answers
// ENOSYS, as a call unknown to the kernel does. Installed with prctl, a
// call that kernel had itself.
void enterOldKernel()
{
#if defined(__x86_64__)
    constexpr unsigned kArch = AUDIT_ARCH_X86_64;
    constexpr unsigned kFirstNewer = 314;
#else
#error "the calls added after Linux 3.13 are not known for this machine"
#endif
    sock_filter code[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArch, 0, 3),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JGE | BPF_K, kFirstNewer, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (ENOSYS & SECCOMP_RET_DATA)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program{static_cast<unsigned short>(sizeof code / sizeof code[0]), code};
    if (prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program, 0, 0) != 0)
        fail("seccomp filter of the old kernel");
}

int statusOf(int status)
{
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return kSetupFailed;
}

// Process 1 of the new PID namespace.
[[noreturn]] void runInit(const std::string &preload, const std::string &cwd, bool oldKernel,
                          char **argv)
{
    // Leaves by _exit only, so none of the parent's exit-time work (stdio
    // buffers, a sanitizer's leak check) runs here as well.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (unshare(CLONE_NEWNS | CLONE_NEWIPC | CLONE_NEWNET | CLONE_NEWUTS) != 0)
        fail("unshare");
    buildRoot(preload, cwd);

    // This machine's clock is not namespaced: no program here may set it.
    if (prctl(PR_CAPBSET_DROP, CAP_SYS_TIME, 0, 0, 0) != 0)
        fail("drop the clock capability");

    pid_t program = fork();
    if (program < 0)
        fail("fork");
    if (program == 0) {
        if (oldKernel)
            enterOldKernel();
        execvp(argv[0], argv);
        std::fprintf(stderr, "sandbox_run: %s: %s\n", argv[0], std::strerror(errno));
        _exit(kExecFailed);
    }
    for (;;) {
        int status = 0;
        pid_t done = waitpid(-1, &status, 0);
        if (done == program)
            _exit(statusOf(status)); // the kernel now ends every leftover
        if (done < 0 && errno != EINTR)
            fail("wait");
    }
}

std::string currentDir()
{
    std::vector<char> buf(4096);
    if (getcwd(buf.data(), buf.size()) == nullptr)
        return "/";
    return buf.data();
}

} // namespace

int main(int argc, char **argv)
{
#ifdef YLIB_STANDIN_PRELOAD
    std::string preload = YLIB_STANDIN_PRELOAD;
#else
    std::string preload;
#endif
    const char *oldKernelVar = std::getenv("YLIB_SANDBOX_OLD_KERNEL");
    bool oldKernel = oldKernelVar != nullptr && std::strcmp(oldKernelVar, "1") == 0;
    int at = 1;
    while (at < argc) {
        if (std::strcmp(argv[at], "--preload") == 0 && at + 1 < argc) {
            preload = argv[at + 1];
            at += 2;
        } else if (std::strcmp(argv[at], "--old-kernel") == 0) {
            oldKernel = true;
            ++at;
        } else if (std::strcmp(argv[at], "--") == 0) {
            ++at;
            break;
        } else {
            break;
        }
    }
    if (at >= argc) {
        std::fprintf(stderr, "usage: sandbox_run [--preload LIB] [--old-kernel] [--] program [args...]\n");
        return 2;
    }

    const std::string cwd = currentDir();
    // Only our child goes into the new PID namespace: we switch back right
    // after the fork, or every later thread or process of ours (a sanitizer's
    // leak checker at exit, for one) would fail to start once process 1 ends.
    int ownPidNs = open("/proc/self/ns/pid", O_RDONLY | O_CLOEXEC);
    if (ownPidNs < 0 || unshare(CLONE_NEWPID) != 0) {
        std::perror("sandbox_run: unshare");
        return kSetupFailed;
    }
    std::fflush(nullptr);
    pid_t init = fork();
    if (init == 0)
        runInit(preload, cwd, oldKernel, argv + at);
    if (init < 0 || setns(ownPidNs, CLONE_NEWPID) != 0) {
        std::perror("sandbox_run: fork");
        return kSetupFailed;
    }
    close(ownPidNs);

    int status = 0;
    while (waitpid(init, &status, 0) < 0) {
        if (errno != EINTR) {
            std::perror("sandbox_run: wait");
            return kSetupFailed;
        }
    }
    return statusOf(status);
}
