// Clipboard work files in the program folder: made unique, locked while used, swept when abandoned.
#include "pgn/ClipboardWorkFile.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "app/UserInterface.h"
#include "platform/Folders.h"

namespace marvek {

namespace {

bool IsWorkFileName(const std::string& name) {
    const std::size_t prefix = std::strlen(kClipboardWorkFilePrefix);
    const std::size_t suffix = std::strlen(kClipboardWorkFileSuffix);
    return name.size() == prefix + 6 + suffix && name.starts_with(kClipboardWorkFilePrefix) &&
           name.ends_with(kClipboardWorkFileSuffix);
}

bool WriteAll(int descriptor, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        ssize_t wrote = ::write(descriptor, text.data() + done, text.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return false;
        done += std::size_t(wrote);
    }
    return true;
}

// Whether the name still leads to the file we hold: a sweep in another process may have taken
// the name away between making the file and locking it.
bool StillNamed(int descriptor, const std::string& path) {
    struct stat held {};
    struct stat named {};
    return ::fstat(descriptor, &held) == 0 && ::stat(path.c_str(), &named) == 0 &&
           held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

// Makes, locks and names a new empty work file; -1 when that cannot be done.
int MakeLockedWorkFile(std::string& path) {
    for (int attempt = 0; attempt < 10; ++attempt) {
        std::string name = ProgramFolder() + kClipboardWorkFilePrefix + "XXXXXX" + kClipboardWorkFileSuffix;
        std::vector<char> buffer(name.begin(), name.end());
        buffer.push_back('\0');
        const int descriptor =
            ::mkostemps(buffer.data(), int(std::strlen(kClipboardWorkFileSuffix)), O_CLOEXEC);
        if (descriptor < 0) return -1;
        path = buffer.data();
        int locked;
        do locked = ::flock(descriptor, LOCK_EX);
        while (locked != 0 && errno == EINTR);
        if (locked == 0 && StillNamed(descriptor, path)) return descriptor;
        ::close(descriptor);
    }
    return -1;
}

} // namespace

std::string ClipboardPgnText(const std::string& text) {
    const bool hasTagLine = text.starts_with('[') || text.find("\n[") != std::string::npos;
    return hasTagLine ? text : "[Event \"?\"]\n" + text;
}

int RemoveAbandonedClipboardWorkFiles() {
    const std::string folder = ProgramFolder();
    DIR* directory = ::opendir(folder.c_str());
    if (directory == nullptr) return 0;
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(directory))
        if (IsWorkFileName(entry->d_name)) names.emplace_back(entry->d_name);
    ::closedir(directory);

    int removed = 0;
    for (const std::string& name : names) {
        const std::string path = folder + name;
        const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (descriptor < 0) continue;
        // The lock is held while the name goes, so an import that locks the file after us sees
        // that its name is gone and makes another.
        if (::flock(descriptor, LOCK_EX | LOCK_NB) == 0 && StillNamed(descriptor, path) &&
            ::unlink(path.c_str()) == 0)
            ++removed;
        ::close(descriptor);
    }
    return removed;
}

TClipboardWorkFile::TClipboardWorkFile(const std::string& text) {
    RemoveAbandonedClipboardWorkFiles();
    std::string path;
    itsLock = MakeLockedWorkFile(path);
    if (itsLock >= 0 && WriteAll(itsLock, text)) {
        itsPath = path;
        return;
    }
    if (itsLock >= 0) {
        ::unlink(path.c_str());
        ::close(itsLock);
        itsLock = -1;
    }
    UserInterface().ShowMessage("Could not create a temporary work file in the program's directory.");
}

TClipboardWorkFile::~TClipboardWorkFile() {
    if (itsLock < 0) return;
    // Removed while still locked, so that no sweep can mistake it for an abandoned one.
    if (!itsPath.empty()) ::unlink(itsPath.c_str());
    ::close(itsLock);
}

} // namespace marvek
