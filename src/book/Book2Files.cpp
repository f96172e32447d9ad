// The book's file set: create, open (with rebuilds), close, rename, delete, and growth into a
// further position file.

#include "src/book/Book2.h"

#include "src/book/KeyFilter.h"
#include "src/book/PositionRecord.h"
#include "src/book/RecordCache.h"
#include "src/platform/Errors.h"
#include "src/platform/File.h"
#include "src/platform/FileLock.h"
#include "src/platform/FileSystem.h"
#include "src/services/MessageNumbers.h"
#include "src/services/StringTable.h"
#include "src/services/UserInterface.h"
#include "src/storage/IsamErrors.h"
#include "src/storage/IsamFormat.h"

#include <cerrno>
#include <cstring>

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace marvek {

namespace {

constexpr const char* kFileLetters = "MNOPQRSTUVWXYZ";

// Rebuilds take a position's key from its stored canonical position...
bool StoredPositionKey(const uint8_t* record, int length, int, TIsamKey& key) {
    constexpr size_t kAt = TPositionRecord::kPositionOffset;
    if (length < int(kAt) + kPositionKeyLength) return false;
    key = MakeIsamKey({reinterpret_cast<const char*>(record) + kAt, kPositionKeyLength});
    return true;
}

// ...and a name's key from the name stored in its record.
bool StoredNameKey(const uint8_t* record, int length, int, TIsamKey& key) {
    if (length < kNameSlotBytes) return false;
    int n = std::min<int>(record[38], kMaxNameLength);
    key = MakeIsamKey({reinterpret_cast<const char*>(record) + 39, static_cast<size_t>(n)});
    return true;
}

const TKeyDescription kPositionKeys[] = {{kPositionKeyLength, false}};
const TKeyDescription kNameKeys[] = {{kMaxNameLength, false}};

// The working copy every database of a book once shared.
constexpr const char* kLegacyWorkingCopy = ".SAV";

std::string DatabaseWords(int k) {
    if (k == 0) return "the name database";
    if (k == 1) return "the main database";
    return "position file " + std::to_string(k);
}

std::string Quoted(const std::string& name) {
    return "\"" + name + "\"";
}

// The data header at the start of a file; false when the file is shorter than one.
bool ReadDataHeader(const std::string& path, TDataHeader& header) {
    std::string bytes;
    if (ReadFileBytes(path, &bytes, kDataHeaderBytes) != 0 || bytes.size() < size_t(kDataHeaderBytes))
        return false;
    header = DecodeDataHeader(reinterpret_cast<const uint8_t*>(bytes.data()));
    return true;
}

// What the engine said when a rebuild failed, in words.
std::string RebuildFailureWords(int error, int osError, const std::string& workingCopy) {
    std::string words;
    if (error == isam::kWorkingCopyMove)
        words = "its data file could not be moved to " + workingCopy;
    else if (error == isam::kRebuildInterrupted)
        words = "the working copy " + workingCopy + " of an interrupted rebuild could not be put back";
    else
        words = "error " + std::to_string(error);
    if (osError != 0) words += " (" + std::string(std::strerror(osError)) + ")";
    return words;
}

} // namespace

int64_t& PositionFileSizeLimit() {
    static int64_t limit = 1799999999;
    return limit;
}

TBook2::TBook2() : itsRecord(kBookRecordBytes) {}

TBook2::~TBook2() {
    Close();
}

std::string TBook2::Extension(int k, char kind) {
    MARVEK_ASSERT(k >= 0 && k <= kMaxPositionFiles);
    std::string ext = "2";
    ext += k == 0 ? 'J' : kFileLetters[k - 1];
    ext += kind;
    return ext;
}

std::string TBook2::CleanBookName(const std::string& name) {
    std::filesystem::path path(name);
    std::string file = path.filename().string();
    std::string upper = file;
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return std::toupper(c); });
    size_t cut = upper.rfind(".2MD");
    if (cut != std::string::npos && cut + 4 == upper.size()) file.erase(cut);
    file.erase(std::remove(file.begin(), file.end(), '.'), file.end());
    path.replace_filename(file);
    return path.string();
}

std::string TBook2::FileName(int k, char kind) const {
    return itsExpandedName + "." + Extension(k, kind);
}

void TBook2::SetExtensions(int k) {
    BTSetExtensions(Extension(k, 'D'), Extension(k, 'X'), Extension(k, '$'));
    // Each database has a working copy of its own, so that after a crash it is clear whose it is.
    BTSetRebuildExtensions(Extension(k, 'S'), Extension(k, '@'));
}

