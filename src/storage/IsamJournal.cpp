// Journaled mode: before-images of headers and pages, written ahead of every change, so that an
// operation either completes or leaves the files as they were.

#include "src/storage/IsamEngine.h"

#include <algorithm>
#include <cstring>

namespace marvek::isam {

namespace {

// Packs the key number into the high 32 bits and the page number into the low 32. Both pass
// through uint32_t, so a negative page number cannot spill sign bits into the key half. Key 2,
// page 5 gives 0x0000000200000005.
uint64_t PageTag(int keyNr, int32_t pageNr) {
    return static_cast<uint64_t>(static_cast<uint32_t>(keyNr)) << 32 | static_cast<uint32_t>(pageNr);
}

// Before-images are written only while a journaled operation is open; outside one, every
// journaling call below returns at once.
bool Appending(const IsamDatabase* db) {
    return db->itsJournaled && db->itsOp.itsActive;
}

// Entries go one after another at the operation's running length. The unflushed flag tells
// FlushJournal that a sync is owed before the files themselves are overwritten.
bool AppendJournal(IsamDatabase* db, const uint8_t* bytes, size_t count) {
    if (!WriteExact(db, db->itsJournalFile, db->itsOp.itsLength, bytes, count)) return false;
    db->itsOp.itsLength += static_cast<int64_t>(count);
    db->itsOp.itsUnflushed = true;
    return true;
}

// Cutting the journal back to its first byte empties it: entries begin at offset 1, so a length of
// 1 means there is nothing to undo.
bool ResetJournal(IsamDatabase* db) {
    if (db->itsJournalFile.Truncate(1) != 0) return Fail(kIoError);
    db->itsOp.itsLength = 1;
    db->itsOp.itsUnflushed = false;
    return FlushFile(db->itsJournalFile);
}

// Brings the in-memory headers back in line with the files after a rollback. Cursors are dropped
// because the pages they pointed into may have been put back.
bool ReloadHeaders(IsamDatabase* db) {
    uint8_t bytes[kKeyHeaderBytes];
    if (!ReadExact(db, db->itsDataFile, 0, bytes, kDataHeaderBytes)) return false;
    db->itsData = DecodeDataHeader(bytes);
    db->itsDataHeaderChanged = false;
    db->itsRowsPresent = 0;
    for (int k = 1; k <= db->itsIndexCount; ++k) {
        TKeyDesc& key = db->itsKeys[static_cast<size_t>(k)];
        if (!ReadExact(db, db->itsIndexFile, key.itsOffset, bytes, kKeyHeaderBytes)) return false;
        key.itsHeader = DecodeKeyHeader(bytes);
        key.itsHeaderChanged = false;
        key.itsCursor.itsValid = false;
        key.itsCursor.itsDepth = 0;
        // itsRowsPresent becomes the largest page count of any key, the same value ReplayJournal
        // derives.
        db->itsRowsPresent = std::max(db->itsRowsPresent, key.itsHeader.itsPageCount);
    }
    return true;
}

} // namespace

// When MarkChangesPending or a size query fails, itsStarted stays false, and both Finish's journal
// work and the destructor then leave the operation alone.
TOperation::TOperation(IsamDatabase* db, int undoneCode) : itsDb(db), itsUndoneCode(undoneCode) {
    // Inside an open journaled operation this one is nested: it shares the outer journal, and only
    // the outer operation commits or rolls back.
    if (db->itsJournaled && db->itsOp.itsActive) {
        itsNested = true;
        itsStarted = true;
        return;
    }
    if (!MarkChangesPending(db)) return;
    if (db->itsJournaled) {
        auto& op = db->itsOp;
        op.itsActive = true;
        op.itsDataWritten = false;
        op.itsIndexWritten = false;
        // Per-operation state: no header entry written yet (-1), nothing taken from a free chain,
        // no page images.
        std::fill(op.itsHeaderEntryAt.begin(), op.itsHeaderEntryAt.end(), -1);
        std::fill(op.itsTookFromFree.begin(), op.itsTookFromFree.end(), false);
        op.itsPages.clear();
        op.itsFreedSlots.clear();
        op.itsDataSize = 0;
        op.itsIndexSize = 0;
        // The sizes at the start are what rollback truncates back to, dropping slots and pages the
        // operation appended.
        if (db->itsDataFile.Size(&op.itsDataSize) != 0 ||
            (db->itsIndexFile.IsOpen() && db->itsIndexFile.Size(&op.itsIndexSize) != 0)) {
            op.itsActive = false;
            Fail(kIoError);
            return;
        }
    }
    itsStarted = true;
}

// Leaving scope without Finish or Unchanged rolls the operation back.
TOperation::~TOperation() {
    if (itsStarted && !itsFinished) Finish(false);
}

void TOperation::Unchanged() {
    itsFinished = true;
    if (itsStarted && !itsNested && itsDb->itsJournaled) {
        // Whatever the operation journaled is discarded without replay, since nothing in the files
        // was changed.
        if (itsDb->itsOp.itsLength > 1) ResetJournal(itsDb);
        itsDb->itsOp.itsActive = false;
    }
}

bool TOperation::Finish(bool ok) {
    itsFinished = true;
    IsamDatabase* db = itsDb;
    // Without a journal, or for a failed or nested start, the caller's result passes through
    // untouched.
    if (!db->itsJournaled || !itsStarted || itsNested) return ok;
    auto& op = db->itsOp;
    if (ok) {
        // Write-ahead order: the journal is synced before any changed page or header is written
        // over its before-image, so a crash mid-write can still be undone.
        ok = FlushJournal(db) && WriteChangedPages(db, false);
        if (ok && db->itsDataHeaderChanged) ok = WriteDataHeader(db);
        for (int k = 1; ok && k <= db->itsIndexCount; ++k)
            if (db->itsKeys[static_cast<size_t>(k)].itsHeaderChanged) ok = WriteKeyHeader(db, k);
        // Only the files this operation wrote need to reach the disk.
        ok = ok && (!op.itsDataWritten || FlushFile(db->itsDataFile)) &&
             (!op.itsIndexWritten || FlushFile(db->itsIndexFile));
        // Emptying the journal commits the operation; from then on there is nothing to undo.
        if (ok && db->itsJournalFile.Truncate(1) == 0) {
            db->itsOp.itsLength = 1;
            db->itsOp.itsUnflushed = false;
            db->itsJournalFile.Flush();
            op.itsActive = false;
            return true;
        }
        // A failed write, or a journal that would not truncate, falls through to the rollback with
        // the before-images still in place.
        ok = false;
    }

    // Roll back: forget what the cache holds, put the before-images back, and cut off what the
    // operation appended.
    DropPages(db, 0);
    // The operation is closed before replay so that Appending is false and the header writes the
    // replay makes are not journaled themselves.
    op.itsActive = false;
    bool restored = ReplayJournal(db);
    if (restored) {
        // Slots the operation freed get their saved first four bytes back. Walking backward means
        // that for a slot saved twice, the bytes recorded first are written last and stand.
        for (auto it = op.itsFreedSlots.rbegin(); it != op.itsFreedSlots.rend(); ++it) {
            int64_t offset = static_cast<int64_t>(it->first) * db->itsData.itsSlotBytes;
            restored = restored && WriteExact(db, db->itsDataFile, offset, it->second.data(), 4);
        }
        int64_t size = 0;
        // Files only shrink here: anything past the sizes taken at the start was appended by this
        // operation.
        if (restored && db->itsDataFile.Size(&size) == 0 && size > op.itsDataSize)
            restored = db->itsDataFile.Truncate(op.itsDataSize) == 0;
        if (restored && db->itsIndexFile.IsOpen() && db->itsIndexFile.Size(&size) == 0 &&
            size > op.itsIndexSize)
            restored = db->itsIndexFile.Truncate(op.itsIndexSize) == 0;
        restored = restored && FlushFile(db->itsDataFile) && FlushFile(db->itsIndexFile);
        // Headers are reread from the restored files, and the journal is emptied only after
        // everything above succeeded. On failure the journal stays for a later replay.
        restored = restored && ReloadHeaders(db) && ResetJournal(db);
    }
    if (!restored)
        Report(kReplayFailed);
    else if (itsUndoneCode != 0)
        Report(itsUndoneCode);
    // Always false: a rollback means the operation did not take effect, even when restoring
    // succeeded.
    return false;
}

// Saves a file's header (0 for the data file, else the key number) at most once per operation, as
// it stood before its first change. itsHeaderEntryAt keeps where the entry lies so
// NoteFreeHeadAfterTake can patch it.
bool JournalHeader(IsamDatabase* db, int fileNr) {
    if (!Appending(db)) return true;
    int64_t& at = db->itsOp.itsHeaderEntryAt[static_cast<size_t>(fileNr)];
    if (at >= 0) return true;
    uint8_t entry[4 + kKeyHeaderBytes + 4];
    PutU16(entry, kJournalHeaderTag);
    PutU16(entry + 2, static_cast<uint16_t>(fileNr));
    if (fileNr == 0)
        EncodeDataHeader(db->itsData, entry + 4);
    else
        EncodeKeyHeader(db->itsKeys[static_cast<size_t>(fileNr)].itsHeader, entry + 4);
    // -2 marks that nothing was taken from the free chain. ReplayJournal steps over a header entry
    // by 36 bytes, so this entry's size must stay equal to that.
    PutI32(entry + 4 + kKeyHeaderBytes, -2);
    // The entry's start is read before appending, because AppendJournal advances the length.
    int64_t offset = db->itsOp.itsLength;
    if (!AppendJournal(db, entry, sizeof entry)) return false;
    at = offset;
    return true;
}

// Must follow JournalHeader for the same file in the same operation; otherwise there is no entry
// to patch, and it fails with kIoError.
bool NoteFreeHeadAfterTake(IsamDatabase* db, int fileNr, int32_t freeHeadAfter) {
    if (!Appending(db)) return true;
    int64_t at = db->itsOp.itsHeaderEntryAt[static_cast<size_t>(fileNr)];
    if (at < 0) return Fail(kIoError);
    uint8_t value[4];
    PutI32(value, freeHeadAfter);
    // Overwrites the entry's trailing field in place with the free head after the take. Replay
    // writes it back as the link of the slot or page that was at the saved free head.
    if (!WriteExact(db, db->itsJournalFile, at + 4 + kKeyHeaderBytes, value, 4)) return false;
    db->itsOp.itsUnflushed = true;
    db->itsOp.itsTookFromFree[static_cast<size_t>(fileNr)] = true;
    return true;
}

// A linear search over the pages already covered in this operation.
bool JournalHasPage(const IsamDatabase* db, int keyNr, int32_t pageNr) {
    const auto& pages = db->itsOp.itsPages;
    return std::find(pages.begin(), pages.end(), PageTag(keyNr, pageNr)) != pages.end();
}

// A page handed out during the operation gets a tag but no image, so later JournalPage calls for
// it append nothing. Its earlier content is not restored.
void JournalNewPage(IsamDatabase* db, int keyNr, int32_t pageNr) {
    if (Appending(db) && !JournalHasPage(db, keyNr, pageNr))
        db->itsOp.itsPages.push_back(PageTag(keyNr, pageNr));
}

// Only the first change of a page in an operation saves its image; later changes find the tag and
// return.
bool JournalPage(IsamDatabase* db, int keyNr, int32_t pageNr, const TPage& page) {
    if (!Appending(db) || JournalHasPage(db, keyNr, pageNr)) return true;
    int keyLength = db->itsKeys[static_cast<size_t>(keyNr)].itsKeyLength;
    uint8_t packed[6 + kPageCapacity * (kMaxKeyLength + 9) + 8];
    size_t used = 0;
    PackPage(page, keyLength, packed, &used);
    // The tag and KeyNr take the place of the first four bytes; the page number and LeftChild
    // follow the image so that replay can restore all of it.
    uint8_t tail[8];
    PutI32(tail, pageNr);
    PutI32(tail + 4, page.itsLeft);
    // The count doubles as the entry's tag. For key length 10 and 3 entries, PackPage uses 6 + 3 ×
    // 19 = 63 bytes, and with the 8-byte tail the entry takes 71, the same amount ReplayJournal
    // steps over.
    PutU16(packed, page.itsCount);
    PutU16(packed + 2, static_cast<uint16_t>(keyNr));
    std::memcpy(packed + used, tail, 8);
    if (!AppendJournal(db, packed, used + 8)) return false;
    db->itsOp.itsPages.push_back(PageTag(keyNr, pageNr));
    return true;
}

// Syncs the journal only when something was appended or patched since the last sync.
bool FlushJournal(IsamDatabase* db) {
    if (!db->itsJournaled || !db->itsOp.itsUnflushed) return true;
    if (!FlushFile(db->itsJournalFile)) return false;
    db->itsOp.itsUnflushed = false;
    return true;
}

// Applies every before-image in the journal to the files and sets the in-memory headers to match.
// It leaves the journal itself in place; Finish empties it afterward.
bool ReplayJournal(IsamDatabase* db) {
    if (db->itsReadOnly) return Fail(kReplayOnReadOnly);
    int64_t size = 0;
    // The whole journal is read into memory, so sizes above 1 GiB are refused rather than
    // allocated.
    if (db->itsJournalFile.Size(&size) != 0 || size > (int64_t{1} << 30)) return Fail(kReplayFailed);
    std::vector<uint8_t> journal;
    try {
        journal.resize(static_cast<size_t>(size));
    } catch (const std::bad_alloc&) {
        return Fail(kReplayFailed);
    }
    size_t done = 0;
    if (db->itsJournalFile.ReadAt(0, journal.data(), journal.size(), &done) != 0 || done != journal.size())
        return Fail(kReplayFailed);

    // Byte 0 is not an entry; entries start at offset 1, matching ResetJournal.
    size_t pos = 1;
    while (pos + 2 <= journal.size()) {
        uint16_t tag = GetU16(&journal[pos]);
        if (tag == kJournalEndTag) break;
        if (pos + 4 > journal.size()) return Fail(kReplayFailed);
        uint16_t fileNr = GetU16(&journal[pos + 2]);
        if (tag == kJournalHeaderTag) {
            if (fileNr > db->itsIndexCount || pos + 36 > journal.size()) return Fail(kReplayFailed);
            const uint8_t* saved = &journal[pos + 4];
            int32_t freeHeadAfter = GetI32(saved + kKeyHeaderBytes);
            bool ok = true;
            if (fileNr == 0) {
                TDataHeader header = DecodeDataHeader(saved);
                // A saved data header whose slot size differs from the open file's is refused
                // rather than applied.
                if (header.itsSlotBytes != db->itsData.itsSlotBytes) return Fail(kReplayFailed);
                if (freeHeadAfter != -2) {
                    // The slot the operation took had its link overwritten; link it again.
                    uint8_t link[4];
                    PutI32(link, freeHeadAfter);
                    ok = header.itsFreeHead > 0 &&
                         WriteExact(db, db->itsDataFile,
                                    static_cast<int64_t>(header.itsFreeHead) * header.itsSlotBytes, link, 4);
                }
                db->itsData = header;
                ok = ok && WriteDataHeader(db);
            } else {
                TKeyHeader header = DecodeKeyHeader(saved);
                // As for the data file, a page taken from the key's free chain gets its link back,
                // written at that page's offset.
                if (freeHeadAfter != -2) {
                    uint8_t link[4];
                    PutI32(link, freeHeadAfter);
                    ok =
                        header.itsFreeHead > 0 &&
                        WriteExact(db, db->itsIndexFile, PageOffset(db, fileNr, header.itsFreeHead), link, 4);
                }
                db->itsKeys[fileNr].itsHeader = header;
                ok = ok && WriteKeyHeader(db, fileNr);
            }
            if (!ok) return Fail(kReplayFailed);
            pos += 36;
        } else if (tag >= 1 && tag <= kPageCapacity) {
            if (fileNr < 1 || fileNr > db->itsIndexCount) return Fail(kReplayFailed);
            int keyLength = db->itsKeys[fileNr].itsKeyLength;
            // imageBytes spans the two leftover bytes of the LeftChild field plus the entries.
            // With key length 10 and tag 3 it is 2 + 3 × 19 = 59, and the whole entry takes 4 + 59
            // + 8 = 71 bytes.
            size_t imageBytes = 2 + static_cast<size_t>(tag) * static_cast<size_t>(keyLength + 9);
            if (pos + 4 + imageBytes + 8 > journal.size()) return Fail(kReplayFailed);
            const uint8_t* image = &journal[pos + 4];
            int32_t pageNr = GetI32(image + imageBytes);
            int32_t left = GetI32(image + imageBytes + 4);
            if (pageNr < 1) return Fail(kReplayFailed);
            std::vector<uint8_t> packed(4 + imageBytes);
            PutU16(packed.data(), tag);
            PutI32(packed.data() + 2, left);
            // The page is rebuilt as PackPage lays it out: count, the full LeftChild from the
            // tail, then the entries, skipping the two leftover bytes.
            std::memcpy(packed.data() + 6, image + 2, imageBytes - 2);
            if (!WriteExact(db, db->itsIndexFile, PageOffset(db, fileNr, pageNr), packed.data(),
                            packed.size()))
                return Fail(kReplayFailed);
            pos += 4 + imageBytes + 8;
        } else {
            return Fail(kReplayFailed);
        }
    }
    // Page counts may have been restored to smaller values, so itsRowsPresent is derived again
    // from all keys.
    db->itsRowsPresent = 0;
    for (int k = 1; k <= db->itsIndexCount; ++k)
        db->itsRowsPresent =
            std::max(db->itsRowsPresent, db->itsKeys[static_cast<size_t>(k)].itsHeader.itsPageCount);
    if (!FlushFile(db->itsDataFile) || !FlushFile(db->itsIndexFile)) return Fail(kReplayFailed);
    return true;
}

} // namespace marvek::isam
