/*
 * Puts shell programs at the tools' paths and gives tests a view of what those programs did.
 * Except for keyctl, each of them hands its work to one compiled program and passes it the control
 * folder and a mode word. That folder links the two sides: the fail switches are files written
 * there, and mounts() reads its records back from there. The key-file helpers run the same program
 * directly, so the files they make and read have the format the installed tools use.
 */
#include "testing/support/standins/ecryptfs_tools.h"

#include <crypt.h>
#include <memory>
#include <sstream>
#include <unistd.h>

#include "testing/preload/control.h"

namespace ylib_testing {

namespace {

const std::string kDir = ZELK_STANDIN_DIR;
// One compiled program answers for every tool (ecryptfs_standin.c): the
// sweeps of encrypted shares start several of them at each point.
const std::string kTool = YLIB_ECRYPTFS_STANDIN;
const std::string kMounts = kDir + "/ecryptfs.mounts";
const std::string kMountFail = kDir + "/ecryptfs.mount.fail";
const std::string kWrapFail = kDir + "/ecryptfs.wrap.fail";

// The exec lets the program take the shell's place, so its exit status is the tool's, and "$@"
// keeps arguments with blanks whole. Both paths stand in single quotes and so must not contain
// one.
std::string Body(const std::string &mode)
{
    return "exec '" + kTool + "' '" + kDir + "' " + mode + " \"$@\"\n";
}

}  // namespace

Tools installEcryptfsTools()
{
    // Accepts -f, -k and -l alone or joined, then exactly one mount point: "-fk /a" leaves
    // __point=/a, while "/a /b" or no point exits 1. The closing line makes the status 0 instead
    // of the program's own.
    const std::string umountBody =
        "__point=\n"
        "while [ $# -gt 0 ]; do\n"
        "  case $1 in -[fkl]|-[fkl][fkl]|-[fkl][fkl][fkl]) shift ;; -*) exit 1 ;;\n"
        "  *) [ -z \"$__point\" ] || exit 1; __point=$1; shift ;; esac\n"
        "done\n"
        "[ -n \"$__point\" ] || exit 1\n"
        "'" + kTool + "' '" + kDir + "' umount \"$__point\"\n"
        "exit 0\n";
    return Tools{
        StandinProgram("/usr/zelk/sbin/ecryptfs-wrap-passphrase", Body("wrap"), StandinInput::Private),
        StandinProgram("/usr/zelk/sbin/ecryptfs-unwrap-passphrase", Body("unwrap"),
                       StandinInput::Private),
        StandinProgram("/usr/zelk/sbin/ecryptfs-rewrap-passphrase", Body("rewrap"),
                       StandinInput::Private),
        StandinProgram("/usr/zelk/sbin/mount.ecryptfs", Body("mount"), StandinInput::Private),
        StandinProgram("/usr/zelk/sbin/keyctl", "exit 0\n"),
        StandinProgram("/bin/umount", umountBody),
    };
}

std::vector<MountRecord> mounts()
{
    // A records file that does not exist yet means no mounts, not an error.
    std::vector<MountRecord> out;
    if (access(kMounts.c_str(), F_OK) != 0) return out;
    std::istringstream in(readFile(kMounts));
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> f;
        std::istringstream fields(line);
        std::string part;
        while (std::getline(fields, part, '\t')) f.push_back(part);
        // getline gives no field for an empty one at the line's end ("a\tb\t" yields two), so
        // short records are padded before f[5] is read.
        f.resize(6);
        out.push_back(MountRecord{f[0], f[1], f[2], f[3], f[4], f[5]});
    }
    return out;
}

std::string passDigest(const std::string &passphrase)
{
    const RunResult r = run({kTool, kDir, "digest"}, passphrase);
    std::string d = r.out;
    while (!d.empty() && d.back() == '\n') d.pop_back();
    return d;
}

void failMount() { writeFile(kMountFail, "1\n"); }
void failWrap(const std::string &how) { writeFile(kWrapFail, how + "\n"); }

void writeKeyFile(const std::string &path, const std::string &content, const std::string &wrap)
{
    // "/a/b/key" gives "/a/b", so the path must contain a slash.
    const std::string parent = path.substr(0, path.rfind('/'));
    if (access(parent.c_str(), F_OK) != 0) makeDir(parent, 0700);
    const RunResult r = run({kTool, kDir, "wrap", path}, content + "\n" + wrap + "\n");
    if (r.status != 0) throw FixtureError("key file " + path + ": " + r.err);
}

std::string unwrapKeyFile(const std::string &path, const std::string &wrap)
{
    const RunResult r = run({kTool, kDir, "unwrap", path}, wrap + "\n");
    if (r.status != 0) return "<wrong>";
    // Drops the first output line and one closing newline, so a newline that belongs to the
    // content survives. Without any newline, npos + 1 wraps to 0 and the whole output stays.
    const std::size_t first = r.out.find('\n');
    std::string text = r.out.substr(first + 1);
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

std::string md5Crypt(const std::string &key, const std::string &salt)
{
    // crypt_data is too big to put lightly on the stack, and make_unique zeroes it, as crypt_r
    // requires before first use. The hash points into it, so it is copied into the returned string
    // before the block is freed.
    auto data = std::make_unique<crypt_data>();
    const char *h = crypt_r(key.c_str(), ("$1$" + salt).c_str(), data.get());
    return h != nullptr ? h : "";
}

}  // namespace ylib_testing
