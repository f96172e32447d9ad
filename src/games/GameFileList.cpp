// The game files the user searches, with their check marks, kept in GAMES.INI.
#include "src/games/GameFileList.h"

#include <algorithm>

#include "src/platform/Errors.h"
#include "src/platform/Folders.h"
#include "src/platform/IniFile.h"
#include "src/services/UserInterface.h"

namespace marvek {

namespace {

constexpr const char* kSection = "GameFiles";

// Keys are read from 0 upward and the first missing or empty name ends the list, so entries
// numbered after a gap are never read.
std::vector<TGameFileList::TEntry> ReadEntries(const TIniFile& ini) {
    std::vector<TGameFileList::TEntry> entries;
    for (int n = 0;; ++n) {
        std::string number = std::to_string(n);
        std::string name = ini.ReadString(kSection, "PGNFile" + number, "");
        if (name.empty()) break;
        entries.push_back({name, ini.ReadBool(kSection, "PGNFileChecked" + number, false)});
    }
    return entries;
}

} // namespace

std::string TGameFileList::IniPath() {
    return ProgramFolder() + "GAMES.INI";
}

// Pending changes refer to the replaced list, so they are dropped; the generation bump marks any
// search position as stale.
void TGameFileList::Read(const std::string& iniPath) {
    itsEntries = ReadEntries(TIniFile(iniPath));
    itsChanges.clear();
    ++itsGeneration;
}

int TGameFileList::Write(const std::string& iniPath) {
    // Inside the update, the list is reread from the file as it is now and this list's changes are
    // replayed on it in order, matched by name, so entries other processes changed in between
    // survive.
    int error = TIniFile::Update(iniPath, [this](TIniFile& ini) {
        std::vector<TEntry> entries = ReadEntries(ini);
        auto named = [&entries](const std::string& name) {
            return [&name](const TEntry& entry) { return entry.itsName == name; };
        };
        for (const TChange& change : itsChanges) {
            switch (change.itsKind) {
            case TChangeKind::kAdded:
                // A file another process added too is listed once.
                if (std::none_of(entries.begin(), entries.end(), named(change.itsName)))
                    entries.push_back({change.itsName, change.itsChecked});
                break;
            // Every entry of that name goes, duplicates included; a name another process already
            // removed changes nothing.
            case TChangeKind::kRemoved: std::erase_if(entries, named(change.itsName)); break;
            case TChangeKind::kChecked:
                for (TEntry& entry : entries)
                    if (entry.itsName == change.itsName) entry.itsChecked = change.itsChecked;
                break;
            }
        }
        // The section is erased first so that keys numbered beyond a list that has shrunk do not
        // linger and get read back.
        ini.EraseSection(kSection);
        for (std::size_t n = 0; n < entries.size(); ++n) {
            std::string number = std::to_string(n);
            ini.WriteString(kSection, "PGNFile" + number, entries[n].itsName);
            ini.WriteBool(kSection, "PGNFileChecked" + number, entries[n].itsChecked);
        }
    });
    // On failure the changes are kept, so a later Write replays them again.
    if (error == 0) itsChanges.clear();
    return error;
}

void TGameFileList::Add(const std::string& name, bool checked) {
    // Duplicates are not checked here; the list may hold a name twice, though Write keeps it once
    // in the file.
    itsEntries.push_back({name, checked});
    itsChanges.push_back({TChangeKind::kAdded, name, checked});
    ++itsGeneration;
}

const std::string& TGameFileList::Name(std::size_t i) const {
    if (i >= itsEntries.size()) throw EMarvekError("The game file for this game is not in the list.");
    return itsEntries[i].itsName;
}

bool TGameFileList::IsChecked(std::size_t i) const {
    return i < itsEntries.size() && itsEntries[i].itsChecked;
}

bool TGameFileList::Remove(const std::vector<std::size_t>& selected) {
    std::vector<std::size_t> doomed;
    for (std::size_t i : selected)
        if (i < itsEntries.size()) doomed.push_back(i);
    if (doomed.empty()) {
        UserInterface().ShowMessage("No file is highlighted.");
        return false;
    }
    // Sorted and deduplicated, then erased from the highest index down so the lower indices stay
    // valid: selected {2, 0, 2, 9} with three entries gives {0, 2}, erasing 2 and then 0.
    std::sort(doomed.begin(), doomed.end());
    doomed.erase(std::unique(doomed.begin(), doomed.end()), doomed.end());
    for (auto at = doomed.rbegin(); at != doomed.rend(); ++at) {
        itsChanges.push_back({TChangeKind::kRemoved, itsEntries[*at].itsName, false});
        itsEntries.erase(itsEntries.begin() + std::ptrdiff_t(*at));
    }
    ++itsGeneration;
    return true;
}

void TGameFileList::SetChecked(std::size_t i, bool checked) {
    // An index outside the list is ignored, with no change recorded and no generation bump.
    if (i >= itsEntries.size()) return;
    itsEntries[i].itsChecked = checked;
    itsChanges.push_back({TChangeKind::kChecked, itsEntries[i].itsName, checked});
    ++itsGeneration;
}

// The first matching entry wins; when none matches, the distance to end equals Count().
std::size_t TGameFileList::Find(const std::string& name) const {
    auto at = std::find_if(itsEntries.begin(), itsEntries.end(),
                           [&name](const TEntry& entry) { return entry.itsName == name; });
    return std::size_t(at - itsEntries.begin());
}

} // namespace marvek
