// A small encoder of class-log ring files, written from the file format
// alone, so tests can state the bytes a ring must hold after a write, and a
// reader of what a ring holds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ylib_testing {

struct Record {
    uint16_t level = 1;
    uint32_t time = 0;
    std::string source;
    std::string user;
    uint32_t eventId = 0;
    std::string args[4];
};

// The bytes of one record, its length field first.
std::string encode(const Record &record);

// A ring file's bytes, changed in place the way a writer changes the file.
class RingImage {
public:
    RingImage() = default;
    // Header "ZELK", zero, S, E.
    RingImage(uint32_t start, uint32_t end);
    static RingImage raw(std::string bytes);

    RingImage &header(uint32_t start, uint32_t end);
    // Only what a writer puts in a header it makes: magic, S and E.
    RingImage &fields(uint32_t start, uint32_t end);
    RingImage &put(uint32_t offset, const std::string &bytes);
    RingImage &marker(uint32_t offset) { return put(offset, std::string(2, '\0')); }
    const std::string &bytes() const { return bytes_; }

private:
    std::string bytes_;
};

uint32_t startOf(const std::string &ring);
uint32_t endOf(const std::string &ring);

// The records of a ring in ring order as a reader walks them (S up to the
// marker, then 16 up to E; or S up to E), each with its offset.
struct Placed {
    uint32_t offset;
    Record record;
};
std::vector<Placed> records(const std::string &ring);

// Sets the time field of the records at these offsets to zero after checking
// that each lies within [from, to]; false (with the offending offset in why)
// when one does not.
bool clearTimes(std::string &ring, const std::vector<uint32_t> &offsets, uint32_t from,
                uint32_t to, std::string &why);

} // namespace ylib_testing