bool TBook2::RebuildFile(const std::string& base, int k) {
    SetExtensions(k);
    if (k == 0)
        BTRebuildDatabase(base, kNameSlotBytes, 1, StoredNameKey, kNameKeys);
    else
        BTRebuildVariableDatabase(base, kPositionSlotBytes, 1, StoredPositionKey, kPositionKeys);
    return IsamOK();
}

void TBook2::RememberName(const std::string& name) {
    itsBaseName = name;
    itsExpandedName = ExpandedPath(name);
    itsFolder = std::filesystem::path(itsExpandedName).parent_path().string();
}

bool TBook2::DriveHasFreeSpace() const {
    return FreeBytes(itsFolder.empty() ? "." : itsFolder) > 0;
}

std::string TBook2::ReadOnlyFilesMessage(const std::string& name) {
    return "The files of the book " + Quoted(name) + " are read-only, so it is opened read-only.";
}

bool TBook2::Exists(const std::string& base) {
    return FileExists(base + "." + Extension(1, 'D')) || FileExists(base + "." + Extension(1, 'S')) ||
           FileExists(base + kLegacyWorkingCopy);
}

bool TBook2::HasWorkingCopy(int k) const {
    return FileExists(FileName(k, 'S'));
}

bool TBook2::DatabaseExists(int k) const {
    return FileExists(FileName(k, 'D')) || HasWorkingCopy(k);
}

int TBook2::LegacyWorkingCopyOwner() const {
    const std::string legacy = itsExpandedName + kLegacyWorkingCopy;
    TDataHeader header;
    if (!FileExists(legacy) || !ReadDataHeader(legacy, header)) return -1;
    int owner = -1;
    if (header.itsSlotBytes == kNameSlotBytes) {
        owner = 0;
    } else if (header.itsSlotBytes == kPositionSlotBytes) {
        // The position files were rebuilt in order, each one's data file made anew while the old
        // one waited in the working copy; until it is complete the new one has no key index.
        for (int k = 1; k <= kMaxPositionFiles && owner < 0; ++k) {
            TDataHeader made;
            if (!ReadDataHeader(FileName(k, 'D'), made) || made.itsSlotBytes != kPositionSlotBytes ||
                made.itsIndexCount < 1)
                owner = k;
        }
    }
    return owner >= 0 && !HasWorkingCopy(owner) ? owner : -1;
}

bool TBook2::AnyFileReadOnly() const {
    for (int k = 0; k <= kMaxPositionFiles; ++k)
        for (char kind : {'D', 'X', 'S'})
            if (std::string file = FileName(k, kind); FileExists(file) && marvek::IsReadOnly(file))
                return true;
    return false;
}

void TBook2::ClearReadOnlyAttributes() const {
    // Files copied from read-only media keep their attribute; on such media it stays.
    if (!DriveHasFreeSpace()) return;
    for (const std::string& file : MatchingFiles(itsExpandedName))
        if (marvek::IsReadOnly(file)) ClearReadOnly(file);
}

bool TBook2::CreatePositionFile(int k) {
    SetExtensions(k);
    BTCreateDatabase(itsExpandedName, kPositionSlotBytes, 1, kPositionKeys);
    if (IsamOK()) return true;
    itsErrorCode = IsamError();
    ShowInformation(0, kMsgCannotCreateMainFile);
    return false;
}

bool TBook2::Create(const std::string& name) {
    MARVEK_ASSERT(itsPositions[0] == nullptr);
    RememberName(name);
    // A book another program has open is not deleted under it, nor are its attributes touched.
    for (int k : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0}) {
        if (FileInUse(FileName(k, 'D'))) {
            itsErrorCode = isam::kIoError;
            ShowInformation(0, k == 0 ? kMsgCannotCreateNameFile : kMsgCannotCreateMainFile);
            return false;
        }
    }
    ClearReadOnlyAttributes();
    // An old book of this name must not lend its later position files to the new one, nor the
    // working copies of an unfinished rebuild, which the next open would put back.
    for (int k = 0; k <= kMaxPositionFiles; ++k) {
        for (char kind : {'D', 'S'}) {
            if (k == 0 && kind == 'D') continue;
            std::string file = FileName(k, kind);
            if (FileExists(file)) {
                ClearReadOnly(file);
                RemoveFile(file);
            }
        }
    }
    if (FileExists(itsExpandedName + kLegacyWorkingCopy)) RemoveFile(itsExpandedName + kLegacyWorkingCopy);
    itsErrorCode = 0;
    if (!CreatePositionFile(1)) return false;
    itsFileCount = 0;
    SetExtensions(0);
    BTCreateDatabase(itsExpandedName, kNameSlotBytes, 1, kNameKeys);
    if (!IsamOK()) {
        itsErrorCode = IsamError();
        ShowInformation(0, kMsgCannotCreateNameFile);
        return false;
    }
    return true;
}

