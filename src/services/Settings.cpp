/*
 * Holds the program's settings as one fixed-size byte record, read and written at fixed offsets:
 * integers little-endian, texts as a length byte and a zero-padded slot. SettingsFields.def lists
 * the named fields and is included three times under different macros, to set initial values,
 * factory values and the by-name field table. Start-up command lists, game list columns and
 * training blocks lie outside it and are placed by offset arithmetic here. Loading falls back to
 * factory values when the record fails IsValid. Saving lays only the fields changed since the last
 * load or save over what the store now holds, which is why each ends with RememberAsStored.
 */
#include "src/services/Settings.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "src/platform/Errors.h"
#include "src/platform/File.h"
#include "src/platform/FileSystem.h"
#include "src/platform/Folders.h"
#include "src/platform/SettingsStore.h"
#include "src/platform/Utf8.h"
#include "src/services/MessageNumbers.h"
#include "src/services/StringTable.h"

namespace marvek {

namespace {

// Copied to the start of every record by InitialValues and FactorySettings without its terminating
// zero, which is why the length below subtracts one; the byte after it is set separately.
constexpr char kMarker[] = "Marvek Preferences File";
constexpr size_t kMarkerLength = sizeof kMarker - 1;
// Start of the Winboard start-up command list; each line takes kStartupCommandLength + 1 bytes, as
// CommandOffset computes.
constexpr size_t kWinboardCommandsOffset = 3093;
constexpr size_t kUciCommandsOffset = 4713;
// kGameListColumns values of four bytes each, column n at this offset plus 4 × n.
constexpr size_t kGameListColumnsOffset = 6556;

// Offsets of one training mode's settings; 0 where the mode has no such field.
struct TTrainingOffsets {
    size_t itsComputerPlays;
    size_t itsComputerMustPlayTop;
    size_t itsHumanMustPlayTop;
    size_t itsShowNotInBook;
    size_t itsShowNoMoreCandidates;
    size_t itsShowComplete;
    size_t itsHideInformation;
    size_t itsRewindTo;
    size_t itsInARowToComplete;
    size_t itsFirstTimeCredit;
};

// Row n holds training mode n. Mode 0 has no completion fields, so those are 0. In mode 1 the two
// four-byte counts fill 2388 to 2391 and 2392 to 2395, which is why mode 2 begins at 2396.
constexpr TTrainingOffsets kTraining[TSettings::kTrainingModes] = {
    {2373, 2374, 2375, 2376, 2377, 0, 2378, 2379, 0, 0},
    {2380, 2381, 2382, 2383, 2384, 2385, 2386, 2387, 2388, 2392},
    {2396, 2397, 2398, 2399, 2400, 2401, 2402, 2403, 2404, 2408},
};

const TTrainingOffsets& Training(int mode) {
    MARVEK_ASSERT(mode >= 0 && mode < TSettings::kTrainingModes);
    return kTraining[mode];
}

// Only for the fields mode 0 lacks: asking for one of them with mode 0 finds offset 0 and trips
// the assertion instead of touching the marker's first byte.
size_t CompletionOffset(int mode, size_t TTrainingOffsets::*field) {
    size_t offset = Training(mode).*field;
    MARVEK_ASSERT(offset != 0);
    return offset;
}

size_t CommandOffset(size_t listOffset, int line) {
    MARVEK_ASSERT(line >= 0 && line < TSettings::kStartupCommandLines);
    return listOffset + static_cast<size_t>(line) * (TSettings::kStartupCommandLength + 1);
}

// --- Values the field table refers to.

std::string FilesPath(const char* rest) {
    return MarvekFilesFolder() + rest;
}

std::string ProgramPath(const char* rest) {
    return ProgramFolder() + rest;
}

// The engines a Linux system installs from its packages; none when they are missing.
std::string DefaultWinboardEnginePath() {
    return FindInstalledProgram("fairymax");
}

std::string DefaultUciEnginePath() {
    return FindInstalledProgram("stockfish");
}

// The first character of a string-table message, or a blank when the message is empty.
char FirstLetter(int number) {
    std::string text = LoadMessage(number);
    return text.empty() ? ' ' : text.front();
}

// The message reads: what, then the quoted SettingsValuePath(), then strerror's text for the code.
[[noreturn]] void RaiseStoreError(const char* what, int code) {
    throw EMarvekError(std::string(what) + " \"" + SettingsValuePath() + "\": " + std::strerror(code));
}

} // namespace

// --- Raw access

TSettings::TSettings() {
    // Every record starts from initial values with a valid end marker, before any load fills it.
    InitialValues();
}

int TSettings::Byte(size_t offset) const {
    MARVEK_ASSERT(offset < kSize);
    return itsBytes[offset];
}

void TSettings::SetByte(size_t offset, int value) {
    MARVEK_ASSERT(offset < kSize && value >= 0 && value <= 255);
    itsBytes[offset] = static_cast<uint8_t>(value);
}

int TSettings::Int16(size_t offset) const {
    MARVEK_ASSERT(offset + 2 <= kSize);
    // Low byte first; the cast through int16_t gives the sign, so bytes FE FF read as -2.
    return static_cast<int16_t>(static_cast<uint16_t>(itsBytes[offset] | (itsBytes[offset + 1] << 8)));
}

void TSettings::SetInt16(size_t offset, int value) {
    MARVEK_ASSERT(offset + 2 <= kSize && value >= -32768 && value <= 32767);
    // Two's complement, so -2 is written as FE and then FF.
    auto bits = static_cast<uint16_t>(value);
    itsBytes[offset] = static_cast<uint8_t>(bits);
    itsBytes[offset + 1] = static_cast<uint8_t>(bits >> 8);
}

int32_t TSettings::Int32(size_t offset) const {
    MARVEK_ASSERT(offset + 4 <= kSize);
    uint32_t bits = 0;
    // Builds from the highest byte down, so bytes 01 00 00 00 give 1 and 00 01 00 00 give 256.
    for (int i = 3; i >= 0; --i) bits = (bits << 8) | itsBytes[offset + static_cast<size_t>(i)];
    return static_cast<int32_t>(bits);
}

void TSettings::SetInt32(size_t offset, int32_t value) {
    MARVEK_ASSERT(offset + 4 <= kSize);
    auto bits = static_cast<uint32_t>(value);
    for (size_t i = 0; i < 4; ++i) itsBytes[offset + i] = static_cast<uint8_t>(bits >> (8 * i));
}

std::string TSettings::Text(size_t offset, size_t maxLength) const {
    MARVEK_ASSERT(offset + 1 + maxLength <= kSize);
    // The length byte is clamped, so a damaged one never reads past the slot.
    size_t length = std::min<size_t>(itsBytes[offset], maxLength);
    return std::string(reinterpret_cast<const char*>(&itsBytes[offset + 1]), length);
}

void TSettings::SetText(size_t offset, size_t maxLength, std::string_view value) {
    MARVEK_ASSERT(offset + 1 + maxLength <= kSize && maxLength <= 255);
    // At most maxLength bytes are kept, as Utf8CutLength measures them.
    size_t length = Utf8CutLength(value, maxLength);
    itsBytes[offset] = static_cast<uint8_t>(length);
    std::memcpy(&itsBytes[offset + 1], value.data(), length);
    // Zeroing the rest of the slot makes equal texts give equal slots, which LayChangesOver's byte
    // comparison relies on; otherwise a shorter text would leave the longer one's tail behind.
    std::fill(itsBytes.begin() + static_cast<std::ptrdiff_t>(offset + 1 + length),
              itsBytes.begin() + static_cast<std::ptrdiff_t>(offset + 1 + maxLength), 0);
}

// --- Initial and factory values

void TSettings::InitialValues() {
    // Bytes that no row, list or training block sets stay zero.
    itsBytes.fill(0);
    std::memcpy(itsBytes.data(), kMarker, kMarkerLength);
    itsBytes[kMarkerLength] = 26;

// Each SettingsFields.def row becomes a setter call with its initial value; the unnamed KEEP rows
// are set here too.
#define SETTING_BOOL(Name, offset, factory, initial) SetBoolean(offset, initial);
#define SETTING_BYTE(Name, offset, factory, initial, low, high) SetByte(offset, initial);
#define SETTING_CHAR(Name, offset, factory, initial) SetByte(offset, static_cast<uint8_t>(initial));
#define SETTING_INT16(Name, offset, factory, initial, low, high) SetInt16(offset, initial);
#define SETTING_INT32(Name, offset, factory, initial, low, high) SetInt32(offset, initial);
#define SETTING_TEXT(Name, offset, maxLength, factory, initial) SetText(offset, maxLength, initial);
#define SETTING_KEEP_BYTE(offset, factory, initial) SetByte(offset, initial);
#define SETTING_KEEP_INT32(offset, factory, initial) SetInt32(offset, initial);
#define SETTING_KEEP_TEXT(offset, maxLength, factory, initial) SetText(offset, maxLength, initial);
#include "src/services/SettingsFields.def"

    // The start-up commands, game list columns and training blocks start as they leave the
    // factory, and the end marker makes the initial record valid.
    ListAndTrainingDefaults();
}

// Unlike InitialValues, the record is not cleared first, so bytes that no row, list or training
// block sets keep their current contents.
void TSettings::FactorySettings() {
    std::memcpy(itsBytes.data(), kMarker, kMarkerLength);
    itsBytes[kMarkerLength] = 26;

// The same rows as InitialValues, each taking its factory value instead.
#define SETTING_BOOL(Name, offset, factory, initial) SetBoolean(offset, factory);
#define SETTING_BYTE(Name, offset, factory, initial, low, high) SetByte(offset, factory);
#define SETTING_CHAR(Name, offset, factory, initial) SetByte(offset, static_cast<uint8_t>(factory));
#define SETTING_INT16(Name, offset, factory, initial, low, high) SetInt16(offset, factory);
#define SETTING_INT32(Name, offset, factory, initial, low, high) SetInt32(offset, factory);
#define SETTING_TEXT(Name, offset, maxLength, factory, initial) SetText(offset, maxLength, factory);
#define SETTING_KEEP_BYTE(offset, factory, initial) SetByte(offset, factory);
#define SETTING_KEEP_INT32(offset, factory, initial) SetInt32(offset, factory);
#define SETTING_KEEP_TEXT(offset, maxLength, factory, initial) SetText(offset, maxLength, factory);
#include "src/services/SettingsFields.def"

    ListAndTrainingDefaults();
}

void TSettings::ListAndTrainingDefaults() {
    static const char* const kWinboardCommands[] = {"xboard", "new", "noise 25000", "log off"};
    for (int line = 0; line < kStartupCommandLines; ++line) {
        SetWinboardStartupCommand(line, line < 4 ? kWinboardCommands[line] : "");
        SetUciStartupCommand(line, line == 0 ? "uci" : "");
    }
    for (int column = 0; column < kGameListColumns; ++column) SetGameListColumn(column, 0);
    for (int mode = 0; mode < kTrainingModes; ++mode) {
        SetTrainingComputerPlays(mode, 1);
        SetTrainingComputerMustPlayTop(mode, false);
        SetTrainingHumanMustPlayTop(mode, false);
        SetTrainingShowNotInBookMessage(mode, true);
        SetTrainingShowNoMoreCandidatesMessage(mode, true);
        SetTrainingHideInformation(mode, true);
        SetTrainingRewindTo(mode, 0);
        // Mode 0 has none of the completion fields (their offsets are 0), so setting them would
        // trip CompletionOffset's assertion.
        if (mode == 0) continue;
        SetTrainingShowCompleteMessage(mode, true);
        SetTrainingInARowToComplete(mode, 3);
        SetTrainingFirstTimeCredit(mode, 3);
    }
    SetInt32(kEndMarkerOffset, kEndMarker);
}

// --- Lists and training blocks

std::string TSettings::WinboardStartupCommand(int line) const {
    return Text(CommandOffset(kWinboardCommandsOffset, line), kStartupCommandLength);
}

void TSettings::SetWinboardStartupCommand(int line, std::string_view command) {
    SetText(CommandOffset(kWinboardCommandsOffset, line), kStartupCommandLength, command);
}

std::string TSettings::UciStartupCommand(int line) const {
    return Text(CommandOffset(kUciCommandsOffset, line), kStartupCommandLength);
}

void TSettings::SetUciStartupCommand(int line, std::string_view command) {
    SetText(CommandOffset(kUciCommandsOffset, line), kStartupCommandLength, command);
}

int32_t TSettings::GameListColumn(int column) const {
    MARVEK_ASSERT(column >= 0 && column < kGameListColumns);
    return Int32(kGameListColumnsOffset + 4 * static_cast<size_t>(column));
}

void TSettings::SetGameListColumn(int column, int32_t value) {
    MARVEK_ASSERT(column >= 0 && column < kGameListColumns);
    SetInt32(kGameListColumnsOffset + 4 * static_cast<size_t>(column), value);
}

int TSettings::TrainingComputerPlays(int mode) const {
    return Byte(Training(mode).itsComputerPlays);
}
void TSettings::SetTrainingComputerPlays(int mode, int value) {
    SetByte(Training(mode).itsComputerPlays, value);
}
bool TSettings::TrainingComputerMustPlayTop(int mode) const {
    return Boolean(Training(mode).itsComputerMustPlayTop);
}
void TSettings::SetTrainingComputerMustPlayTop(int mode, bool value) {
    SetBoolean(Training(mode).itsComputerMustPlayTop, value);
}
bool TSettings::TrainingHumanMustPlayTop(int mode) const {
    return Boolean(Training(mode).itsHumanMustPlayTop);
}
void TSettings::SetTrainingHumanMustPlayTop(int mode, bool value) {
    SetBoolean(Training(mode).itsHumanMustPlayTop, value);
}
bool TSettings::TrainingShowNotInBookMessage(int mode) const {
    return Boolean(Training(mode).itsShowNotInBook);
}
void TSettings::SetTrainingShowNotInBookMessage(int mode, bool value) {
    SetBoolean(Training(mode).itsShowNotInBook, value);
}
bool TSettings::TrainingShowNoMoreCandidatesMessage(int mode) const {
    return Boolean(Training(mode).itsShowNoMoreCandidates);
}
void TSettings::SetTrainingShowNoMoreCandidatesMessage(int mode, bool value) {
    SetBoolean(Training(mode).itsShowNoMoreCandidates, value);
}
bool TSettings::TrainingShowCompleteMessage(int mode) const {
    return Boolean(CompletionOffset(mode, &TTrainingOffsets::itsShowComplete));
}
void TSettings::SetTrainingShowCompleteMessage(int mode, bool value) {
    SetBoolean(CompletionOffset(mode, &TTrainingOffsets::itsShowComplete), value);
}
bool TSettings::TrainingHideInformation(int mode) const {
    return Boolean(Training(mode).itsHideInformation);
}
void TSettings::SetTrainingHideInformation(int mode, bool value) {
    SetBoolean(Training(mode).itsHideInformation, value);
}
int TSettings::TrainingRewindTo(int mode) const {
    return Byte(Training(mode).itsRewindTo);
}
void TSettings::SetTrainingRewindTo(int mode, int value) {
    SetByte(Training(mode).itsRewindTo, value);
}
int32_t TSettings::TrainingInARowToComplete(int mode) const {
    return Int32(CompletionOffset(mode, &TTrainingOffsets::itsInARowToComplete));
}
void TSettings::SetTrainingInARowToComplete(int mode, int32_t value) {
    SetInt32(CompletionOffset(mode, &TTrainingOffsets::itsInARowToComplete), value);
}
int32_t TSettings::TrainingFirstTimeCredit(int mode) const {
    return Int32(CompletionOffset(mode, &TTrainingOffsets::itsFirstTimeCredit));
}
void TSettings::SetTrainingFirstTimeCredit(int mode, int32_t value) {
    SetInt32(CompletionOffset(mode, &TTrainingOffsets::itsFirstTimeCredit), value);
}

// --- The global record and its store

TSettings& Settings() {
    // Built on first use from initial values; LoadPreferences then fills it from the store.
    static TSettings settings;
    return settings;
}

void LoadPreferences(TSettings& settings) {
    // Cleared before reading, so a missing store (ENOENT) or a stored value too short to reach the
    // end marker leaves it zero rather than the value already in memory.
    settings.SetInt32(TSettings::kEndMarkerOffset, 0);
    std::string stored;
    int code = ReadSettingsValue(&stored, TSettings::kSize);
    // A missing store is not an error; any other failure throws before the record is touched
    // further.
    if (code != 0 && code != ENOENT) RaiseStoreError("Could not read the settings from", code);
    if (code == 0) std::memcpy(settings.Bytes().data(), stored.data(), stored.size());
    if (!settings.IsValid()) {
        settings.FactorySettings();
        // When factory values replace the record, the language offset also goes back to 0.
        SetLanguageOffset(0);
    }
    // The copy that later saves compare against to find what changed.
    settings.RememberAsStored();
}

void LoadPreferences() {
    LoadPreferences(Settings());
}

namespace {

void Store(TSettings& settings, bool whole) {
    // An invalid record is replaced by factory values and written whole, without merging.
    if (!settings.IsValid()) {
        settings.FactorySettings();
        whole = true;
    }
    // LayChangesOver needs a remembered copy, so without one the record is written whole.
    whole = whole || !settings.HasStoredCopy();
    // The callback receives the store's current bytes and replaces them with what should be
    // written.
    int code = UpdateSettingsValue([&settings, whole](std::string& bytes) {
        TSettings stored;
        // Merges only over a stored value of full size that is itself valid; otherwise this record
        // is written as it stands.
        bool merge = !whole && bytes.size() >= TSettings::kSize;
        if (merge) {
            std::memcpy(stored.Bytes().data(), bytes.data(), TSettings::kSize);
            merge = stored.IsValid();
        }
        // For example, this program changed one field since loading while another writer changed a
        // second field and saved; the merge copies the first field over the stored bytes and keeps
        // the second as the other writer left it.
        if (merge) settings.LayChangesOver(stored.Bytes());
        const TSettings& written = merge ? stored : settings;
        bytes.assign(reinterpret_cast<const char*>(written.Bytes().data()), TSettings::kSize);
    });
    if (code != 0) RaiseStoreError("Could not save the settings to", code);
    // What was just saved becomes the baseline for the next merge.
    settings.RememberAsStored();
}

} // namespace

void SavePreferences(TSettings& settings) {
    Store(settings, false);
}

void SavePreferences() {
    SavePreferences(Settings());
}

void ReplacePreferences(TSettings& settings) {
    // Overwrites the stored record entirely, dropping any fields others have saved since.
    Store(settings, true);
}

void CompleteFolders(TSettings& settings) {
    // When the books folder is unset and an installer data folder is known, both folders go under
    // it, and the games folder is replaced even if it was set.
    if (settings.BooksFolder().empty()) {
        std::string data = WithTrailingSlash(InstallerDataFolder());
        if (!data.empty()) {
            settings.SetBooksFolder(data + "Books/");
            settings.SetGamesFolder(data + "Games/");
        }
    }
    // Whatever is still empty gets the platform default.
    if (settings.BooksFolder().empty()) settings.SetBooksFolder(DefaultBooksFolder());
    if (settings.GamesFolder().empty()) settings.SetGamesFolder(DefaultGamesFolder());
}

int CreateFolderOf(const std::string& file) {
    const std::string::size_type slash = file.rfind('/');
    // With no slash, or only the root slash as in "/a.pgn", there is nothing to create;
    // "/data/games/b.pgn" creates "/data/games".
    if (slash == std::string::npos || slash == 0) return 0;
    return CreateFolder(file.substr(0, slash));
}

void CreateMissingFolders(const TSettings& settings) {
    for (const std::string& folder : {settings.BooksFolder(), settings.GamesFolder()})
        if (!folder.empty()) CreateFolder(folder);
    for (const std::string& file : {settings.TextExportFile(), settings.PgnExportFile(), settings.EpdFile()})
        if (!file.empty()) CreateFolderOf(file);
}

void LoadSettingsAtStart() {
    LoadPreferences();
    CompleteFolders(Settings());
    // Taking the completed folders as the baseline means a merging save leaves the stored folders
    // untouched unless they change after this point.
    Settings().RememberAsStored();
    SetLanguageOffset(Settings().LanguageOffset());
}

// --- Fields by name

const std::vector<TSettingField>& SettingFields() {
    // Built once on first call and then shared.
    static const std::vector<TSettingField> fields = [] {
        using K = TSettingKind;
        using S = TSettings;
        std::vector<TSettingField> list;
        auto add = [&list](std::string name, K kind, size_t offset, size_t maxLength, int64_t low,
                           int64_t high) {
            list.push_back({std::move(name), kind, offset, maxLength, low, high});
        };
// Only the named kinds are defined here, so KEEP rows add no entry; LayChangesOver still compares
// their bytes one by one.
#define SETTING_BOOL(Name, offset, factory, initial) add(#Name, K::kBoolean, offset, 0, 0, 1);
#define SETTING_BYTE(Name, offset, factory, initial, low, high) add(#Name, K::kByte, offset, 0, low, high);
#define SETTING_CHAR(Name, offset, factory, initial) add(#Name, K::kChar, offset, 0, 0, 255);
#define SETTING_INT16(Name, offset, factory, initial, low, high) add(#Name, K::kInt16, offset, 0, low, high);
#define SETTING_INT32(Name, offset, factory, initial, low, high) add(#Name, K::kInt32, offset, 0, low, high);
#define SETTING_TEXT(Name, offset, maxLength, factory, initial) add(#Name, K::kText, offset, maxLength, 0, 0);
#include "src/services/SettingsFields.def"

        for (int line = 0; line < S::kStartupCommandLines; ++line) {
            std::string number = std::to_string(line + 1);
            add("WinboardStartupCommand" + number, K::kText, CommandOffset(kWinboardCommandsOffset, line),
                S::kStartupCommandLength, 0, 0);
            add("UciStartupCommand" + number, K::kText, CommandOffset(kUciCommandsOffset, line),
                S::kStartupCommandLength, 0, 0);
        }
        for (int column = 0; column < S::kGameListColumns; ++column)
            add("GameListColumn" + std::to_string(column + 1), K::kInt32,
                kGameListColumnsOffset + 4 * static_cast<size_t>(column), 0, kMinInt32, kMaxInt32);
        // Training names count modes from 0, so TrainingRewindTo0 is mode 0; mode 0 gets no
        // completion fields, matching its zero offsets.
        for (int mode = 0; mode < S::kTrainingModes; ++mode) {
            const TTrainingOffsets& at = kTraining[mode];
            std::string number = std::to_string(mode);
            add("TrainingComputerPlays" + number, K::kByte, at.itsComputerPlays, 0, 0, 3);
            add("TrainingComputerMustPlayTop" + number, K::kBoolean, at.itsComputerMustPlayTop, 0, 0, 1);
            add("TrainingHumanMustPlayTop" + number, K::kBoolean, at.itsHumanMustPlayTop, 0, 0, 1);
            add("TrainingShowNotInBookMessage" + number, K::kBoolean, at.itsShowNotInBook, 0, 0, 1);
            add("TrainingShowNoMoreCandidatesMessage" + number, K::kBoolean, at.itsShowNoMoreCandidates, 0, 0,
                1);
            if (mode > 0)
                add("TrainingShowCompleteMessage" + number, K::kBoolean, at.itsShowComplete, 0, 0, 1);
            add("TrainingHideInformation" + number, K::kBoolean, at.itsHideInformation, 0, 0, 1);
            add("TrainingRewindTo" + number, K::kByte, at.itsRewindTo, 0, 0, 2);
            if (mode == 0) continue;
            add("TrainingInARowToComplete" + number, K::kInt32, at.itsInARowToComplete, 0, 1, 99);
            add("TrainingFirstTimeCredit" + number, K::kInt32, at.itsFirstTimeCredit, 0, 1, 99);
        }
        // Ordered by offset so the table follows the record's layout; the stable sort keeps the
        // order of addition where offsets tie.
        std::stable_sort(list.begin(), list.end(), [](const TSettingField& a, const TSettingField& b) {
            return a.itsOffset < b.itsOffset;
        });
        return list;
    }();
    return fields;
}

const TSettingField* FindSettingField(std::string_view name) {
    // Only ASCII letters fold; every other byte must match exactly.
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    for (const TSettingField& field : SettingFields()) {
        // Lengths must be equal, so only whole names are found: "trainingrewindto1" finds
        // TrainingRewindTo1, while "TrainingRewindTo" finds nothing.
        if (field.itsName.size() != name.size()) continue;
        if (std::equal(name.begin(), name.end(), field.itsName.begin(),
                       [&](char a, char b) { return lower(a) == lower(b); }))
            return &field;
    }
    return nullptr;
}

void TSettings::LayChangesOver(std::array<uint8_t, kSize>& stored) const {
    // Needs RememberAsStored to have run; Store writes whole records when there is no copy.
    MARVEK_ASSERT(itsStoredCopy.has_value());
    const std::array<uint8_t, kSize>& was = *itsStoredCopy;
    std::array<bool, kSize> covered{};
    for (const TSettingField& field : SettingFields()) {
        size_t size = SettingFieldSize(field);
        auto begin = itsBytes.begin() + static_cast<std::ptrdiff_t>(field.itsOffset);
        auto end = begin + static_cast<std::ptrdiff_t>(size);
        std::fill_n(covered.begin() + static_cast<std::ptrdiff_t>(field.itsOffset), size, true);
        // A changed field is copied whole, so a text's length byte and characters, or a number's
        // four bytes, never mix with another writer's.
        if (!std::equal(begin, end, was.begin() + static_cast<std::ptrdiff_t>(field.itsOffset)))
            std::copy(begin, end, stored.begin() + static_cast<std::ptrdiff_t>(field.itsOffset));
    }
    // Bytes outside every named field, such as those of KEEP rows, are laid over one at a time
    // wherever they differ from the copy.
    for (size_t i = 0; i < kSize; ++i)
        if (!covered[i] && itsBytes[i] != was[i]) stored[i] = itsBytes[i];
}

size_t SettingFieldSize(const TSettingField& field) {
    switch (field.itsKind) {
    // The length byte plus the full slot, matching the span SetText writes and zeroes.
    case TSettingKind::kText: return field.itsMaxLength + 1;
    case TSettingKind::kInt32: return 4;
    case TSettingKind::kInt16: return 2;
    case TSettingKind::kBoolean:
    case TSettingKind::kByte:
    case TSettingKind::kChar: return 1;
    }
    // Reached only for a value outside the listed kinds.
    return 1;
}

} // namespace marvek
