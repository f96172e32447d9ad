/*
 * Holds an INI file as its list of text lines and edits that list in place, so comments, blank
 * lines and untouched entries survive a save. Reads scan for a section header and then a key,
 * comparing ASCII names without regard to case. Every write goes through Change. Outside an
 * update, Change takes the file's lock, reloads the file, runs the edit and saves only when the
 * edit reports a change. Update wraps one lock around a load, any number of edits and a single
 * save. A missing file reads as empty.
 */
#include "src/platform/IniFile.h"

#include <cerrno>
#include <charconv>
#include <limits>

#include "src/platform/FileLock.h"
#include "src/platform/FileSystem.h"

namespace marvek {

namespace {

// The "not found" value both for string searches and for FindKey's line index.
constexpr size_t kNone = std::string::npos;

// A carriage return left over from doubled line ends ("\r\r\n") is a blank too; kept, it would be
// part of a name until the next write, which ends lines with "\n" alone, dropped it.
std::string_view Trim(std::string_view text) {
    size_t begin = text.find_first_not_of(" \t\r");
    if (begin == kNone) return {};
    size_t end = text.find_last_not_of(" \t\r");
    return text.substr(begin, end - begin + 1);
}

char Lower(char c) {
    // ASCII-only folding; bytes outside A–Z compare exactly.
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i])) return false;
    return true;
}

// The name of a "[Section]" line, or false for any other line.
bool SectionName(std::string_view line, std::string_view* name) {
    std::string_view text = Trim(line);
    if (text.empty() || text.front() != '[') return false;
    size_t close = text.find(']');
    *name = Trim(text.substr(1, close == kNone ? kNone : close - 1));
    return true;
}

// Splits a "Key=Value" line; comments and lines without "=" are not entries.
bool Entry(std::string_view line, std::string_view* key, std::string_view* value) {
    std::string_view text = Trim(line);
    if (text.empty() || text.front() == ';' || text.front() == '[') return false;
    // Splits at the first "=", so the value may itself contain "=": "a=b=c" gives key "a" and
    // value "b=c".
    size_t equals = text.find('=');
    if (equals == kNone) return false;
    *key = Trim(text.substr(0, equals));
    *value = Trim(text.substr(equals + 1));
    return true;
}

std::string_view Unquoted(std::string_view value) {
    // Strips one pair of matching quotes: "\"abc\"" gives abc, while a lone quote or mismatched
    // quotes stay as they are.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        return value.substr(1, value.size() - 2);
    return value;
}

bool ParseInteger(std::string_view text, int* result) {
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    int base = 10;
    // Accepts hex as "0x1F" (31) or "$ff" (255) after an optional sign, so "-0x10" is -16. A bare
    // "0x" stays decimal and then fails the end check.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    } else if (text.size() > 1 && text[0] == '$') {
        base = 16;
        text.remove_prefix(1);
    }
    // Rejects a second sign such as "+-5", which from_chars would otherwise take as a negative
    // magnitude.
    if (text.empty() || text.front() == '-' || text.front() == '+') return false;
    long long magnitude = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude, base);
    // Trailing text such as "12abc" fails the whole parse, and the caller then uses its fallback.
    if (error != std::errc() || end != text.data() + text.size()) return false;
    long long value = negative ? -magnitude : magnitude;
    // Values outside int are refused: 0x80000000 is 2147483648, one past the maximum.
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max()) return false;
    *result = static_cast<int>(value);
    return true;
}

bool ValidName(std::string_view name, bool isSection) {
    if (Trim(name).empty()) return false;
    for (char c : name)
        if (c == '\n' || c == '\r' || (isSection ? c == ']' : c == '=')) return false;
    return true;
}

} // namespace

TIniFile::TIniFile(std::string path) : itsPath(std::move(path)) {
    itsLoadError = Load();
}