void TBook2::OpenDatabase(IsamDatabase*& db, int k, int failMessage) {
    SetExtensions(k);
    BTOpenDatabase(db, itsExpandedName, itsReadOnly, itsSafeSave);
    // Records are read into buffers of the book's slot sizes: a file of other slots is damaged.
    if (IsamOK() && BTRecLength(db) == (k == 0 ? kNameSlotBytes : kPositionSlotBytes)) return;
    if (db != nullptr) BTCloseDatabase(db);
    db = nullptr;
    RaiseOpenFailure(k, LoadMessage(failMessage));
}

void TBook2::RaiseOpenFailure(int k, const std::string& message) {
    itsErrorCode = kBookOpenFailed;
    const std::string data = FileName(k, 'D');
    if (!FileInUse(data)) throw EBookNotOpened(message, TBookOpenFailure::kDamaged);
    // The lock tells who holds the book; a program that only reads it lets others read it too.
    std::vector<TLockHolder> holders = FileLockHolders(data);
    std::string text = "The book " + Quoted(itsBaseName) + " is open in another program";
    if (!holders.empty()) {
        const TLockHolder& holder = holders.front();
        text += " (" + (holder.itsProgram.empty() ? std::string() : holder.itsProgram + ", ") + "process " +
                std::to_string(holder.itsPid) + ")";
    }
    text += ".";
    bool readOnlyPossible =
        !itsReadOnly && !holders.empty() &&
        std::all_of(holders.begin(), holders.end(), [](const TLockHolder& h) { return h.itsShared; });
    if (readOnlyPossible) text += "  It can be opened read-only.";
    throw EBookNotOpened(text, TBookOpenFailure::kInUse, readOnlyPossible);
}

bool TBook2::BeingRebuilt(int k) const {
    TFileClaim probe;
    return probe.Claim(FileName(k, 'S')) == EWOULDBLOCK;
}

void TBook2::RaiseBeingRebuilt() {
    itsErrorCode = kBookOpenFailed;
    throw EBookNotOpened("The book " + Quoted(itsBaseName) +
                             " is being rebuilt by another program.  Try again when it has finished.",
                         TBookOpenFailure::kInUse);
}

void TBook2::RebuildDatabase(int k) {
    if (RebuildFile(itsExpandedName, k)) {
        // A working copy left behind would have the next rebuild roll back to it, undoing every
        // change made in between.
        if (!HasWorkingCopy(k)) return;
        itsErrorCode = kBookOpenFailed;
        throw EBookNotOpened("There was a problem rebuilding " + DatabaseWords(k) + ": its working copy " +
                                 FileName(k, 'S') + " could not be removed.",
                             TBookOpenFailure::kDamaged);
    }
    const int error = IsamError();
    const int osError = IsamOsError();
    if (osError == EWOULDBLOCK && !FileInUse(FileName(k, 'D')) && !FileInUse(FileName(k, 'S')))
        RaiseBeingRebuilt();
    if (osError == EWOULDBLOCK) RaiseOpenFailure(k, {});
    itsErrorCode = kBookOpenFailed;
    throw EBookNotOpened("There was a problem rebuilding " + DatabaseWords(k) + ": " +
                             RebuildFailureWords(error, osError, FileName(k, 'S')) + ".",
                         TBookOpenFailure::kDamaged);
}

void TBook2::Open(const std::string& name, bool readOnly, bool safeSave, bool rebuildNames,
                  bool rebuildPositions) {
    Close();
    RememberName(name);
    // A rebuild another program began after we looked for working copies, and that died before
    // it finished, leaves its working copy beside the file we opened: the next rebuild rolls back
    // to that copy and would undo whatever we write. So the open starts again, and this time
    // finishes that rebuild first.
    constexpr int kTries = 3;
    for (int attempt = 1; attempt <= kTries; ++attempt) {
        itsReadOnly = readOnly;
        itsSafeSave = safeSave;
        if (OpenFiles(rebuildNames, rebuildPositions)) return;
    }
    RaiseBeingRebuilt();
}

