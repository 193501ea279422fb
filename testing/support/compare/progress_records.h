// Every progress record a run writes, in order. The progress file is written
// over its start again and again, so a reader of the file sees only the last
// record; in its place this puts a FIFO that keeps them all.
#pragma once

#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ylib_testing {

class ProgressRecords {
public:
    // Replaces the file at this path with a FIFO and reads it from now on.
    explicit ProgressRecords(std::string path = "/tmp/update.progress");
    ~ProgressRecords(); // removes the FIFO
    ProgressRecords(const ProgressRecords &) = delete;
    ProgressRecords &operator=(const ProgressRecords &) = delete;

    // The records so far as "<letter> <number>" ("P 60", "P -20"); a text
    // that is not a record shows as "?<text>".
    std::vector<std::string> records();

private:
    void drain();
    void readLoop();

    std::string path_;
    int fd_ = -1;
    int stop_[2] = {-1, -1};
    std::mutex mutex_;
    std::string text_;
    std::thread reader_;
};

} // namespace ylib_testing
