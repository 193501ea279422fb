/*
 * Encodes and decodes the records of a ring file held in a string. A test can build the expected
 * bytes with encode and RingImage, blank the times of the real ring with clearTimes and compare
 * the two, or list what a ring holds with records. Numbers are copied in the machine's own byte
 * order in both directions. The load helpers do no bounds check, so their callers test the size
 * first.
 */
#include "testing/support/compare/event_log.h"

#include <cstring>

namespace ylib_testing {

namespace {

void append16(std::string &out, uint16_t v)
{
    out.append(reinterpret_cast<const char *>(&v), 2);
}
void append32(std::string &out, uint32_t v)
{
    out.append(reinterpret_cast<const char *>(&v), 4);
}
uint16_t load16(const std::string &s, size_t at)
{
    uint16_t v = 0;
    std::memcpy(&v, s.data() + at, 2);
    return v;
}
uint32_t load32(const std::string &s, size_t at)
{
    uint32_t v = 0;
    std::memcpy(&v, s.data() + at, 4);
    return v;
}

} // namespace

std::string encode(const Record &r)
{
    // 24 is the fixed part: 2 + 2 + 4 + 2 + 2 + 4 bytes and four 2-byte argument sizes. Source
    // "ab", user "c" and no arguments give 27. The length field has 16 bits, so the total must
    // stay below 65536.
    size_t total = 24 + r.source.size() + r.user.size();
    for (const std::string &a : r.args)
        total += a.size();
    std::string out;
    append16(out, static_cast<uint16_t>(total));
    append16(out, r.level);
    append32(out, r.time);
    append16(out, static_cast<uint16_t>(r.source.size()));
    append16(out, static_cast<uint16_t>(r.user.size()));
    append32(out, r.eventId);
    for (const std::string &a : r.args)
        append16(out, static_cast<uint16_t>(a.size()));
    out += r.source;
    out += r.user;
    for (const std::string &a : r.args)
        out += a;
    return out;
}

RingImage::RingImage(uint32_t start, uint32_t end)
{
    header(start, end);
}

RingImage RingImage::raw(std::string bytes)
{
    RingImage image;
    image.bytes_ = std::move(bytes);
    return image;
}

RingImage &RingImage::header(uint32_t start, uint32_t end)
{
    std::string h = "ZELK";
    append32(h, 0);
    append32(h, start);
    append32(h, end);
    return put(0, h);
}

RingImage &RingImage::fields(uint32_t start, uint32_t end)
{
    std::string s, e;
    append32(s, start);
    append32(e, end);
    // Bytes 4 to 7 of an existing image are left as they were, where header would set them to
    // zero.
    return put(0, "ZELK").put(8, s).put(12, e);
}

RingImage &RingImage::put(uint32_t offset, const std::string &bytes)
{
    // Writing past the end fills the gap with zeros: 2 bytes at offset 20 of a 16-byte image make
    // it 22 long.
    if (bytes_.size() < offset + bytes.size())
        bytes_.resize(offset + bytes.size(), '\0');
    bytes_.replace(offset, bytes.size(), bytes);
    return *this;
}

uint32_t startOf(const std::string &ring)
{
    return ring.size() >= 16 ? load32(ring, 8) : 0;
}
uint32_t endOf(const std::string &ring)
{
    return ring.size() >= 16 ? load32(ring, 12) : 0;
}

namespace {

bool decodeAt(const std::string &ring, uint32_t at, Record &r, uint16_t &len)
{
    if (at + 24 > ring.size())
        return false;
    len = load16(ring, at);
    // A marker reads as length 0 and is refused here, or by the size test above near the end of
    // the ring; that is what ends a walk to the marker.
    if (len < 24 || at + len > ring.size())
        return false;
    r.level = load16(ring, at + 2);
    r.time = load32(ring, at + 4);
    const uint16_t cbSource = load16(ring, at + 8);
    const uint16_t cbUser = load16(ring, at + 10);
    r.eventId = load32(ring, at + 12);
    size_t p = at + 24;
    r.source = ring.substr(p, cbSource);
    p += cbSource;
    r.user = ring.substr(p, cbUser);
    p += cbUser;
    for (int i = 0; i < 4; ++i) {
        const uint16_t n = load16(ring, at + 16 + 2 * static_cast<uint32_t>(i));
        r.args[i] = ring.substr(p, n);
        p += n;
    }
    // The texts must fill the record exactly: with a length of 27 the six sizes have to add up to
    // 3.
    return p == at + len;
}

void walk(const std::string &ring, uint32_t from, uint32_t to, bool toMarker,
          std::vector<Placed> &out)
{
    uint32_t at = from;
    while (toMarker || at < to) {
        Record r;
        uint16_t len = 0;
        if (!decodeAt(ring, at, r, len))
            return;
        out.push_back({at, r});
        at += len;
    }
}

} // namespace

std::vector<Placed> records(const std::string &ring)
{
    std::vector<Placed> out;
    const uint32_t s = startOf(ring);
    const uint32_t e = endOf(ring);
    if (s <= e) {
        walk(ring, s, e, false, out);
    } else {
        // toMarker makes walk ignore its upper bound, so the 0 has no effect.
        walk(ring, s, 0, true, out);
        walk(ring, 16, e, false, out);
    }
    return out;
}

bool clearTimes(std::string &ring, const std::vector<uint32_t> &offsets, uint32_t from,
                uint32_t to, std::string &why)
{
    for (uint32_t at : offsets) {
        if (at + 8 > ring.size()) {
            why = "no record at " + std::to_string(at);
            return false;
        }
        const uint32_t t = load32(ring, at + 4);
        if (t < from || t > to) {
            why = "time " + std::to_string(t) + " of the record at " + std::to_string(at);
            return false;
        }
        // Earlier records are already zeroed when a later one fails, and an offset listed twice is
        // checked the second time against 0.
        std::memset(ring.data() + at + 4, 0, 4);
    }
    return true;
}

} // namespace ylib_testing
