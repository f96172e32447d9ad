#include "platform/FileLock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace marvek {

TFileLock::TFileLock(const std::string& guardedPath) {
    itsFd = ::open(PathFor(guardedPath).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (itsFd < 0) {
        itsError = errno;
        return;
    }
    while (::flock(itsFd, LOCK_EX) != 0) {
        if (errno == EINTR) continue;
        itsError = errno;
        ::close(itsFd);
        itsFd = -1;
        return;
    }
}

TFileLock::~TFileLock() {
    // Closing the descriptor gives the lock up.
    if (itsFd >= 0) ::close(itsFd);
}

} // namespace marvek