int TIniFile::Load() {
    itsLines.clear();
    std::string bytes;
    int code = ReadFileBytes(itsPath, &bytes);
    // ENOENT counts as an empty file, so writing to a new path creates it.
    if (code != 0) return code == ENOENT ? 0 : code;
    // Drops that three-byte prefix when present, so it does not join the first section name.
    if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) bytes.erase(0, 3);
    size_t start = 0;
    // Splits on "\n" and strips one trailing "\r". A final "\n" adds no empty line, so "a\nb\n"
    // loads as ["a","b"].
    while (start < bytes.size()) {
        size_t end = bytes.find('\n', start);
        std::string line = bytes.substr(start, end == kNone ? kNone : end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        itsLines.push_back(std::move(line));
        if (end == kNone) break;
        start = end + 1;
    }
    return 0;
}

int TIniFile::Update(const std::string& path, const std::function<void(TIniFile&)>& change) {
    // The lock is held from before the load until after the save, so another process's change
    // cannot land in between and be overwritten.
    TFileLock lock(path);
    if (lock.Error() != 0) return lock.Error();
    TIniFile ini(path);
    if (ini.itsLoadError != 0) return ini.itsLoadError;
    ini.itsInUpdate = true;
    // Edits made through ini's Write/Delete/Erase methods only mark itsUpdateChanged here; nothing
    // is written until the single Save below.
    change(ini);
    ini.itsInUpdate = false;
    // The first refused edit cancels the whole save, so a partly applied update is never written.
    if (ini.itsUpdateError != 0) return ini.itsUpdateError;
    return ini.itsUpdateChanged ? ini.Save() : 0;
}

int TIniFile::Change(const std::function<bool()>& edit) {
    if (itsLoadError != 0) return Refuse(itsLoadError);
    if (itsInUpdate) {
        // Once an update has failed, later edits are skipped and report the same error.
        if (itsUpdateError == 0 && edit()) itsUpdateChanged = true;
        return itsUpdateError;
    }
    TFileLock lock(itsPath);
    if (lock.Error() != 0) return lock.Error();
    // Reloading under the lock picks up changes other processes made since this object loaded, so
    // the edit applies to the current file.
    if (int code = Load(); code != 0) return itsLoadError = code;
    return edit() ? Save() : 0;
}

int TIniFile::Refuse(int code) {
    // Records only the first failure inside an update; outside one, the code is simply passed
    // back.
    if (itsInUpdate && itsUpdateError == 0) itsUpdateError = code;
    return code;
}

bool TIniFile::FindSection(std::string_view section, TLineRange* range) const {
    std::string_view name;
    for (size_t i = 0; i < itsLines.size(); ++i) {
        if (!SectionName(itsLines[i], &name) || !SameName(name, Trim(section))) continue;
        range->itsBegin = i;
        range->itsEnd = i + 1;
        // The range runs from the header to the next header or the end of the file, including any
        // blank lines before the next header.
        while (range->itsEnd < itsLines.size() && !SectionName(itsLines[range->itsEnd], &name))
            ++range->itsEnd;
        return true;
    }
    return false;
}

size_t TIniFile::FindKey(const TLineRange& range, std::string_view key) const {
    std::string_view name, value;
    // Returns the first matching key, so with duplicates the earliest line wins for reads,
    // rewrites and deletes.
    for (size_t i = range.itsBegin + 1; i < range.itsEnd; ++i)
        if (Entry(itsLines[i], &name, &value) && SameName(name, Trim(key))) return i;
    return kNone;
}

std::string TIniFile::ReadString(std::string_view section, std::string_view key,
                                 std::string_view fallback) const {
    TLineRange range;
    if (!FindSection(section, &range)) return std::string(fallback);
    size_t line = FindKey(range, key);
    if (line == kNone) return std::string(fallback);
    std::string_view name, value;
    Entry(itsLines[line], &name, &value);
    return std::string(Unquoted(value));
}

int TIniFile::ReadInteger(std::string_view section, std::string_view key, int fallback) const {
    std::string text = ReadString(section, key, "");
    int value = 0;
    // The value is trimmed again after unquoting, so "\" 7 \"" reads as 7. Unparsable text gives
    // the fallback.
    return ParseInteger(Trim(text), &value) ? value : fallback;
}

bool TIniFile::ReadBool(std::string_view section, std::string_view key, bool fallback) const {
    // Any non-zero number is true, and unparsable text gives the fallback.
    return ReadInteger(section, key, fallback ? 1 : 0) != 0;
}

