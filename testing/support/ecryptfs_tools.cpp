#include "testing/support/ecryptfs_tools.h"

#include <crypt.h>
#include <memory>
#include <sstream>
#include <unistd.h>

#include "testing/preload/control.h"

namespace ylib_testing::ecryptfs {

namespace {

const std::string kDir = ZELK_STANDIN_DIR;
const std::string kHelper = kDir + "/ecryptfs_tool.py";
// The helper text below spells these three file names out again, so a rename has to be made in
// both places.
const std::string kMounts = kDir + "/ecryptfs.mounts";
const std::string kMountFail = kDir + "/ecryptfs.mount.fail";
const std::string kWrapFail = kDir + "/ecryptfs.wrap.fail";

// One helper for every tool: the wrapped file is a length byte, the pass
// phrase padded with zeros and the first 16 bytes of an MD5 of the
// wrapping pass phrase, so a wrong one is refused like the real tools do.
const char *const kHelperText = R"PY(
import hashlib, os, sys

DIR = sys.argv[1]
MODE = sys.argv[2]
ARGS = sys.argv[3:]

def tag(wrap):
    return hashlib.md5(wrap.encode('utf-8', 'surrogateescape')).digest()

def lines_of_stdin():
    return sys.stdin.buffer.read().decode('utf-8', 'surrogateescape').split('\n')

def body_of(content, wrap):
    raw = content.encode('utf-8', 'surrogateescape')
    if len(raw) > 47:
        sys.exit(1)
    size = 32 if len(raw) <= 15 else 64
    return bytes([len(raw)]) + raw.ljust(size - 17, b'\0') + tag(wrap)

def write_file(path, data):
    fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC | os.O_NOFOLLOW, 0o600)
    os.write(fd, data)
    os.close(fd)

def opened(path, wrap):
    with open(path, 'rb') as f:
        body = f.read()
    if len(body) not in (32, 64) or body[-16:] != tag(wrap) or body[0] > len(body) - 17:
        return None
    return body[1:1 + body[0]].decode('utf-8', 'surrogateescape')

if MODE == 'wrap':
    content, wrap = lines_of_stdin()[:2]
    fail = os.path.join(DIR, 'ecryptfs.wrap.fail')
    how = open(fail).read().strip() if os.path.exists(fail) else ''
    if how == 'exit':
        sys.exit(1)
    write_file(ARGS[0], b'\0' * 10 if how == 'short' else body_of(content, wrap))
elif MODE == 'unwrap':
    wrap = lines_of_stdin()[0]
    try:
        text = opened(ARGS[0], wrap)
    except OSError:
        print('cannot open key file', file=sys.stderr)
        sys.exit(1)
    if text is None:
        print('wrong wrapping pass phrase', file=sys.stderr)
        sys.exit(1)
    sys.stdout.write('Passphrase:\n' + text + '\n')
elif MODE == 'rewrap':
    old, new = lines_of_stdin()[:2]
    text = opened(ARGS[0], old)
    if text is None:
        sys.exit(1)
    write_file(ARGS[0], body_of(text, new))
elif MODE == 'mount':
    lower, share, opts = ARGS[0], ARGS[1], ARGS[3]
    fdtext = ''
    for item in opts.replace(':', ',').split(','):
        if item.startswith('passphrase_passwd_fd='):
            fdtext = item.split('=', 1)[1]
    data = os.read(int(fdtext), 4096).decode('utf-8', 'surrogateescape') if fdtext.isdigit() else ''
    line = data.split('\n')[0]
    source = 'fd' + fdtext if line.startswith('passphrase_passwd=') else 'none'
    passwd = line[len('passphrase_passwd='):] if source != 'none' else ''
    if os.path.exists(os.path.join(DIR, 'ecryptfs.mount.fail')):
        sys.exit(1)
    digest = hashlib.sha256(passwd.encode('utf-8', 'surrogateescape')).hexdigest()
    rc = os.spawnv(os.P_WAIT, '/bin/mount', ['mount', '--bind', lower, share])
    if rc != 0:
        sys.exit(32)
    with open(os.path.join(DIR, 'ecryptfs.mounts'), 'a') as f:
        f.write('\t'.join([lower, share, opts, fdtext, source, digest]) + '\n')
elif MODE == 'umount':
    import ctypes
    point = ARGS[0]
    path = os.path.join(DIR, 'ecryptfs.mounts')
    if os.path.exists(path):
        shares = [l.split('\t')[1] for l in open(path).read().splitlines() if l]
        if point in shares:
            ctypes.CDLL(None, use_errno=True).umount2(point.encode(), 2)
)PY";

