// The key index database beside a game file, its keys and the control file of a PGN file.
#include "src/games/GameIndex.h"

#include <algorithm>
#include <cctype>

#include "src/platform/File.h"
#include "src/platform/FileSystem.h"
#include "src/storage/Verifier.h"

namespace marvek {

namespace {

// Returns an upper-cased copy. Each byte goes through unsigned char, so bytes above 127 never
// reach std::toupper as negative values. ".pgn" and ".Pgn" both become ".PGN".
std::string UpperCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return char(std::toupper(c)); });
    return text;
}

// Where the extension starts: the last "." after the last "/", or the end.
std::size_t ExtensionStart(const std::string& path) {
    // Only '/' counts as a separator. For "a.b/game" the last dot lies before the last slash, so
    // the whole length is returned. For "dir/game.pgn" the dot's position is returned, and for
    // ".pgn" that position is 0.
    std::size_t dot = path.rfind('.');
    std::size_t slash = path.rfind('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path.size();
    return dot;
}

} // namespace

void TGameIndex::SetExtensions() {
    // Create, Open, Close-free Erase and the engine calls below name the database by its base name
    // only, so this runs right before them to give the engine the data, key and journal extensions
    // that Check also uses.
    BTSetExtensions("GMD", "GMX", "GM$");
}

bool TGameIndex::Create(const std::string& gameFile) {
    // Closing first writes back a database still open on this object before its files are
    // replaced. itsCreated is cleared so that after a false return Created() tells whether
    // creation failed (false) or the Open that follows it did (true).
    Close();
    itsCreated = false;
    // Every key allows duplicates, which IsComplete and Check both demand. The lengths are the
    // ones the key functions below cut or fill their keys to.
    const TKeyDescription keys[kKeyCount] = {{kNameKeyLength, true},
                                             {kNameKeyLength, true},
                                             {kEcoKeyLength, true},
                                             {kMovesKeyLength, true},
                                             {kDateKeyLength, true}};
    std::string base = BaseName(gameFile);
    SetExtensions();
    BTCreateDatabase(base, kSlotBytes, kKeyCount, keys);
    if (!IsamOK()) return false;
    itsCreated = true;
    return Open(gameFile, false);
}

bool TGameIndex::Open(const std::string& gameFile, bool readOnly) {
    Close();
    SetExtensions();
    BTOpenDatabase(itsDb, BaseName(gameFile), readOnly, false);
    // Clearing the handle on failure lets IsOpen, Close and the destructor treat the object as
    // closed.
    if (!IsamOK()) itsDb = nullptr;
    return itsDb != nullptr;
}

bool TGameIndex::Close() {
    // Closing an object that is not open succeeds without touching the engine, so Close may be
    // called any number of times, as Create, Open and the destructor do.
    if (itsDb == nullptr) return true;
    BTCloseDatabase(itsDb);
    itsDb = nullptr;
    return IsamOK();
}

bool TGameIndex::IsComplete() const {
    if (itsDb == nullptr) return false;
    // The engine numbers keys from 1 to kKeyCount.
    for (int key = 1; key <= kKeyCount; ++key)
        if (!BTKeyAllowsDuplicates(itsDb, key)) return false;
    return true;
}

int TGameIndex::AddGame(uint32_t offset, std::string_view white, std::string_view black, std::string_view eco,
                        std::string_view moveString, std::string_view date) {
    const std::string keys[kKeyCount] = {NameKey(white), NameKey(black), EcoKey(eco), MovesKey(moveString),
                                         DateKey(date)};
    for (int keyNr = 1; keyNr <= kKeyCount; ++keyNr) {
        // Every key gets the same reference, the game's byte offset. On a failure, the keys with
        // lower numbers stay added; the returned 1 to 5 tells which key stopped.
        BTAddKey(itsDb, keyNr, MakeIsamKey(keys[keyNr - 1]), RecRef(offset));
        if (!IsamOK()) return keyNr;
    }
    return 0;
}

