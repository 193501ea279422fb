// Stand-ins for the push client's neighbours: the platform's openssl and
// curl at their literal paths (this machine's own programs), and push
// servers on loopback that answer each page with a chosen status and body
// and record every request they get.
#pragma once

#include <map>
#include <string>
#include <sys/types.h>
#include <vector>

namespace ylib_testing {

// "/usr/zelk/bin/openssl" and "/usr/zelk/bin/curl": links to Debian's.
void installPushTools();

// The device token of a serial number computed from the rule written in the
// push header, by Python's hashlib (not by the product's code).
std::string expectedToken(const std::string &serial);

// One request a server got: the page (path without "/"), the form (of a
// POST's body or a GET's query) decoded field by field in order, and the
// raw form text.
struct Request {
    std::string page;
    std::vector<std::pair<std::string, std::string>> fields;
    std::string body;
    double time = 0; // CLOCK_REALTIME when it arrived
    std::string field(const std::string &name) const;
};

// A Python http.server on 127.0.0.1 (a free port) while the object lives.
// Each page answers with its reply (status and body lines); a page without
// one answers 404. A reply's delay holds the answer back for that many
// seconds.
struct Reply {
    int status = 200;
    std::string body;
    double delay = 0;
};
class Server {
public:
    explicit Server(const std::map<std::string, Reply> &replies);
    ~Server();
    Server(const Server &) = delete;
    Server &operator=(const Server &) = delete;
    // "http://127.0.0.1:PORT/"
    std::string address() const;
    std::vector<Request> requests() const;
    // Waits until the server has had at least n requests; false after a
    // minute without them.
    bool waitRequests(std::size_t n) const;

private:
    pid_t pid_ = -1;
    int port_ = 0;
    std::string dir_;
};

} // namespace ylib_testing
