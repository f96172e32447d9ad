#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

// INI (profile) files as the classic profile calls treat them: "[Section]" headers and
// "Key=Value" lines; section and key names compare without regard to letter case; names and
// values lose surrounding blanks, and a value in matching quotes loses the quotes; the first of
// two equal sections or keys is the one read. A missing file reads as empty and is created by the
// first write. Other processes may change the same file at any time: every change takes the lock
// file beside it (TFileLock), reads the file afresh, applies itself and writes the whole file back
// at once (atomically), keeping comments and lines it does not understand, so that no change of
// another process is lost and a failed write leaves the file as it was. Update() makes several
// changes one such write. Writes report failure as an errno code, never by throwing.

namespace marvek {

class TIniFile {
public:
    // Reads the file. The object then sees the file as it was read, or as its last change found it,
    // plus its own changes.
    explicit TIniFile(std::string path);

    // Several changes as one: under the file's lock the file is read afresh and handed to change,
    // whose reads see it and whose writes are only remembered; then it is written once. 0, or the
    // first failure (a refused name, the lock, the read, the write), which leaves the file as it was.
    static int Update(const std::string& path, const std::function<void(TIniFile&)>& change);

    const std::string& Path() const { return itsPath; }
    // 0, or why an existing file could not be read (writes are then refused with the same code,
    // so that a file we could not read is never overwritten).
    int LoadError() const { return itsLoadError; }

    std::string ReadString(std::string_view section, std::string_view key, std::string_view fallback) const;
    // Decimal, or hexadecimal after "0x" or "$"; a missing, empty or unreadable value gives fallback.
    int ReadInteger(std::string_view section, std::string_view key, int fallback) const;
    // An integer other than 0 is true.
    bool ReadBool(std::string_view section, std::string_view key, bool fallback) const;

    bool SectionExists(std::string_view section) const;
    bool ValueExists(std::string_view section, std::string_view key) const;
    // The key names of a section, in file order.
    std::vector<std::string> ReadSection(std::string_view section) const;
    std::vector<std::string> ReadSections() const;

    // A new key goes after the last key of its section, a new section at the end of the file.
    int WriteString(std::string_view section, std::string_view key, std::string_view value);
    int WriteInteger(std::string_view section, std::string_view key, int value);
    int WriteBool(std::string_view section, std::string_view key, bool value);
    int DeleteKey(std::string_view section, std::string_view key);
    // Removes the section header and every line under it.
    int EraseSection(std::string_view section);

private:
    struct TLineRange {
        size_t itsBegin = 0; // the header line
        size_t itsEnd = 0;   // one past the section's last line
    };

    // Reads the file into itsLines; a missing file is an empty one.
    int Load();
    // Runs edit (which says whether it changed a line) on the file as it is now and writes the
    // result, or inside Update only remembers that something changed.
    int Change(const std::function<bool()>& edit);
    // A refusal; inside Update it is also the result of the whole update.
    int Refuse(int code);

    bool FindSection(std::string_view section, TLineRange* range) const;
    // Index of the key's line inside range, or npos.
    size_t FindKey(const TLineRange& range, std::string_view key) const;
    int Save() const;

    std::string itsPath;
    std::vector<std::string> itsLines;
    int itsLoadError = 0;
    bool itsInUpdate = false;
    bool itsUpdateChanged = false;
    int itsUpdateError = 0;
};

} // namespace marvek
