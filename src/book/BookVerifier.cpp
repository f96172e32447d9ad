/*
 * Checks a book on disk without changing it: first the storage of every position file and of the
 * names file through the storage verifier, then, only if that found nothing, each record. Position
 * records are checked for their fixed layout and, when the caller gives one, by a further
 * TRecordCheck such as PositionRecordCheck, which unpacks them in full. Each names-file entry must
 * lead to a slot holding the same name as its key. Faults collect as text in the report, each
 * prefixed with the file it concerns.
 */
#include "src/book/BookVerifier.h"

#include "src/book/Book2.h"
#include "src/book/PositionRecord.h"
#include "src/book/RichTextBuffer.h"
#include "src/chess/ChessPosition.h"
#include "src/platform/Errors.h"
#include "src/platform/File.h"
#include "src/storage/Verifier.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace marvek {

namespace {

std::string Str(int64_t n) {
    return std::to_string(n);
}

// File 0 is the names file, with fixed-size slots; files 1 and up are position files with
// variable-length records. A file the verifier cannot open adds one fault, with its open error,
// and nothing else.
void VerifyStorage(TBookVerifyReport& report, const std::string& base, int k, bool variable) {
    TVerifyOptions options;
    options.itsBase = base;
    options.itsDataExt = TBook2::Extension(k, 'D');
    options.itsIndexExt = TBook2::Extension(k, 'X');
    options.itsJournalExt = TBook2::Extension(k, '$');
    options.itsVariable = variable;
    TVerifyReport storage = VerifyDatabase(options);
    std::string what = k == 0 ? "names file" : "position file " + Str(k);
    if (!storage.Opened()) {
        report.itsFaults.push_back(what + ": " + storage.itsOpenError);
        return;
    }
    for (const std::string& fault : storage.itsFaults) report.itsFaults.push_back(what + ": " + fault);
}

// Walks a key index from its first entry; f gets each key and reference. Reading records in
// between does not move the index's cursor.
template <typename F>
void ForEachEntry(IsamDatabase* db, F f) {
    // An empty key makes the first search land on the smallest key of index 1; the walk ends when
    // the engine reports no further entry or an error.
    TIsamKey key = MakeIsamKey("");
    RecRef ref = BTFindAtLeast(db, 1, key);
    while (IsamOK()) {
        f(key, ref);
        BTNextEntry(db, 1, key, ref);
    }
}

// The layout every stored position record has, whatever its contents.
std::string CheckPositionRecord(const TIsamKey& key, const uint8_t* r, size_t length) {
    using R = TPositionRecord;
    // A little-endian 16-bit field, as Pack writes them.
    auto word = [r](size_t offset) { return size_t(r[offset] | r[offset + 1] << 8); };
    if (length < R::kHeaderSize) return "holds " + Str(int64_t(length)) + " bytes, fewer than a record's 53";
    if (r[0] != 0 || r[1] != 0 || r[2] != 0 || r[3] != 0) return "does not start with four zero bytes";
    size_t stated = word(R::kLengthOffset);
    if (stated != length)
        return "says it holds " + Str(int64_t(stated)) + " bytes but holds " + Str(int64_t(length));
    // The key's first byte must equal kPositionKeyLength and the bytes after it must repeat the
    // position stored in the record.
    if (key[0] != kPositionKeyLength ||
        std::memcmp(key.data() + 1, r + R::kPositionOffset, kPositionKeyLength) != 0)
        return "is stored under a key that is not its position";
    TPackedPosition position;
    std::memcpy(position.itsBytes.data(), r + R::kPositionOffset, position.itsBytes.size());
    try {
        // Pack stores the canonical position, so a stored position that still needs any transform
        // does not match how records are written.
        if (TChessPosition(position).CanonicalTransform().Any())
            return "its position is not in canonical form";
    } catch (const EMarvekError&) {
        // A board without the king of the side to move has no canonical form to compare with.
        return "its position has no king of the side to move";
    }
    size_t openingCode = r[R::kOpeningLengthOffset], candidates = r[R::kCandidateCountOffset],
           takeBacks = r[R::kTakeBackCountOffset];
    size_t marks = word(R::kScriptLengthOffset), comment = word(R::kCommentLengthOffset);
    if (openingCode > 11) return "has an opening code of " + Str(int64_t(openingCode)) + " characters";
    if (candidates > 30 || takeBacks > 30) return "has more than 30 candidates or take-back entries";
    if (comment > 60000) return "has a comment of more than 60000 bytes";
    // Example: a 3-character opening code, 2 candidates and 1 take-back with no comment or marks
    // give 53 + 3 + 2·5 + 10 = 76 bytes.
    size_t total = R::kHeaderSize + openingCode + R::kCandidateSize * candidates +
                   TTakeBack::kStoredSize * takeBacks + comment + marks;
    if (total != length)
        return "its parts add up to " + Str(int64_t(total)) + " bytes, not " + Str(int64_t(length));
    return {};
}

} // namespace