bool TBook2::OpenFiles(bool rebuildNames, bool rebuildPositions) {
    itsFilesReadOnly = false;
    itsErrorCode = 0;
    const int legacyOwner = LegacyWorkingCopyOwner();
    // A book whose data file a crashed rebuild left only in its working copy is still there.
    if (!DatabaseExists(1) && legacyOwner != 1)
        throw EDatabaseProblem(
            "Database file does not exist.  Folder or file name may have illegal characters.");
    // Files the user made read-only stay as they are: the book is read, never changed.
    if (!itsReadOnly && AnyFileReadOnly()) itsReadOnly = itsFilesReadOnly = true;

    // The databases to rebuild: those asked for, and those whose rebuild was left unfinished.
    int positionFiles = 0;
    while (positionFiles < kMaxPositionFiles &&
           (DatabaseExists(positionFiles + 1) || legacyOwner == positionFiles + 1))
        ++positionFiles;
    std::array<bool, kMaxPositionFiles + 1> rebuild{};
    bool anyRebuild = false;
    bool interrupted = false;
    for (int k = 0; k <= positionFiles; ++k) {
        const bool unfinished = HasWorkingCopy(k) || legacyOwner == k;
        rebuild[size_t(k)] = (k == 0 ? rebuildNames : rebuildPositions) || unfinished;
        anyRebuild = anyRebuild || rebuild[size_t(k)];
        interrupted = interrupted || unfinished;
    }
    // The working copy of a rebuild that is still running is not an interrupted one.
    for (int k = 0; k <= positionFiles; ++k)
        if (HasWorkingCopy(k) && BeingRebuilt(k)) RaiseBeingRebuilt();
    if (anyRebuild && itsReadOnly) {
        itsErrorCode = kBookOpenFailed;
        if (itsFilesReadOnly)
            throw EBookNotOpened("The files of the book " + Quoted(itsBaseName) +
                                     " are read-only, so it cannot be rebuilt.",
                                 TBookOpenFailure::kReadOnly);
        if (interrupted)
            throw EBookNotOpened("A rebuild of the book " + Quoted(itsBaseName) +
                                     " was interrupted; it must be finished before the book can be opened.",
                                 TBookOpenFailure::kDamaged);
        throw EBookNotOpened("The book " + Quoted(itsBaseName) +
                                 " is opened read-only, so it cannot be rebuilt.",
                             TBookOpenFailure::kReadOnly);
    }
    if (legacyOwner >= 0) {
        const std::string legacy = itsExpandedName + kLegacyWorkingCopy;
        if (int code = RenameFile(legacy, FileName(legacyOwner, 'S')); code != 0) {
            itsErrorCode = kBookOpenFailed;
            throw EBookNotOpened("There was a problem rebuilding " + DatabaseWords(legacyOwner) + ": " +
                                     legacy + " could not be renamed (" + std::strerror(code) + ").",
                                 TBookOpenFailure::kDamaged);
        }
    }
    for (int k = 1; k <= positionFiles; ++k)
        if (rebuild[size_t(k)]) RebuildDatabase(k);
    if (rebuild[0]) RebuildDatabase(0);
    try {
        for (int k = 1; k <= kMaxPositionFiles && FileExists(FileName(k, 'D')); ++k) {
            OpenDatabase(itsPositions[static_cast<size_t>(k - 1)], k, kMsgCannotOpenMainDatabase);
            itsFileCount = k;
        }
        MARVEK_ASSERT(itsFileCount >= 1);
        OpenDatabase(itsNames, 0, kMsgCannotOpenNameDatabase);
        // A rebuild in another program may have moved a database to its working copy after we
        // looked: what was opened may be its half-made new file, or one it has since removed in
        // rolling back. Our own rebuilds leave no working copy (RebuildDatabase sees to it), so
        // one nobody holds is another program's that died.
        bool inPlace = true;
        for (int k = 0; k <= kMaxPositionFiles; ++k) {
            if (HasWorkingCopy(k) && BeingRebuilt(k)) RaiseBeingRebuilt();
            IsamDatabase* db = k == 0 ? itsNames : itsPositions[static_cast<size_t>(k - 1)];
            inPlace = inPlace && !HasWorkingCopy(k) && (db == nullptr || BTStillInPlace(db));
        }
        if (!inPlace) Close();
        return inPlace;
    } catch (...) {
        Close();
        throw;
    }
}

void TBook2::CheckFilesInPlace() const {
    bool inPlace = itsNames == nullptr || BTStillInPlace(itsNames);
    for (int k = 0; k < itsFileCount && inPlace; ++k)
        inPlace = BTStillInPlace(itsPositions[static_cast<size_t>(k)]);
    if (inPlace) return;
    // Written now, a change would go into files that no longer have a name, and be lost.
    throw EDatabaseProblem("The files of the book " + Quoted(itsBaseName) +
                           " have been moved or deleted by another program since it was opened, so this "
                           "change cannot be saved.  Close the book and open it again.");
}

