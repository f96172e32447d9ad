#include "src/platform/FileLock.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <vector>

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

int TFileClaim::Claim(const std::string& path) {
    Release();
    const int descriptor = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (descriptor < 0) return errno;
    // An open-file-description lock: it stays with this descriptor whatever else the process
    // opens and closes, and does not meet the flock locks of the files' ordinary opens.
    struct flock range {};
    range.l_type = F_WRLCK;
    range.l_whence = SEEK_SET;
    if (::fcntl(descriptor, F_OFD_SETLK, &range) != 0) {
        const int code = errno == EAGAIN || errno == EACCES ? EWOULDBLOCK : errno;
        ::close(descriptor);
        return code;
    }
    if (!StillNamed(descriptor, path)) {
        ::close(descriptor);
        return ENOENT;
    }
    itsFd = descriptor;
    return 0;
}

void TFileClaim::Release() {
    if (itsFd >= 0) ::close(itsFd);
    itsFd = -1;
}

bool StillNamed(int descriptor, const std::string& path) {
    struct stat held {};
    struct stat named {};
    return ::fstat(descriptor, &held) == 0 && ::stat(path.c_str(), &named) == 0 &&
           held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

int CreateLockedScratchFile(const std::string& folder, const std::string& prefix, const std::string& suffix,
                            std::string* path) {
    for (int attempt = 0; attempt < 10; ++attempt) {
        std::string name = folder + prefix + "XXXXXX" + suffix;
        std::vector<char> buffer(name.begin(), name.end());
        buffer.push_back('\0');
        const int descriptor = ::mkostemps(buffer.data(), int(suffix.size()), O_CLOEXEC);
        if (descriptor < 0) return -1;
        *path = buffer.data();
        int locked;
        do locked = ::flock(descriptor, LOCK_EX);
        while (locked != 0 && errno == EINTR);
        // A sweep in another process may have taken the name between making and locking it.
        if (locked == 0 && StillNamed(descriptor, *path)) return descriptor;
        ::close(descriptor);
    }
    return -1;
}

int RemoveAbandonedScratchFiles(const std::string& folder,
                                const std::function<bool(const std::string&)>& isScratch) {
    DIR* directory = ::opendir(folder.c_str());
    if (directory == nullptr) return 0;
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(directory))
        if (isScratch(entry->d_name)) names.emplace_back(entry->d_name);
    ::closedir(directory);

    int removed = 0;
    for (const std::string& name : names) {
        const std::string path = folder + name;
        const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (descriptor < 0) continue;
        // The lock is held while the name goes, so a process that locks the file after us sees
        // that its name is gone and makes another.
        if (::flock(descriptor, LOCK_EX | LOCK_NB) == 0 && StillNamed(descriptor, path) &&
            ::unlink(path.c_str()) == 0)
            ++removed;
        ::close(descriptor);
    }
    return removed;
}

} // namespace marvek