TIndexCheck TGameIndex::Check(const std::string& gameFile) {
    TIndexCheck check;
    std::string base = BaseName(gameFile);
    // When neither file exists, the default kMissing is returned. When only one exists, the header
    // read goes on and reports the missing one.
    if (!FileExists(base + ".GMD") && !FileExists(base + ".GMX")) return check;
    TVerifyOptions options;
    options.itsBase = base;
    options.itsDataExt = "GMD";
    options.itsIndexExt = "GMX";
    options.itsJournalExt = "GM$";
    TVerifyReport report = ReadDatabaseHeaders(options);
    auto damaged = [&check](std::string fault) {
        check.itsHealth = TIndexHealth::kDamaged;
        check.itsFault = std::move(fault);
        return check;
    };
    if (!report.Opened()) {
        // The engine's open error text is the only sign here that another program holds the files.
        // Any other open failure counts as damage.
        if (report.itsOpenError.find("in use") != std::string::npos) {
            check.itsHealth = TIndexHealth::kInUse;
            return check;
        }
        return damaged(report.itsOpenError);
    }
    if (!report.itsFaults.empty()) return damaged(report.itsFaults.front());
    if (!report.itsIndexPresent) return damaged("its key file " + report.itsFiles.itsIndex + " is missing");
    const TDataHeader& data = report.itsHeader;
    if (data.itsIndexCount != kKeyCount || data.itsSlotBytes != kSlotBytes ||
        report.itsKeys.size() != std::size_t(kKeyCount))
        return damaged("it does not have the five keys of a game index");
    // No data record is ever written, so any slot in use or any free slot means the files are not
    // a game index.
    if (data.itsHighSlot != 0 || data.itsFreeCount != 0)
        return damaged("its data file holds " + std::to_string(data.itsHighSlot) +
                       " slots, a game index none");

    int64_t rowBytes = 0;
    int32_t pages = 0;
    for (const TKeyIndexReport& key : report.itsKeys) {
        const TKeyHeader& h = key.itsHeader;
        std::string name = "key " + std::to_string(key.itsKeyNr);
        if (h.itsDupsAllowed == 0) return damaged(name + " does not allow duplicates");
        // Every page in use holds 1 to 62 entries, and an index has a root exactly when it has
        // entries.
        int64_t inUse = int64_t(h.itsPageCount) - h.itsFreeCount;
        // For example, 100 entries on 2 pages in use pass. 130 entries on 2 pages fail, since 2
        // pages hold at most 124. 0 entries with a root page also fail.
        if ((h.itsEntryCount == 0) != (h.itsRootPage == 0) || inUse < 0 ||
            (h.itsEntryCount > 0 && (inUse == 0 || h.itsEntryCount < inUse || h.itsEntryCount > 62 * inUse)))
            return damaged(name + " holds " + std::to_string(h.itsEntryCount) + " entries on " +
                           std::to_string(inUse) + " pages");
        // Each game adds one entry to every key, so every key must count as many entries as key 1.
        const TKeyHeader& first = report.itsKeys.front().itsHeader;
        if (h.itsEntryCount != first.itsEntryCount)
            return damaged("key 1 holds " + std::to_string(first.itsEntryCount) + " games, " + name + " " +
                           std::to_string(h.itsEntryCount));
        rowBytes += h.itsPageBytes;
        pages = std::max(pages, h.itsPageCount);
    }
    // The key file must be one row longer than the largest key's page count, each row as wide as
    // one page of every key together. For example, five keys with 512-byte pages make rows of 2560
    // bytes, and a largest count of 3 pages needs 4 × 2560 = 10240 bytes.
    int64_t needed = (int64_t(pages) + 1) * rowBytes;
    if (report.itsIndexBytes != needed)
        return damaged("its key file holds " + std::to_string(report.itsIndexBytes) +
                       " bytes, its headers give " + std::to_string(needed));
    check.itsHealth = TIndexHealth::kSound;
    // Key 1's count, which the loop has shown equal to every other key's, is the number of games.
    check.itsGames = report.itsKeys.front().itsHeader.itsEntryCount;
    return check;
}

void TGameIndex::Erase(const std::string& gameFile) {
    SetExtensions();
    BTEraseDatabase(BaseName(gameFile));
}

std::string TGameIndex::DamagedText(const std::string& gameFile, const std::string& fault) {
    return "The index of " + gameFile + " is damaged (" + fault + ").";
}

std::string TGameIndex::InUseText(const std::string& gameFile) {
    return gameFile + " is being indexed or searched by another program.  Try again when it has finished.";
}

TGameFileKind TGameIndex::KindOf(const std::string& gameFile) {
    // The compared text includes the dot. A name without an extension gives "" and so kOther.
    std::string extension = UpperCase(gameFile.substr(ExtensionStart(gameFile)));
    if (extension == ".PGN") return TGameFileKind::kPGN;
    if (extension == ".GM2") return TGameFileKind::kGM2;
    return TGameFileKind::kOther;
}

std::string TGameIndex::BaseName(const std::string& gameFile) {
    return gameFile.substr(0, ExtensionStart(gameFile));
}

std::string TGameIndex::ControlFileName(const std::string& gameFile) {
    return BaseName(gameFile) + ".2PC";
}