bool TIniFile::SectionExists(std::string_view section) const {
    TLineRange range;
    return FindSection(section, &range);
}

bool TIniFile::ValueExists(std::string_view section, std::string_view key) const {
    TLineRange range;
    return FindSection(section, &range) && FindKey(range, key) != kNone;
}

std::vector<std::string> TIniFile::ReadSection(std::string_view section) const {
    std::vector<std::string> keys;
    TLineRange range;
    if (!FindSection(section, &range)) return keys;
    std::string_view name, value;
    for (size_t i = range.itsBegin + 1; i < range.itsEnd; ++i)
        if (Entry(itsLines[i], &name, &value)) keys.emplace_back(name);
    return keys;
}

std::vector<std::string> TIniFile::ReadSections() const {
    std::vector<std::string> sections;
    std::string_view name;
    for (const std::string& line : itsLines)
        if (SectionName(line, &name)) sections.emplace_back(name);
    return sections;
}

int TIniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
    // Invalid names are refused before any lock is taken. Inside an update, this refusal also
    // cancels the save.
    if (!ValidName(section, true) || !ValidName(key, false)) return Refuse(EINVAL);
    // A line break inside a value would split it into lines of their own.
    std::string flat(value);
    for (char& c : flat)
        if (c == '\n' || c == '\r') c = ' ';

    return Change([&] {
        TLineRange range;
        if (!FindSection(section, &range)) {
            // A new section goes at the end, after a blank line unless the file already ends with
            // one.
            if (!itsLines.empty() && !Trim(itsLines.back()).empty()) itsLines.emplace_back();
            std::string header = "[";
            header.append(Trim(section)).append("]");
            itsLines.push_back(std::move(header));
            itsLines.push_back(std::string(Trim(key)) + "=" + flat);
            return true;
        }
        size_t line = FindKey(range, key);
        if (line != kNone) {
            std::string_view name, old;
            Entry(itsLines[line], &name, &old);
            // The existing key keeps its original spelling and case; only the value is replaced.
            itsLines[line] = std::string(name) + "=" + flat;
            return true;
        }
        // After the section's last non-blank line, so the blank line before the next section stays.
        size_t insert = range.itsEnd;
        while (insert > range.itsBegin + 1 && Trim(itsLines[insert - 1]).empty()) --insert;
        itsLines.insert(itsLines.begin() + static_cast<std::ptrdiff_t>(insert),
                        std::string(Trim(key)) + "=" + flat);
        return true;
    });
}

int TIniFile::WriteInteger(std::string_view section, std::string_view key, int value) {
    return WriteString(section, key, std::to_string(value));
}

int TIniFile::WriteBool(std::string_view section, std::string_view key, bool value) {
    return WriteString(section, key, value ? "1" : "0");
}

int TIniFile::DeleteKey(std::string_view section, std::string_view key) {
    return Change([&] {
        TLineRange range;
        if (!FindSection(section, &range)) return false;
        size_t line = FindKey(range, key);
        if (line == kNone) return false;
        // Removes the first matching line; a later duplicate of the key, if any, stays.
        itsLines.erase(itsLines.begin() + static_cast<std::ptrdiff_t>(line));
        return true;
    });
}

int TIniFile::EraseSection(std::string_view section) {
    return Change([&] {
        bool erased = false;
        TLineRange range;
        // Every copy goes, so that a second section of the same name cannot surface afterwards.
        while (FindSection(section, &range)) {
            // Each pass removes the header together with its keys and trailing blank lines.
            // Returning false when nothing matched avoids a save.
            itsLines.erase(itsLines.begin() + static_cast<std::ptrdiff_t>(range.itsBegin),
                           itsLines.begin() + static_cast<std::ptrdiff_t>(range.itsEnd));
            erased = true;
        }
        return erased;
    });
}

int TIniFile::Save() const {
    std::string text;
    // Every line ends with "\n", so a file without a final line end gains one and "\r\n" files
    // become "\n" files on the first save.
    for (const std::string& line : itsLines) {
        text += line;
        text += '\n';
    }
    return WriteFileAtomically(itsPath, text.data(), text.size());
}

} // namespace marvek