std::string Body(const std::string &mode)
{
    // exec lets the helper take the shell's place, so its exit status and standard input are the
    // tool's own.
    return "exec /usr/bin/python3 -I -S '" + kHelper + "' '" + kDir + "' " + mode + " \"$@\"\n";
}

}  // namespace

Tools installTools()
{
    writeFile(kHelper, kHelperText, 0644);
    // Takes -f, -k and -l, alone or up to three in one word, and exactly one path: -fl /share/x
    // passes on /share/x. The helper's result is dropped and the script exits 0, so a path that
    // was never mounted also succeeds.
    const std::string umountBody =
        "__point=\n"
        "while [ $# -gt 0 ]; do\n"
        "  case $1 in -[fkl]|-[fkl][fkl]|-[fkl][fkl][fkl]) shift ;; -*) exit 1 ;;\n"
        "  *) [ -z \"$__point\" ] || exit 1; __point=$1; shift ;; esac\n"
        "done\n"
        "[ -n \"$__point\" ] || exit 1\n"
        "/usr/bin/python3 -I -S '" + kHelper + "' '" + kDir + "' umount \"$__point\"\n"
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

// A record is added only after the bind mount worked, and unmounting does not take it out, so this
// is a history: a share mounted twice shows twice.
std::vector<MountRecord> mounts()
{
    std::vector<MountRecord> out;
    if (access(kMounts.c_str(), F_OK) != 0) return out;
    std::istringstream in(readFile(kMounts));
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> f;
        std::istringstream fields(line);
        std::string part;
        while (std::getline(fields, part, '\t')) f.push_back(part);
        f.resize(6);
        out.push_back(MountRecord{f[0], f[1], f[2], f[3], f[4], f[5]});
    }
    return out;
}

// Gives the same SHA-256 digits that the mount mode stores last in its record. The phrase goes in
// without a line break, which would change the digest.
std::string passDigest(const std::string &passphrase)
{
    const RunResult r = run({"/usr/bin/python3", "-c",
                             "import hashlib,sys;print(hashlib.sha256(sys.stdin.buffer.read())."
                             "hexdigest())"},
                            passphrase);
    std::string d = r.out;
    while (!d.empty() && d.back() == '\n') d.pop_back();
    return d;
}

// The helper looks for this file before the bind mount, so nothing is mounted or recorded while it
// exists.
void failMount() { writeFile(kMountFail, "1\n"); }
// With "exit" the wrap mode fails before it touches the key file; with "short" it writes 10 zero
// bytes and still succeeds. writeKeyFile uses the same mode, so write key files first.
void failWrap(const std::string &how) { writeFile(kWrapFail, how + "\n"); }

void writeKeyFile(const std::string &path, const std::string &content, const std::string &wrap)
{
    writeFile(kHelper, kHelperText, 0644);
    const std::string parent = path.substr(0, path.rfind('/'));
    if (access(parent.c_str(), F_OK) != 0) makeDir(parent, 0700);
    // The two phrases travel as lines, so neither may contain a line break. Up to 15 bytes of
    // content make a 32-byte file (1 + 15 + 16), up to 47 a 64-byte one; more makes the helper
    // exit 1 and this function throw.
    const RunResult r = run({"/usr/bin/python3", kHelper, kDir, "wrap", path}, content + "\n" + wrap + "\n");
    if (r.status != 0) throw FixtureError("key file " + path + ": " + r.err);
}

std::string unwrapKeyFile(const std::string &path, const std::string &wrap)
{
    writeFile(kHelper, kHelperText, 0644);
    const RunResult r = run({"/usr/bin/python3", kHelper, kDir, "unwrap", path}, wrap + "\n");
    // A missing key file ends here too, not only a wrong phrase.
    if (r.status != 0) return "<wrong>";
    const std::size_t first = r.out.find('\n');
    // The helper prints a heading line, then the phrase and one line break, so only one is taken
    // off the end.
    std::string text = r.out.substr(first + 1);
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

std::string md5Crypt(const std::string &key, const std::string &salt)
{
    // crypt_r needs a zeroed work area, which make_unique provides. The result points into it, so
    // it is copied into the returned string before the area is freed.
    auto data = std::make_unique<crypt_data>();
    const char *h = crypt_r(key.c_str(), ("$1$" + salt).c_str(), data.get());
    return h != nullptr ? h : "";
}

}  // namespace ylib_testing::ecryptfs
