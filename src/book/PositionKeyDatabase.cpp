/*
 * Wraps the ISAM engine for a companion database without records: every create and open first sets
 * this database's extensions, since the engine uses whichever were set last, and the query methods
 * work on key index 1, whose entries carry the owner's value in their record reference.
 */
#include "src/book/PositionKeyDatabase.h"

#include "src/book/PositionKey.h"
#include "src/platform/Errors.h"
#include "src/platform/FileSystem.h"
#include "src/services/MessageNumbers.h"
#include "src/services/StringTable.h"

namespace marvek {

namespace {

constexpr int kSlotBytes = 32;
constexpr int kPositionsKey = 1;

} // namespace

void TPositionKeyDatabase::UseExtensions() const {
    BTSetExtensions(itsExtensions.itsData, itsExtensions.itsIndex, itsExtensions.itsJournal);
}

bool TPositionKeyDatabase::Create(const std::string& path) const {
    UseExtensions();
    // One key index of kPositionKeyLength-byte keys; false admits no duplicate keys.
    TKeyDescription keys[] = {{kPositionKeyLength, false}};
    BTCreateDatabase(path, kSlotBytes, 1, keys);
    return IsamOK();
}

bool TPositionKeyDatabase::Open(const std::string& path, bool journaled) {
    Close();
    UseExtensions();
    // The third argument false opens the files read-write.
    BTOpenDatabase(itsDatabase, path, false, journaled);
    if (IsamOK()) return true;
    itsDatabase = nullptr;
    return false;
}

void TPositionKeyDatabase::Close() {
    // Does nothing when nothing is open, so Open and the destructor can call it unconditionally.
    if (itsDatabase != nullptr) BTCloseDatabase(itsDatabase);
    itsDatabase = nullptr;
}

void TPositionKeyDatabase::RequireRoom(const std::string& path) {
    if (FreeBytes(path) < kMinimumFreeBytes) throw EDatabaseProblem(LoadMessage(kMsgNotEnoughDiskSpace));
}

int32_t TPositionKeyDatabase::Find(const TIsamKey& key, bool& found) {
    MARVEK_ASSERT(IsOpen());
    RecRef value = BTFindKey(itsDatabase, kPositionsKey, key);
    // The record reference of the found entry is the value the owner stored.
    found = IsamOK();
    return found ? value : 0;
}

void TPositionKeyDatabase::Add(const TIsamKey& key, int32_t value) {
    MARVEK_ASSERT(IsOpen());
    BTAddKey(itsDatabase, kPositionsKey, key, value);
}

void TPositionKeyDatabase::Remove(const TIsamKey& key, int32_t value) {
    MARVEK_ASSERT(IsOpen());
    BTDeleteKey(itsDatabase, kPositionsKey, key, value);
}

void TPositionKeyDatabase::Clear() {
    MARVEK_ASSERT(IsOpen());
    BTClearIndex(itsDatabase, kPositionsKey);
}

int32_t TPositionKeyDatabase::Count() {
    MARVEK_ASSERT(IsOpen());
    return BTKeyEntryCount(itsDatabase, kPositionsKey);
}

} // namespace marvek
