// Writes to a peer that a library makes for us (the mail library's SMTP
// session) with SIGPIPE held off: a server that closes the connection in
// the middle would otherwise end the whole process, with no event and no
// log line. The write fails with EPIPE instead and the library reports it
// like any other failure.
#pragma once

#include <cerrno>
#include <csignal>
#include <ctime>
#include <pthread.h>

namespace ylib {

class SigpipeGuard {
public:
    SigpipeGuard()
    {
        sigemptyset(&pipe_);
        sigaddset(&pipe_, SIGPIPE);
        // One already pending for the thread is the caller's and stays so.
        sigset_t pending;
        sigemptyset(&pending);
        hadPending_ = sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
        blocked_ = pthread_sigmask(SIG_BLOCK, &pipe_, &old_) == 0;
    }
    ~SigpipeGuard()
    {
        if (!blocked_)
            return;
        const int err = errno;
        // A SIGPIPE raised by a write inside the guard is taken here, before
        // the old mask could deliver it.
        if (!hadPending_) {
            const timespec none{0, 0};
            while (sigtimedwait(&pipe_, nullptr, &none) == SIGPIPE) {
            }
        }
        pthread_sigmask(SIG_SETMASK, &old_, nullptr);
        errno = err;
    }
    SigpipeGuard(const SigpipeGuard &) = delete;
    SigpipeGuard &operator=(const SigpipeGuard &) = delete;

private:
    sigset_t pipe_;
    sigset_t old_;
    bool hadPending_ = false;
    bool blocked_ = false;
};

}  // namespace ylib
