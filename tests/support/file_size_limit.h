// A full disk for as long as it lives: no regular file this process writes
// may grow past a number of bytes, and a write past it fails (EFBIG)
// instead of raising SIGXFSZ. Tests of what a failed write leaves behind.
#pragma once

#include <signal.h>
#include <sys/resource.h>

namespace testsupport {

class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        struct sigaction ignore = {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        ok_ = getrlimit(RLIMIT_FSIZE, &saved_) == 0 && sigaction(SIGXFSZ, &ignore, &savedAction_) == 0;
        struct rlimit limit = saved_;
        limit.rlim_cur = bytes;
        ok_ = ok_ && setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &saved_);
        sigaction(SIGXFSZ, &savedAction_, nullptr);
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

    // Whether the limit holds (set up without an error).
    bool ok() const { return ok_; }

private:
    struct rlimit saved_ = {};
    struct sigaction savedAction_ = {};
    bool ok_ = false;
};

} // namespace testsupport
