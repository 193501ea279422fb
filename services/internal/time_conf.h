// What the time operations share: the safe forms of time servers and zone
// names, and the NTP daemon's configuration as lines in memory.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ylib::timeconf {

// An IPv4 or IPv6 address, or a host name of letter, digit and hyphen
// labels, at most 63 characters: a server line never gets a second word
// (which the daemon would take as an option).
bool TimeServerValid(std::string_view server);

// "/"-joined components of [A-Za-z0-9_+-]: no "." or ".." component, no
// leading or doubled "/", so the name stays inside the zone folder.
bool ZoneNameValid(std::string_view zone);

// "/etc/ntp.conf" as lines without their newlines, edited by the line rules
// of the NTP settings and written back whole.
class NtpConf {
public:
    // Reads the file; a missing one is empty. false (error state set) when
    // it cannot be read.
    bool Load(const char *path);
    // Replaces the first line holding key (as whole words, comments never)
    // by line, or appends line when none does.
    void Set(std::string_view key, std::string_view line);
    // Drops the first line holding key.
    void Remove(std::string_view key);
    // Drops the first line that is "restrict" and exactly one more word.
    void RemoveSingleRestrict();
    std::string Content() const;
    const std::string &Original() const { return original_; }
    bool Existed() const { return existed_; }

private:
    std::vector<std::string> lines_;
    std::string original_;
    bool existed_ = false;
};

// The lines' file replaced by content in one step, keeping its owner and
// mode (0644 root for a new one). 0 or an error code.
int ReplaceNtpConf(const char *path, const NtpConf &conf, std::string_view content);

} // namespace ylib::timeconf
