// Stand-ins of the index tests: the feature switches, the media indexer and
// the ACL tool that record their calls, Debian's sqlite3 at the appliance's
// path with a small index script, and a Unix listener that plays the
// file-index daemon.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "testing/support/root/fixture.h"

namespace ylib_testing {

// "/etc.defaults/zelkinfo.conf" of a four-slot board with these keys "yes".
void writeSwitches(const std::vector<std::string> &onKeys);

// The media indexer: records its call and exits with the status.
StandinProgram indexer(int status = 0);
// The ACL tool that side folders are given to; records its calls.
StandinProgram aclTool();

// "/usr/zelk/bin/sqlite3" led to Debian's sqlite3, and the index script.
void installSqlite();
// The index script makes the tables "file_index" and "index_state".

// The daemon's listener at "/tmp/fileindexd.sck" while the object lives.
// Each connection's notice is kept; the answer is chosen per daemon.
enum class Answer { Status, Short, None };
struct Notice {
    int32_t op = 0;
    std::string name;
    bool restZero = false;  // every byte after the name's NUL is 0
    size_t bytes = 0;       // how many arrived
};
class IndexDaemon {
public:
    explicit IndexDaemon(Answer answer = Answer::Status, int32_t status = 0);
    ~IndexDaemon();
    IndexDaemon(const IndexDaemon &) = delete;
    IndexDaemon &operator=(const IndexDaemon &) = delete;
    std::vector<Notice> notices() const;

private:
    void serve();

    Answer answer_;
    int32_t status_;
    int listen_ = -1;
    int stop_[2] = {-1, -1};
    mutable std::mutex mutex_;
    std::vector<Notice> notices_;
    std::thread thread_;
};

} // namespace ylib_testing
