#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The one file layer every database goes through. Calls report failure as values (an errno
// code, 0 for success) and never throw. Tests can make the n-th write, flush, truncate or rename
// fail, which is how the storage engine's rollback paths are exercised without a real disk fault.

namespace marvek {

// kReadWrite takes the file for this open alone. kReadOnly shares it with other read-only opens,
// which cannot change it, but not with a read-write one. kReadShared reads a file other programs
// may hold too (a PGN file), without taking the lock.
enum class TFileMode { kReadOnly, kReadWrite, kReadShared };

class TFile {
public:
    TFile() = default;
    ~TFile();
    TFile(const TFile&) = delete;
    TFile& operator=(const TFile&) = delete;
    TFile(TFile&& other) noexcept;
    TFile& operator=(TFile&& other) noexcept;

    // Opens an existing file under its lock (see TFileMode): a file another open holds in a way
    // that excludes this one (in this or another process) fails with EWOULDBLOCK.
    int Open(const std::string& path, TFileMode mode);
    // Creates (or empties) a file and opens it read-write for exclusive use.
    int Create(const std::string& path);
    int Close();

    bool IsOpen() const { return itsFd >= 0; }
    // Whether path still names the open file: a rebuild in another program may have removed or
    // replaced it since it was opened.
    bool NamedBy(const std::string& path) const;

    // Reads up to count bytes at offset; *done receives how many were read (short at the end).
    int ReadAt(int64_t offset, void* data, size_t count, size_t* done);
    int WriteAt(int64_t offset, const void* data, size_t count);
    int Size(int64_t* size);
    int Truncate(int64_t size);
    int Flush();

    // Sets aside room on the disk for `bytes` past the file's end without changing its size, so
    // that a pass of writes growing the file into it cannot be stopped half-way by a full disk.
    // ENOSPC when the disk has no such room; 0 also where the file system cannot set room aside
    // (the writes are then on their own). ReleaseReserve (or any truncate) gives back what the
    // file did not grow into.
    int Reserve(int64_t bytes);
    int ReleaseReserve();

    // Write-behind: while on, a write that continues or overlaps a pending run of writes joins
    // it in memory, up to `bytes`. Two runs are kept, so that two streams of writes in order (new
    // pages at the end of a file and old ones rewritten in place) are both gathered. A run goes to
    // the file in one write when a write lands on it that cannot join it, when a write in a third
    // place needs its room (the run used least recently goes), when a read touches it, or when the
    // file is sized, truncated, flushed or closed. A failure of that write is reported by the call
    // that caused it. 0 writes the runs and turns write-behind off.
    int SetWriteBehind(size_t bytes);

    // Read-ahead: while on, a read that goes on from the last one (or from the bytes read ahead)
    // with a gap of at most an eighth of `bytes` reads `bytes` at once, and later reads inside
    // them are served from memory. Every write lands in those bytes too, so they never go stale;
    // pending write-behind runs are laid over them when they are read. 0 turns it off.
    void SetReadAhead(size_t bytes);

private:
    struct TRun {
        int64_t itsAt = 0;
        std::vector<char> itsBytes;
        uint64_t itsUsed = 0; // when a write last joined it, for choosing the one to send
        bool Overlaps(int64_t offset, size_t count) const {
            return !itsBytes.empty() && offset < itsAt + static_cast<int64_t>(itsBytes.size()) &&
                   itsAt < offset + static_cast<int64_t>(count);
        }
    };
    static constexpr size_t kRuns = 2;

    int WriteGathered(int64_t offset, const void* data, size_t count);
    int WriteDirect(int64_t offset, const void* data, size_t count);
    int WritePending();
    int WriteRun(TRun& run);
    bool ReadAhead(int64_t offset, size_t count);
    void LayOver(int64_t offset, const void* data, size_t count);

    int itsFd = -1;
    size_t itsPendingLimit = 0;
    uint64_t itsWritesGathered = 0;
    TRun itsRuns[kRuns];
    // The bytes read ahead: the file from itsAheadAt on, with every later write laid over. The
    // buffer keeps its size; itsAheadSize says how much of it holds the file.
    std::vector<char> itsAheadBytes;
    int64_t itsAheadAt = 0;
    size_t itsAheadSize = 0;
    size_t itsAheadLimit = 0;
    int64_t itsLastReadEnd = -1;
};

int RemoveFile(const std::string& path);
int RenameFile(const std::string& from, const std::string& to);
int CopyFile(const std::string& from, const std::string& to);
bool FileExists(const std::string& path);

// Whether some open (in this or another process) holds the lock of a file, shared or not.
bool FileInUse(const std::string& path);

// A process that holds the lock of a file, as the kernel lists it: its id, its program's name
// ("marvek", "marvek-cli"; empty when it cannot be read), and whether it only shares the file
// (a read-only open).
struct TLockHolder {
    int itsPid = 0;
    std::string itsProgram;
    bool itsShared = false;
};

// The holders of a file's lock; empty when there are none or the system does not tell.
std::vector<TLockHolder> FileLockHolders(const std::string& path);

// Test seam: counts calls of each kind and fails the chosen one with itsFailErrno (EIO unless a
// test wants, say, a full disk). A count of 0 means "never fail". Counters count from the moment
// they are set.
struct TFileFaults {
    int itsFailWriteAt = 0;
    int itsFailFlushAt = 0;
    int itsFailTruncateAt = 0;
    int itsFailRenameAt = 0;
    int itsFailReserveAt = 0;
    int itsFailErrno = EIO;
    // A simulated crash: after this many more writes every write, flush, truncate, rename, copy
    // and removal fails, as if the process had died there. Negative: no crash.
    int itsCrashAfterWrites = -1;
    int itsWrites = 0;
    int itsFlushes = 0;
    int itsTruncates = 0;
    int itsRenames = 0;
    int itsReserves = 0;
    // Runs as each existing file is opened (before it is), so a test can change the files
    // under an open as another process would.
    std::function<void(const std::string& path)> itsOnOpen;

    void Reset() { *this = TFileFaults(); }
};

TFileFaults& FileFaults();

} // namespace marvek
