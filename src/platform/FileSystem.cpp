/*
 * Answers file and folder questions with stat, statvfs and std::filesystem calls and reports
 * failures as errno values. FreeBytes and IsReadOnlyMedia first normalise the path and check the
 * test seam's folders, where the longest matching folder wins. Only when no seam folder matches do
 * they ask the file system about the nearest existing folder. DeleteMatching removes what
 * MatchingFiles lists. WriteFileAtomically writes a uniquely named sibling through TFile, flushes
 * and closes it, copies the old permission bits, renames it over the target and then syncs the
 * folder.
 */
#include "src/platform/FileSystem.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "src/platform/File.h"

namespace marvek {

namespace fs = std::filesystem;

namespace {

// The one seam that FreeSpaceSeam hands out. SeamFolder reads its list on every query, so an entry
// added at any time counts from the next call.
TFreeSpaceSeam gFreeSpaceSeam;

// Makes path absolute against the current folder and resolves "." and ".." by text alone,
// following no links. With cwd /home/u, "books/../a" becomes /home/u/a. If absolute fails, the
// path as given is normalised instead.
fs::path Normal(const std::string& path) {
    std::error_code error;
    fs::path absolute = fs::absolute(fs::path(path), error);
    if (error) absolute = fs::path(path);
    return absolute.lexically_normal();
}

// Whether folder contains path (or is it), compared by whole path components.
bool IsInside(const fs::path& path, const fs::path& folder) {
    // Compares whole components, so "/data/bookshelf/x" is not inside "/data/books" because
    // "bookshelf" differs from "books".
    auto p = path.begin();
    for (auto f = folder.begin(); f != folder.end(); ++f) {
        if (f->empty()) continue; // the trailing "/" of a folder written with one
        if (p == path.end() || *p != *f) return false;
        ++p;
    }
    return true;
}

// Scrambles a 64-bit value so that a small change in the input alters bits across the whole
// output. FileStamp XORs three of these together.
uint64_t Mix(uint64_t x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// stat follows symbolic links, so a link to a regular file counts as one.
bool IsRegularFile(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

} // namespace

TFreeSpaceSeam& FreeSpaceSeam() {
    return gFreeSpaceSeam;
}

namespace {

// The seam's entry for the folder nearest above path, nullptr when the seam has none.
const TFreeSpaceSeam::TFolder* SeamFolder(const fs::path& target) {
    // The longest normalised folder wins, so a seam entry for a subfolder overrides one for its
    // parent. Given "/t" and "/t/cd", the path "/t/cd/b" uses "/t/cd".
    const TFreeSpaceSeam::TFolder* best = nullptr;
    size_t bestLength = 0;
    for (const auto& entry : gFreeSpaceSeam.itsFolders) {
        // Normalised on each call, so entries may be relative or end in "/". A trailing slash
        // leaves an empty last component, which IsInside skips.
        fs::path folder = Normal(entry.itsFolder);
        size_t length = folder.native().size();
        if (IsInside(target, folder) && (best == nullptr || length > bestLength)) {
            best = &entry;
            bestLength = length;
        }
    }
    return best;
}

// A book is named by a base path whose files may not exist yet: the nearest folder that does
// stands for it.
bool StatNearest(fs::path existing, struct statvfs& info) {
    std::error_code error;
    // Climbs parent_path until something exists. It gives up once only the root remains and even
    // that cannot be found.
    while (!fs::exists(existing, error)) {
        if (!existing.has_relative_path()) return false;
        existing = existing.parent_path();
    }
    return ::statvfs(existing.c_str(), &info) == 0;
}

} // namespace

int64_t FreeBytes(const std::string& path) {
    fs::path target = Normal(path);
    // A seam match never reaches the file system. Set with 0 bytes marks the entry read-only.
    if (const TFreeSpaceSeam::TFolder* seam = SeamFolder(target)) return seam->itsFreeBytes;
    struct statvfs info {};
    if (!StatNearest(target, info)) return -1;
    // A read-only mount reports 0 like a full disk; IsReadOnlyMedia is how callers tell the two
    // apart.
    if (info.f_flag & ST_RDONLY) return 0;
    // Blocks available to unprivileged users times the fragment size. For example, 1000 blocks of
    // 4096 give 4096000.
    return static_cast<int64_t>(info.f_bavail) * static_cast<int64_t>(info.f_frsize);
}

bool IsReadOnlyMedia(const std::string& path) {
    fs::path target = Normal(path);
    if (const TFreeSpaceSeam::TFolder* seam = SeamFolder(target)) return seam->itsReadOnly;
    struct statvfs info {};
    return StatNearest(target, info) && (info.f_flag & ST_RDONLY) != 0;
}

bool IsReadOnly(const std::string& path) {
    struct stat info {};
    // Only the owner's write bit is read; group and other bits are ignored. A missing file is not
    // read-only.
    return ::stat(path.c_str(), &info) == 0 && (info.st_mode & S_IWUSR) == 0;
}

int ClearReadOnly(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return errno;
    if (info.st_mode & S_IWUSR) return 0;
    // The 07777 mask drops the file-type bits and keeps the permission and special bits, then the
    // owner's write bit is added.
    return ::chmod(path.c_str(), (info.st_mode & 07777) | S_IWUSR) == 0 ? 0 : errno;
}

int SetReadOnly(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return errno;
    // Clears the write bit for owner, group and others, while ClearReadOnly restores only the
    // owner's.
    return ::chmod(path.c_str(), (info.st_mode & 07777) & ~mode_t(S_IWUSR | S_IWGRP | S_IWOTH)) == 0 ? 0
                                                                                                     : errno;
}

int FileSize(const std::string& path, int64_t* size) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return errno;
    // Directories give EISDIR and other non-regular files give EINVAL; *size is left untouched in
    // both cases.
    if (!S_ISREG(info.st_mode)) return S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
    *size = info.st_size;
    return 0;
}

int FileStamp(const std::string& path, uint32_t* stamp) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return errno;
    // The +1 and +2 offsets keep equal inputs from cancelling out. Without them, nanoseconds 5 and
    // size 5 would give Mix(5)^Mix(5) = 0.
    uint64_t mixed = Mix(static_cast<uint64_t>(info.st_mtim.tv_sec)) ^
                     Mix(static_cast<uint64_t>(info.st_mtim.tv_nsec) + 1) ^
                     Mix(static_cast<uint64_t>(info.st_size) + 2);
    *stamp = static_cast<uint32_t>(mixed ^ (mixed >> 32));
    return 0;
}

std::vector<std::string> MatchingFiles(const std::string& base) {
    std::vector<std::string> found;
    // Splits off the folder part with its slash: "books/Game" gives prefix "books/" and name
    // "Game". With no slash, "." is listed and the results carry no prefix.
    size_t slash = base.find_last_of('/');
    std::string prefix = slash == std::string::npos ? std::string() : base.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? base : base.substr(slash + 1);
    // A base ending in "/" has no file name and matches nothing.
    if (name.empty()) return found;

    DIR* folder = ::opendir(prefix.empty() ? "." : prefix.c_str());
    if (folder == nullptr) return found;
    while (const dirent* entry = ::readdir(folder)) {
        std::string_view entryName(entry->d_name);
        // "Game" matches "Game", "Game.pgn" and "Game.a.b", but not "Games.pgn" or "Game-1".
        bool matches =
            entryName == name || (entryName.size() > name.size() &&
                                  entryName.substr(0, name.size()) == name && entryName[name.size()] == '.');
        if (matches && IsRegularFile(prefix + std::string(entryName)))
            found.push_back(prefix + std::string(entryName));
    }
    ::closedir(folder);
    // readdir returns names in no set order, so sorting makes the result repeatable.
    std::sort(found.begin(), found.end());
    return found;
}

int DeleteMatching(const std::string& base) {
    int first = 0;
    // Keeps deleting after a failure so that as many files as possible go; only the first error
    // code is kept.
    for (const std::string& path : MatchingFiles(base)) {
        int code = RemoveFile(path);
        if (code != 0 && first == 0) first = code;
    }
    return first;
}

int CreateFolder(const std::string& path) {
    if (FolderExists(path)) return 0;
    std::error_code error;
    fs::create_directories(fs::path(path), error);
    // An error whose value is 0 is turned into EIO, so a failure can never read as success.
    if (error) return error.value() != 0 ? error.value() : EIO;
    // Confirms that a folder now stands at path; anything else is reported as ENOTDIR.
    return FolderExists(path) ? 0 : ENOTDIR;
}

bool FolderExists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

int ReadFileBytes(const std::string& path, std::string* bytes, size_t maxBytes) {
    bytes->clear();
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno;
    char buffer[65536];
    int code = 0;
    while (bytes->size() < maxBytes) {
        // Each read is capped at the remaining allowance, so bytes never grows past maxBytes. With
        // maxBytes 100000, the first read asks for 65536 and the second for 34464.
        size_t want = std::min(sizeof buffer, maxBytes - bytes->size());
        ssize_t got = ::read(fd, buffer, want);
        if (got < 0) {
            if (errno == EINTR) continue;
            // On a read error, bytes keeps what was read so far alongside the returned code.
            code = errno;
            break;
        }
        if (got == 0) break;
        bytes->append(buffer, static_cast<size_t>(got));
    }
    ::close(fd);
    return code;
}

int WriteFileAtomically(const std::string& path, const void* data, size_t size) {
    struct stat old {};
    bool hadOld = ::stat(path.c_str(), &old) == 0;
    if (hadOld && S_ISDIR(old.st_mode)) return EISDIR;
    // Both checks run before the temporary file exists, so a refusal leaves nothing behind. A
    // missing target is fine.
    if (hadOld && (old.st_mode & S_IWUSR) == 0) return EACCES;

    // The name is path.new-<pid>-<n>: the pid keeps processes apart, and the atomic counter keeps
    // threads of one process apart.
    static std::atomic<unsigned> counter{0};
    std::string temporary =
        path + ".new-" + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1));
    TFile file;
    int code = file.Create(temporary);
    if (code != 0) return code;
    code = file.WriteAt(0, data, size);
    if (code == 0) code = file.Flush();
    int closed = file.Close();
    // Errors from writing, flushing and closing all block the rename; the first one is kept.
    if (code == 0) code = closed;
    // Copies the old file's permission bits before the rename, so the replaced name never shows
    // the new file's default mode. A chmod failure is ignored.
    if (code == 0 && hadOld) ::chmod(temporary.c_str(), old.st_mode & 07777);
    if (code == 0) code = RenameFile(temporary, path);
    if (code != 0) {
        // Any failure removes the temporary file and leaves the old file as it was.
        RemoveFile(temporary);
        return code;
    }

    // Make the rename itself durable; the data is already on disk, so a failure here loses nothing.
    size_t slash = path.find_last_of('/');
    std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return 0;
}

bool SameFile(const std::string& first, const std::string& second) {
    struct stat one {};
    struct stat two {};
    if (::stat(first.c_str(), &one) == 0 && ::stat(second.c_str(), &two) == 0)
        return one.st_dev == two.st_dev && one.st_ino == two.st_ino;
    // Reached when either path cannot be stat'ed, so "a/../b" equals "b", but a relative and an
    // absolute spelling of one path do not match.
    return fs::path(first).lexically_normal() == fs::path(second).lexically_normal();
}

} // namespace marvek
