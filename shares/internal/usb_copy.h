// What the copy-destination operations share: the keys of each kind of
// medium and the word to the system-control daemon.
#pragma once

namespace zelk::usbcopy {

struct Kind {
    const char *destKey;   // "/etc/zelkinfo.conf"
    const char *deviceKey; // "/tmp/usbdiskapplying"
    const char *pathKey;   // "/tmp/usbdiskapplying"
};

// The keys of kind 1 (USB) or 2 (SD); nullptr for another kind.
const Kind *FindKind(int kind);

// Sends signal 10 or 12 to the system-control daemon when this model has
// USB or SD copy; any other signal, or a model without either, sends
// nothing.
void TellDaemon(int sig);

}  // namespace zelk::usbcopy
