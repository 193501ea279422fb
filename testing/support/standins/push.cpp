/*
 * Runs a small Python web server as a child process and talks to it through files in a temporary
 * folder. The replies go in before the child starts, the port comes back once it listens, and each
 * request becomes a numbered file that requests() parses and waitRequests() polls for. Texts that
 * may hold blanks or be empty cross this border in hex. The remaining functions link the platform
 * tools and compute a token independently in Python.
 */
#include "testing/support/standins/push.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "testing/support/root/fixture.h"
#include "testing/support/root/peers.h"

namespace ylib_testing {

namespace {

// The replies are read once at start. Requests run in threads, so each takes its number under the
// lock; its record is written under a temporary name and renamed, so a reader finds a whole file
// or none. The record is made before the delay and the answer, so a test can see a request whose
// answer is still held back. The port file is renamed into place in the same way, after the socket
// is bound.
constexpr const char *kServerScript = R"PY(
import binascii, http.server, os, socketserver, sys, threading, time

folder = sys.argv[1]
replies = {}
with open(os.path.join(folder, "replies")) as f:
    for line in f:
        page, status, delay, body = line.split()
        replies[page] = (int(status), float(delay), binascii.unhexlify(body))
lock = threading.Lock()
count = [0]

class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"
    def log_message(self, *args):
        pass
    def do_GET(self):
        page, _, query = self.path.lstrip("/").partition("?")
        self.answer(page, query.encode("latin-1"))
    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        self.answer(self.path.lstrip("/"), self.rfile.read(length))
    def answer(self, page, body):
        import urllib.parse
        fields = urllib.parse.parse_qsl(body.decode("latin-1"), keep_blank_values=True,
                                        encoding="latin-1")
        with lock:
            count[0] += 1
            n = count[0]
        tmp = os.path.join(folder, "req.%d.tmp" % n)
        with open(tmp, "w") as out:
            out.write("%s %.6f %s\n" % (binascii.hexlify(page.encode()).decode() or "-",
                                        time.time(), binascii.hexlify(body).decode() or "-"))
            for k, v in fields:
                out.write("%s %s\n" % (binascii.hexlify(k.encode("latin-1")).decode() or "-",
                                       binascii.hexlify(v.encode("latin-1")).decode() or "-"))
        os.rename(tmp, os.path.join(folder, "req.%d" % n))
        status, delay, answer = replies.get(page, (404, 0.0, b""))
        if delay:
            time.sleep(delay)
        self.send_response(status)
        self.send_header("Content-Type", "text/plain")
        self.send_header("Content-Length", str(len(answer)))
        self.end_headers()
        self.wfile.write(answer)

class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True

srv = Server(("127.0.0.1", 0), Handler)
with open(os.path.join(folder, "port.tmp"), "w") as f:
    f.write(str(srv.server_address[1]))
os.rename(os.path.join(folder, "port.tmp"), os.path.join(folder, "port"))
srv.serve_forever()
)PY";

// "ab" becomes "6162". An empty text becomes "-", because the records are split at blanks and an
// empty field would vanish and shift those after it.
std::string hex(const std::string &text)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : text) {
        out += digits[c >> 4];
        out += digits[c & 0xF];
    }
    return out.empty() ? "-" : out;
}

// The reverse of hex(), also for what the Python side wrote: "-" gives the empty text, "6162"
// gives "ab". A character that is no hex digit at the start of a pair makes stoi throw.
std::string unhex(const std::string &text)
{
    std::string out;
    if (text == "-")
        return out;
    for (std::size_t i = 0; i + 1 < text.size(); i += 2)
        out += static_cast<char>(std::stoi(text.substr(i, 2), nullptr, 16));
    return out;
}

} // namespace

void installPushTools()
{
    makeDir("/usr/zelk/bin");
    for (const char *tool : {"openssl", "curl"}) {
        const std::string path = std::string("/usr/zelk/bin/") + tool;
        // create_symlink fails on an existing path, so an earlier link goes first; removing a path
        // that is not there is no error.
        std::filesystem::remove(path);
        std::filesystem::create_symlink(std::string("/usr/bin/") + tool, path);
    }
}

