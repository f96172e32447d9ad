/*
 * Keeps a success count for each position, stored against that position's key in an indexed
 * database whose files share one base path and differ only by extension. RecordPath fixes that
 * base, and every file name is built from it, so create, open and rename each close the files and
 * record the new path first. Opening creates the files when the data file is missing. Renaming and
 * deleting walk the extension table and skip optional files that are absent. A count changes by
 * removing the position's entry and adding it again with the new value.
 */
#include "src/book/BookTrainingDatabase.h"

#include <limits>
#include <string>

#include "src/book/PositionKey.h"
#include "src/platform/Errors.h"
#include "src/platform/File.h"
#include "src/platform/FileSystem.h"
#include "src/platform/Folders.h"
#include "src/services/MessageNumbers.h"
#include "src/services/UserInterface.h"

namespace marvek {

namespace {

// The journal exists once the database has been opened, the message file only after a rebuild.
struct TTrainingFile {
    const char* itsExtension;
    // When set, an absent file is skipped by rename and delete instead of counting as a failure.
    bool itsOptional;
};
constexpr TTrainingFile kTrainingFiles[] = {{TBookTrainingDatabase::kDataExtension, false},
                                            {TBookTrainingDatabase::kIndexExtension, false},
                                            {TBookTrainingDatabase::kJournalExtension, true},
                                            {TBookTrainingDatabase::kMessageExtension, true}};

// Keeps everything up to and including the last slash: "/a/b/c" gives "/a/b/", and a path with no
// slash gives an empty string.
std::string FolderOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The base name a book's training files take when the book's data file gets newName.
std::string TrainingBaseName(const std::string& newName) {
    // Example: "dir/My.Book.2MD" keeps "My.Book.2MD", is cut at ".2MD" to "My.Book", and loses its
    // dots to become "MyBook". The match on ".2MD" is case-sensitive.
    size_t slash = newName.find_last_of('/');
    std::string name = slash == std::string::npos ? newName : newName.substr(slash + 1);
    size_t cut = name.find(".2MD");
    if (cut != std::string::npos) name.resize(cut);
    std::erase(name, '.');
    return name;
}

} // namespace

void TBookTrainingDatabase::RecordPath(const std::string& basePath) {
    itsBasePath = basePath;
    // Both paths are kept, and FileName builds every file name from the expanded one.
    itsExpandedPath = ExpandedPath(basePath);
}

std::string TBookTrainingDatabase::FileName(const char* extension) const {
    return itsExpandedPath + "." + extension;
}

bool TBookTrainingDatabase::CreateTrainingFiles(const std::string& basePath) {
    CloseTrainingFiles();
    RecordPath(basePath);
    std::string data = FileName(kDataExtension);
    // An existing data file is removed first, with its read-only flag cleared beforehand, so
    // Create starts without one.
    if (FileExists(data)) {
        ClearReadOnly(data);
        RemoveFile(data);
    }
    if (itsDatabase.Create(itsExpandedPath)) return true;
    itsCreateError = IsamError();
    ShowInformation(0, kMsgCannotCreateTrainingFiles);
    return false;
}

void TBookTrainingDatabase::OpenTrainingFiles(const std::string& basePath, bool reset) {
    CloseTrainingFiles();
    RecordPath(basePath);
    if (reset) DeleteTrainingFiles();
    // A failed creation shows its message but does not throw, so the Open below is still reached.
    if (!FileExists(FileName(kDataExtension))) CreateTrainingFiles(basePath);
    if (!itsDatabase.Open(itsExpandedPath, true))
        throw EDatabaseProblem("The training database could not be opened. Error=" +
                               std::to_string(IsamError()));
}

void TBookTrainingDatabase::CloseTrainingFiles() {
    itsDatabase.Close();
}

bool TBookTrainingDatabase::RenameTrainingFiles(const std::string& newBookFileName) {
    // With no free bytes at the expanded path, the files are neither closed nor renamed and stay
    // open under their old names.
    if (FreeBytes(itsExpandedPath) == 0) return false;
    std::string newName = TrainingBaseName(newBookFileName);
    // A name that leaves nothing would give hidden files named only by their extension.
    if (newName.empty()) return false;
    CloseTrainingFiles();
    MARVEK_ASSERT(FileExists(FileName(kDataExtension)));
    // The renamed files stay in the current folder; only the base name changes.
    std::string newBase = WithTrailingSlash(FolderOf(itsExpandedPath)) + newName;
    bool allRenamed = true;
    for (const TTrainingFile& file : kTrainingFiles) {
        std::string from = FileName(file.itsExtension);
        if (file.itsOptional && !FileExists(from)) continue;
        // A failed rename makes the result false but does not stop the loop, and the files are
        // reopened under the new base whatever the outcome.
        if (RenameFile(from, newBase + "." + file.itsExtension) != 0) allRenamed = false;
    }
    OpenTrainingFiles(newBase, false);
    return allRenamed;
}

bool TBookTrainingDatabase::DeleteTrainingFiles() {
    CloseTrainingFiles();
    bool allDeleted = true;
    for (const TTrainingFile& file : kTrainingFiles) {
        std::string path = FileName(file.itsExtension);
        if (file.itsOptional && !FileExists(path)) continue;
        // A required file goes to RemoveFile even when missing, and any nonzero result makes the
        // whole deletion report false.
        if (RemoveFile(path) != 0) allDeleted = false;
    }
    return allDeleted;
}

int32_t TBookTrainingDatabase::Lookup(const TIsamKey& key, bool& found) {
    int32_t count = itsDatabase.Find(key, found);
    // Any lookup error other than a missing key trips the assertion.
    MARVEK_ASSERT(found || IsamError() == kIsamKeyNotFound);
    return count;
}

void TBookTrainingDatabase::ChangeCount(const TPackedPosition& position, bool addOne, int32_t count,
                                        const char* operation) {
    MARVEK_ASSERT(IsOpen());
    TPositionKeyDatabase::RequireRoom(itsExpandedPath);
    TIsamKey key = PositionKey(position);
    bool found = false;
    int32_t old = Lookup(key, found);
    // Adding one saturates: at the largest int32_t the count stays there instead of wrapping to a
    // negative value.
    if (addOne) count = old < std::numeric_limits<int32_t>::max() ? old + 1 : old;
    std::string where = std::string(" in TBookTrainingDatabase.") + operation + "()";
    if (found) {
        // The old entry is removed before the new count is added, so the position keeps one entry;
        // found decides whether there is anything to remove.
        itsDatabase.Remove(key, old);
        if (!IsamOK()) throw EDatabaseProblem("Problem with BTDeleteKey()" + where);
    }
    itsDatabase.Add(key, count);
    if (!IsamOK()) {
        std::string message = "Problem with BTAddKey()" + where;
        // The journal undid the failed addition, but the deletion before it stands; putting the
        // old entry back keeps the count from being lost.
        if (found) itsDatabase.Add(key, old);
        throw EDatabaseProblem(message);
    }
}

void TBookTrainingDatabase::AddOneSuccessToBoard(const TPackedPosition& position) {
    ChangeCount(position, true, 0, "AddOneSuccessToBoard");
}

void TBookTrainingDatabase::SetThisBoardsSuccessTo(const TPackedPosition& position, int32_t count) {
    ChangeCount(position, false, count, "SetThisBoardsSuccessTo");
}

void TBookTrainingDatabase::RemoveBoard(const TPackedPosition& position) {
    MARVEK_ASSERT(IsOpen());
    TIsamKey key = PositionKey(position);
    bool found = false;
    int32_t count = Lookup(key, found);
    if (!found) return;
    itsDatabase.Remove(key, count);
    if (!IsamOK())
        throw EDatabaseProblem("Problem with BTDeleteKey() in TBookTrainingDatabase.RemoveBoard()");
}

bool TBookTrainingDatabase::BoardHasEntry(const TPackedPosition& position) {
    MARVEK_ASSERT(IsOpen());
    bool found = false;
    Lookup(PositionKey(position), found);
    return found;
}

int32_t TBookTrainingDatabase::SuccessesForBoard(const TPackedPosition& position) {
    // A closed database answers -1. An open one returns whatever Find gives, whether or not the
    // key was found.
    if (!IsOpen()) return -1;
    bool found = false;
    return Lookup(PositionKey(position), found);
}

int32_t TBookTrainingDatabase::BoardCount() {
    MARVEK_ASSERT(IsOpen());
    return itsDatabase.Count();
}

void TBookTrainingDatabase::EmptyTrainingDatabase() {
    MARVEK_ASSERT(IsOpen());
    itsDatabase.Clear();
    // A failure here is shown to the user, not raised, unlike ChangeCount and RemoveBoard, which
    // throw.
    if (!IsamOK()) UserInterface().ShowMessage("Problem emptying training database.");
}

} // namespace marvek