std::string TGameIndex::NameKey(std::string_view name) {
    std::string key;
    // Only the first 30 characters are looked at before spaces are dropped, so a name with spaces
    // gives a shorter key: "Kasparov, G" becomes "KASPAROV,G".
    for (char c : name.substr(0, kNameKeyLength))
        if (c != ' ') key.push_back(char(std::toupper(static_cast<unsigned char>(c))));
    return key;
}

std::string TGameIndex::EcoKey(std::string_view eco) {
    // The ECO tag is cut to 3 characters but not padded, so "B2" stays two bytes.
    return std::string(eco.substr(0, kEcoKeyLength));
}

std::string TGameIndex::DateKey(std::string_view date) {
    std::string key;
    for (char c : date.substr(0, 10))
        if (c != '.') key.push_back(c);
    return key.size() == std::size_t(kDateKeyLength) ? key : std::string(kDateKeyLength, '?');
}

std::string TGameIndex::MovesKey(std::string_view moveString) {
    // Without a carriage return, find gives npos and min keeps 30. A 10-character string with its
    // "\r\n" gives those 10 characters followed by 20 zero bytes, and a longer string is cut at
    // 30.
    std::size_t end = moveString.find('\r');
    std::string key(moveString.substr(0, std::min<std::size_t>(end, kMovesKeyLength)));
    key.resize(kMovesKeyLength, '\0');
    return key;
}

std::string TGameIndex::MoveString(const TPackedMove* moves, int count) {
    std::string text;
    // Longer games are cut to 500 plies, so only their opening part is written.
    count = std::min(count, kMaxMoveStringPlies);
    text.reserve(std::size_t(count) * 2 + 2);
    for (int i = 0; i < count; ++i) {
        // Character 48 is '0', so square n becomes the character n places after '0'; from 12 and
        // to 28 give "<L".
        text.push_back(char(48 + moves[i].itsFrom));
        text.push_back(char(48 + moves[i].itsTo));
        if (moves[i].itsPromotion != 0) {
            text.push_back('/');
            text.push_back(char(48 + moves[i].itsPromotion));
        }
    }
    // MovesKey stops at this carriage return, so the key does not depend on the line end.
    text += "\r\n";
    return text;
}

bool TGameIndex::IsIndexed(const std::string& pgnFile) {
    std::string base = BaseName(pgnFile);
    std::string control = ControlFileName(pgnFile);
    if (!FileExists(control) || !FileExists(base + ".GMD") || !FileExists(base + ".GMX")) return false;
    std::string bytes;
    // Any read that does not yield exactly 4 bytes counts as not indexed. This includes the empty
    // control file that LockForBuilding leaves until a build writes its stamp.
    if (ReadFileBytes(control, &bytes, 8) != 0 || bytes.size() != 4) return false;
    uint32_t stored = 0;
    // The bytes are read least significant first, as WriteControlFile writes them: bytes 78 56 34
    // 12 (hex) give 0x12345678.
    for (int i = 3; i >= 0; --i) stored = stored << 8 | uint8_t(bytes[std::size_t(i)]);
    uint32_t stamp = 0;
    // A PGN file whose stamp cannot be read counts as not indexed.
    return FileStamp(pgnFile, &stamp) == 0 && stamp == stored;
}

int TGameIndex::LockForBuilding(const std::string& pgnFile, TFile& control) {
    // Created, or emptied once the lock is ours: the old stamp goes before the old index does.
    return control.Create(ControlFileName(pgnFile));
}

int TGameIndex::LockForReading(const std::string& pgnFile, TFile& control) {
    return control.Open(ControlFileName(pgnFile), TFileMode::kReadOnly);
}

int TGameIndex::WriteControlFile(const std::string& pgnFile, TFile& control, TControlStage* stage) {
    *stage = TControlStage::kOpen;
    uint32_t stamp = 0;
    int code = control.IsOpen() ? FileStamp(pgnFile, &stamp) : EBADF;
    if (code != 0) return code;
    *stage = TControlStage::kWrite;
    // Least significant byte first, the order IsIndexed reassembles.
    const uint8_t bytes[4] = {uint8_t(stamp), uint8_t(stamp >> 8), uint8_t(stamp >> 16),
                              uint8_t(stamp >> 24)};
    code = control.WriteAt(0, bytes, sizeof bytes);
    if (code != 0) return code;
    *stage = TControlStage::kClose;
    code = control.Close();
    // kNone is set only when every step has succeeded; a failed close leaves kClose.
    if (code == 0) *stage = TControlStage::kNone;
    return code;
}

} // namespace marvek
