// TGameFileList: the game files the user searches, with their check marks, kept in GAMES.INI.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// The list is ordered; only checked files are searched. GAMES.INI in the program folder holds it
// in the section "GameFiles" as "PGNFile<n>" (the name) and "PGNFileChecked<n>" (a bool), n from
// 0; reading stops at the first missing or empty name, and writing erases the section first.
// Other processes (the command-line tool, a second desktop program) change the same file, so the
// list remembers what was done to it since it was read and a write replays exactly that on the
// list as the file holds it then.

namespace marvek {

class TGameFileList {
public:
    struct TEntry {
        std::string itsName;
        bool itsChecked = false;
    };

    static std::string IniPath();

    // Replaces the list with the one in the file (an empty list when there is none).
    void Read(const std::string& iniPath = IniPath());
    // Under the file's lock: the list as the file holds it now, with this list's additions,
    // removals and check marks since Read (or the last Write) replayed on it by file name, is
    // written in one piece. Entries others added meanwhile stay; this list itself is left as it
    // is. 0, or the errno of the failure, which leaves the file as it was.
    int Write(const std::string& iniPath = IniPath());

    std::size_t Count() const { return itsEntries.size(); }
    bool Empty() const { return itsEntries.empty(); }
    // Entry i's name; an index outside the list raises EMarvekError ("The game file for this game
    // is not in the list.").
    const std::string& Name(std::size_t i) const;
    bool IsChecked(std::size_t i) const;
    const std::vector<TEntry>& Entries() const { return itsEntries; }

    // "Add File...": at the end, checked.
    void Add(const std::string& name, bool checked = true);
    // "Remove File": every selected entry; with none, "No file is highlighted." is shown and the
    // result is false.
    bool Remove(const std::vector<std::size_t>& selected);
    void SetChecked(std::size_t i, bool checked);
    // The entry whose name is name, or Count().
    std::size_t Find(const std::string& name) const;

    // Bumped whenever entries are added, removed or (un)checked, so that a search can tell its
    // resume point has gone stale.
    unsigned Generation() const { return itsGeneration; }

private:
    enum class TChangeKind { kAdded, kRemoved, kChecked };
    struct TChange {
        TChangeKind itsKind;
        std::string itsName;
        bool itsChecked = false;
    };

    std::vector<TEntry> itsEntries;
    std::vector<TChange> itsChanges; // since Read or the last Write, in order
    unsigned itsGeneration = 0;
};

} // namespace marvek
