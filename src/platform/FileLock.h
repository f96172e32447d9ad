#pragma once

#include <string>

// Turns for processes that read, change and write back the same small file (an INI list, the
// settings record): each holds the lock file beside it from before the read until after the
// write, so that no change made in between is lost. The lock is advisory (flock) and is given up
// when the holder ends, also when it dies; the lock file itself stays, since deleting it would let
// two processes hold locks on two different files of the same name.

namespace marvek {

class TFileLock {
public:
    // Waits until this process holds "<guardedPath>.lock", creating it when missing.
    explicit TFileLock(const std::string& guardedPath);
    ~TFileLock();
    TFileLock(const TFileLock&) = delete;
    TFileLock& operator=(const TFileLock&) = delete;

    // 0 while the lock is held, else why it could not be taken (the folder cannot be written...).
    int Error() const { return itsError; }

    static std::string PathFor(const std::string& guardedPath) { return guardedPath + ".lock"; }

private:
    int itsFd = -1;
    int itsError = 0;
};

} // namespace marvek
