#pragma once

#include <functional>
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

// A claim on a file for work that renames it (a rebuild moves a database to its working copy
// and back): it follows the file through its renames, and it is apart from the locks TFile takes,
// so the claiming process opens the file as usual. One claim of a file at a time, in this or any
// other process; it is given up when the claim ends, also when its process dies.
class TFileClaim {
public:
    TFileClaim() = default;
    ~TFileClaim() { Release(); }
    TFileClaim(const TFileClaim&) = delete;
    TFileClaim& operator=(const TFileClaim&) = delete;

    // 0 when the file is claimed, EWOULDBLOCK when another claim holds it, ENOENT when no file
    // has that name (also when it lost the name while being claimed).
    int Claim(const std::string& path);
    bool Holds() const { return itsFd >= 0; }
    void Release();

private:
    int itsFd = -1;
};

// Whether path still names the file open on descriptor: another process may remove or replace
// the name between our open and our lock, and a lock on a file that has lost its name guards
// nothing.
bool StillNamed(int descriptor, const std::string& path);

// Scratch files that live only while a process holds them (a work file of one import, say).
// Creates folder + prefix + six unique characters + suffix, locks it and returns its descriptor
// (the caller closes it, which lets the lock go), with its name in *path; -1 when it cannot.
int CreateLockedScratchFile(const std::string& folder, const std::string& prefix, const std::string& suffix,
                            std::string* path);
// Removes the files of folder whose names isScratch accepts and that no process holds locked:
// those left by a run that died. Returns how many went.
int RemoveAbandonedScratchFiles(const std::string& folder,
                                const std::function<bool(const std::string&)>& isScratch);

} // namespace marvek