void TBook2::Close() {
    if (itsBulk.itsCache != nullptr) {
        // What a bulk update still keeps is written; a failure has been shown where it happened.
        try {
            if (itsFileCount > 0) WriteCachedRecords();
        } catch (...) {
            // Close runs from the destructor too, which must not throw.
        }
        DropCache();
    }
    for (int k = 1; k <= kMaxPositionFiles; ++k) {
        IsamDatabase*& db = itsPositions[static_cast<size_t>(k - 1)];
        if (db == nullptr) continue;
        BTCloseDatabase(db);
        if (!IsamOK() && itsErrorCode == 0) ShowInformation(0, kMsgCannotCloseMainFile);
        db = nullptr;
    }
    itsFileCount = 0;
    if (itsNames != nullptr) {
        BTCloseDatabase(itsNames);
        if (!IsamOK() && itsErrorCode == 0) ShowInformation(0, kMsgCannotCloseNameFile);
        itsNames = nullptr;
    }
}

void TBook2::EnsureRoom() {
    MARVEK_ASSERT(itsFileCount >= 1);
    IsamDatabase* last = itsPositions[static_cast<size_t>(itsFileCount - 1)];
    int64_t used = static_cast<int64_t>(BTUsedRecCount(last)) * BTRecLength(last);
    if (used <= PositionFileSizeLimit() || itsFileCount >= kMaxPositionFiles) return;
    int k = itsFileCount + 1;
    if (!CreatePositionFile(k)) return;
    itsFileCount = k;
    OpenDatabase(itsPositions[static_cast<size_t>(k - 1)], k, kMsgCannotOpenMainDatabase);
}

int32_t TBook2::PositionCount() {
    WriteCachedRecords();
    int32_t count = 0;
    for (int k = 0; k < itsFileCount; ++k) count += BTKeyEntryCount(itsPositions[static_cast<size_t>(k)], 1);
    return count;
}

int32_t TBook2::NameCount() {
    return itsNames == nullptr ? 0 : BTKeyEntryCount(itsNames, 1);
}

bool TBook2::Rename(const std::string& newName) {
    if (!DriveHasFreeSpace()) return false;
    int files = std::max(itsFileCount, 1);
    Close();
    std::string stem = std::filesystem::path(CleanBookName(newName)).filename().string();
    std::string target = (std::filesystem::path(itsFolder) / stem).string();
    bool ok = true;
    std::vector<std::pair<std::string, std::string>> moved;
    auto move = [&](int k, char kind, bool required) {
        std::string from = FileName(k, kind);
        if (!ok || (!required && !FileExists(from))) return;
        std::string to = target + "." + Extension(k, kind);
        if (RenameFile(from, to) != 0)
            ok = false;
        else
            moved.emplace_back(from, to);
    };
    for (int k = 1; k <= kMaxPositionFiles; ++k) {
        if (k > files && !FileExists(FileName(k, 'D'))) break;
        for (char kind : {'D', 'X'}) move(k, kind, true);
        for (char kind : {'$', '@', 'S'}) move(k, kind, false);
    }
    for (char kind : {'D', 'X'}) move(0, kind, true);
    for (char kind : {'$', '@', 'S'}) move(0, kind, false);
    if (!ok) {
        // Half a book under each name would open under neither: the moved files go back.
        for (auto file = moved.rbegin(); file != moved.rend(); ++file) RenameFile(file->second, file->first);
        const std::string old = itsExpandedName;
        Open(old, itsReadOnly, itsSafeSave);
        return false;
    }
    Open(target, itsReadOnly, itsSafeSave);
    return true;
}

bool TBook2::Delete() {
    if (!DriveHasFreeSpace()) return false;
    int files = std::max(itsFileCount, 1);
    Close();
    bool ok = true;
    auto remove = [&](int k, char kind, bool required) {
        std::string file = FileName(k, kind);
        if (!required && !FileExists(file)) return;
        if (RemoveFile(file) != 0) ok = false;
    };
    for (int k = 1; k <= kMaxPositionFiles; ++k) {
        if (k > files && !FileExists(FileName(k, 'D'))) break;
        for (char kind : {'D', 'X'}) remove(k, kind, true);
        for (char kind : {'$', '@', 'S'}) remove(k, kind, false);
    }
    for (char kind : {'D', 'X'}) remove(0, kind, true);
    for (char kind : {'$', '@', 'S'}) remove(0, kind, false);
    return ok;
}

} // namespace marvek