// The first hex digit of the first hash sets the number of further rounds, from 1 to 3: "b" is 11,
// 11 % 3 is 2, so three rounds follow. The serial travels as an argument and needs no quoting, and
// the result is printed without a newline, so it can be compared as it is.
std::string expectedToken(const std::string &serial)
{
    const RunResult r = run({"/usr/bin/python3", "-c",
                             "import hashlib,sys\n"
                             "md5 = lambda t: hashlib.md5(t.encode()).hexdigest()\n"
                             "v = md5(sys.argv[1])\n"
                             "for i in range(1 + int(v[0], 16) % 3):\n"
                             "    v = md5(v + ':' + md5(v))\n"
                             "print(v, end='')\n",
                             serial});
    if (r.status != 0)
        throw FixtureError("python3 token: " + r.err);
    return r.out;
}

// Returns the first field of that name. The marker tells a missing field from one sent with an
// empty value.
std::string Request::field(const std::string &name) const
{
    for (const auto &[k, v] : fields)
        if (k == name)
            return v;
    return "<absent>";
}

Server::Server(const std::map<std::string, Reply> &replies)
{
    char dir[] = "/tmp/pushsrv.XXXXXX";
    if (mkdtemp(dir) == nullptr)
        throw FixtureError("mkdtemp push server");
    dir_ = dir;
    std::string table;
    // The page name is the one text written bare, and the server splits the line into exactly four
    // words, so a page must be neither empty nor contain blanks.
    for (const auto &[page, reply] : replies)
        table += page + " " + std::to_string(reply.status) + " " + std::to_string(reply.delay) + " " +
                 hex(reply.body) + "\n";
    writeFile(dir_ + "/replies", table);
    writeFile(dir_ + "/server.py", kServerScript);
    pid_ = fork();
    if (pid_ < 0)
        throw FixtureError("fork push server");
    if (pid_ == 0) {
        const std::string script = dir_ + "/server.py";
        execl("/usr/bin/python3", "python3", script.c_str(), dir_.c_str(), static_cast<char *>(nullptr));
        // Reached only when execl fails. _exit leaves without running the exit handlers copied
        // from the test process, and the loop below then finds the child ended.
        _exit(127);
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // The file appears by a rename, so once it exists it holds the whole port number. Each turn
    // also checks that the child is alive, so a script that fails at once is reported without
    // waiting out the minute.
    while (!std::filesystem::exists(dir_ + "/port")) {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            throw FixtureError("push server ended before it listened");
        }
        if (std::chrono::steady_clock::now() > until) {
            // No destructor runs for an object whose constructor throws.
            stopChild(pid_, SIGKILL, std::chrono::seconds(5));
            throw FixtureError("push server did not listen");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    port_ = std::stoi(readFile(dir_ + "/port"));
}

Server::~Server()
{
    if (pid_ > 0)
        stopChild(pid_, SIGKILL, std::chrono::seconds(5));
}

std::string Server::address() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

// Numbers start at 1 and the first missing file ends the list. The first line of a record holds
// page, time and raw form; each further line holds one name and value.
std::vector<Request> Server::requests() const
{
    std::vector<Request> out;
    for (unsigned n = 1;; ++n) {
        const std::string path = dir_ + "/req." + std::to_string(n);
        if (!std::filesystem::exists(path))
            break;
        std::istringstream in(readFile(path));
        Request r;
        std::string page, time, body;
        in >> page >> time >> body;
        r.page = unhex(page);
        r.time = std::stod(time);
        r.body = unhex(body);
        std::string k, v;
        // Empty names and values are written as "-", so reading word by word keeps each name with
        // its own value.
        while (in >> k >> v)
            r.fields.emplace_back(unhex(k), unhex(v));
        out.push_back(std::move(r));
    }
    return out;
}

// Looks for the file of request n alone; n must be at least 1, where the numbering starts.
bool Server::waitRequests(std::size_t n) const
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!std::filesystem::exists(dir_ + "/req." + std::to_string(n))) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

} // namespace ylib_testing
