// The found games, kept in the temporary file $SEARCH$.$$$ in the program folder.
#include "src/games/GameList.h"

#include <algorithm>

#include "src/platform/Folders.h"
#include "src/services/UserInterface.h"

namespace marvek {

namespace {

// Writes a length byte and then at most width bytes, so a 35-character Site keeps and records 30.
// The bytes after the text are not written; in Add they stay zero.
void PutShortString(uint8_t* at, int width, const std::string& text) {
    std::size_t length = std::min(text.size(), std::size_t(width));
    at[0] = uint8_t(length);
    std::copy_n(text.data(), length, at + 1);
}

std::string GetShortString(const uint8_t* at, int width) {
    // The length byte is capped at width, so a larger byte never reads into the next field.
    std::size_t length = std::min<std::size_t>(at[0], std::size_t(width));
    return std::string(reinterpret_cast<const char*>(at + 1), length);
}

void PutInt32(uint8_t* at, uint32_t value) {
    // Least significant byte first: 0x01020304 is stored as 04 03 02 01.
    for (int i = 0; i < 4; ++i) at[i] = uint8_t(value >> (8 * i));
}

uint32_t GetInt32(const uint8_t* at) {
    return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}

} // namespace

std::string TGameList::DefaultPath() {
    return ProgramFolder() + "$SEARCH$.$$$";
}

bool TGameList::Create(const std::string& path) {
    // Destroy closes and deletes any file this list made before and resets its counts.
    Destroy();
    itsPath = path;
    if (itsFile.Create(path) != 0) {
        UserInterface().ShowMessage("There was a problem creating the $SEARCH$.$$$ temporary file.");
        return false;
    }
    return true;
}

void TGameList::Destroy() {
    // If the file is not open, the path and counts are left as they are.
    if (!itsFile.IsOpen()) return;
    itsFile.Close();
    RemoveFile(itsPath);
    itsCount = 0;
    itsResults = {};
}

int TGameList::Add(int32_t fileIndex, uint32_t offset, const TGameSummary& summary) {
    // The record is zero-filled, so the unused tail of every short-string field is zeros.
    std::array<uint8_t, kRecordSize> record{};
    PutInt32(&record[0], uint32_t(fileIndex));
    PutInt32(&record[4], offset);
    PutShortString(&record[8], 30, summary.itsSite);
    PutShortString(&record[39], 30, summary.itsWhite);
    PutShortString(&record[70], 30, summary.itsBlack);
    // Only the year is kept: "1992.05.17" gives "1992", and a shorter date is stored whole.
    PutShortString(&record[101], 10, summary.itsDate.substr(0, 4));
    PutShortString(&record[112], 7, summary.itsResult);
    PutShortString(&record[120], 3, summary.itsECO);
    // Records sit end to end, record n at n × 124. The count and results advance only after a
    // successful write, so a failed Add leaves no gap.
    int code = itsFile.WriteAt(itsCount * kRecordSize, record.data(), record.size());
    if (code != 0) return code;
    ++itsCount;
    const std::string& result = summary.itsResult;
    // Any other result, "*" or an empty tag included, counts as unfinished.
    if (result == "1-0")
        ++itsResults[kWhiteWins];
    else if (result == "0-1")
        ++itsResults[kBlackWins];
    else if (result == "1/2-1/2")
        ++itsResults[kDraws];
    else
        ++itsResults[kUnfinished];
    return 0;
}

int TGameList::Clear() {
    itsCount = 0;
    itsResults = {};
    // The counts are reset even without an open file, and 0 is returned then.
    return itsFile.IsOpen() ? itsFile.Truncate(0) : 0;
}

bool TGameList::Entry(int64_t i, TGameListEntry& entry) {
    if (i < 0 || i >= itsCount) return false;
    std::array<uint8_t, kRecordSize> record{};
    std::size_t done = 0;
    // A short read, like a failed one, gives false.
    if (itsFile.ReadAt(i * kRecordSize, record.data(), record.size(), &done) != 0 || done != record.size())
        return false;
    entry.itsFileIndex = int32_t(GetInt32(&record[0]));
    entry.itsOffset = GetInt32(&record[4]);
    entry.itsSite = GetShortString(&record[8], 30);
    entry.itsWhite = GetShortString(&record[39], 30);
    entry.itsBlack = GetShortString(&record[70], 30);
    entry.itsYear = GetShortString(&record[101], 10);
    entry.itsResult = GetShortString(&record[112], 7);
    entry.itsECO = GetShortString(&record[120], 3);
    return true;
}

std::string TGameList::Statistics() const {
    // For example, 10 wins for White, 5 draws and 3 for Black give "10-5-3"; with 2 unfinished
    // games the text is "10-5-3-2".
    std::string text = std::to_string(itsResults[kWhiteWins]) + "-" + std::to_string(itsResults[kDraws]) +
                       "-" + std::to_string(itsResults[kBlackWins]);
    if (itsResults[kUnfinished] > 0) text += "-" + std::to_string(itsResults[kUnfinished]);
    return text;
}

} // namespace marvek