TRecordCheck PositionRecordCheck() {
    // Unpacks against the record's own stored position, which the layout check has already found
    // canonical, so no transform is applied; anything Unpack throws becomes the fault text.
    return [](const uint8_t* data, size_t length) -> std::string {
        try {
            TPositionRecord record;
            TRichTextBuffer comment;
            record.Unpack(data, length, TPositionRecord::StoredPosition(data, length), &comment);
        } catch (const std::exception& e) {
            return std::string("does not read back as a position record (") + e.what() + ")";
        }
        return {};
    };
}

TBookVerifyReport VerifyBook(const std::string& base, const TRecordCheck& check) {
    TBookVerifyReport report;
    // The book's main data file must exist, even though only the position and names files are
    // verified here.
    if (!FileExists(base + ".2MD")) {
        report.itsOpenError = "no book at " + base + " (its file " + base + ".2MD is missing)";
        return report;
    }
    int files = 0;
    while (files < kMaxPositionFiles && FileExists(base + "." + TBook2::Extension(files + 1, 'D'))) ++files;
    for (int k = 1; k <= files; ++k) VerifyStorage(report, base, k, true);
    VerifyStorage(report, base, 0, false);
    if (!report.itsFaults.empty()) {
        // Damaged storage is reported as it is; reading records through it could only add noise.
        report.itsOpened = true;
        return report;
    }

    report.itsOpened = true;
    // Reached only when the storage checks passed; the early return above leaves the file and
    // record counts unset.
    report.itsPositionFiles = files;
    // One buffer of the largest variable read serves every record in turn.
    std::vector<uint8_t> record(kMaxVariableRead);
    for (int k = 1; k <= files; ++k) {
        std::string what = "position file " + Str(k);
        // Selects file k's extensions before the open, which uses whichever extensions were set
        // last.
        TBook2::SetExtensions(k);
        IsamDatabase* db = nullptr;
        // Opened without journaling; a failure leaves db null and the loop goes on with the next
        // file.
        BTOpenDatabase(db, base, true, false);
        if (db == nullptr) {
            report.itsFaults.push_back(what + ": cannot be opened (error " + Str(IsamError()) + ")");
            continue;
        }
        ForEachEntry(db, [&](const TIsamKey& key, RecRef ref) {
            ++report.itsPositions;
            std::string where = what + ": record " + Str(ref);
            uint16_t length = BTGetVariableRec(db, ref, record.data());
            if (!IsamOK()) {
                report.itsFaults.push_back(where + ": cannot be read (error " + Str(IsamError()) + ")");
                return;
            }
            std::string fault = CheckPositionRecord(key, record.data(), length);
            // The caller's check runs only on records whose layout passed, so it can rely on the
            // counts and lengths agreeing.
            if (fault.empty() && check) fault = check(record.data(), length);
            if (!fault.empty()) report.itsFaults.push_back(where + ": " + fault);
        });
        BTCloseDatabase(db);
    }

    // The extensions of file 0 select the names file.
    TBook2::SetExtensions(0);
    IsamDatabase* names = nullptr;
    BTOpenDatabase(names, base, true, false);
    if (names == nullptr) {
        report.itsFaults.push_back("names file: cannot be opened (error " + Str(IsamError()) + ")");
        return report;
    }
    if (BTRecLength(names) != kNameSlotBytes) {
        // Its records could not be read into a name's slot.
        report.itsFaults.push_back("names file: its slots hold " + Str(BTRecLength(names)) + " bytes, not " +
                                   Str(kNameSlotBytes));
        BTCloseDatabase(names);
        return report;
    }
    ForEachEntry(names, [&](const TIsamKey& key, RecRef ref) {
        ++report.itsNames;
        std::array<uint8_t, kNameSlotBytes> slot{};
        BTGetRec(names, ref, slot.data());
        // A slot keeps the name's length in byte 38 and its characters from byte 39; the length is
        // capped at kMaxNameLength.
        std::string stored(reinterpret_cast<const char*>(slot.data()) + 39,
                           std::min<size_t>(slot[38], kMaxNameLength));
        if (!IsamOK())
            report.itsFaults.push_back("names file: record " + Str(ref) + " cannot be read");
        else if (stored != IsamKeyBytes(key))
            report.itsFaults.push_back("names file: the name \"" + std::string(IsamKeyBytes(key)) +
                                       "\" leads to record " + Str(ref) + ", which holds the name \"" +
                                       stored + "\"");
    });
    BTCloseDatabase(names);
    return report;
}

} // namespace marvek
