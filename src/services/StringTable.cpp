/*
 * Reads the compiled-in table once, on the first lookup, into a map from number to text, and
 * answers lookups with or without the language offset. ParseLine and ForEachLine serve both that
 * map and StringTableProblems, so any line the checker reports is also one the lookup skips. The
 * language offset is a plain global: SetLanguageOffset replaces it, and LoadMessage adds it to
 * every number before looking it up.
 */
#include "src/services/StringTable.h"

#include <charconv>
#include <unordered_map>

namespace marvek {

extern const char kEnglishStringTable[];

namespace {

int gLanguageOffset = 0;

// Splits one table line; false for comments, blank lines and malformed lines.
bool ParseLine(std::string_view line, int* number, std::string_view* text) {
    // A trailing carriage return is dropped first, so a table with CRLF line ends parses the same
    // as one with LF.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line.front() == '#') return false;
    size_t tab = line.find('\t');
    // A tab in the first column means there is no number before it.
    if (tab == std::string_view::npos || tab == 0) return false;
    auto [end, error] = std::from_chars(line.data(), line.data() + tab, *number);
    // The number must run right up to the tab: "12x\tText" stops at 'x' and is refused, and so is
    // a negative number.
    if (error != std::errc() || end != line.data() + tab || *number < 0) return false;
    *text = line.substr(tab + 1);
    return true;
}

template <typename TVisit>
void ForEachLine(std::string_view table, TVisit visit) {
    size_t start = 0;
    // When the table ends with '\n', start then equals the size and no empty last line is visited.
    while (start < table.size()) {
        size_t end = table.find('\n', start);
        if (end == std::string_view::npos) end = table.size();
        visit(table.substr(start, end - start));
        start = end + 1;
    }
}

const std::unordered_map<int, std::string>& Table() {
    // Built on the first call and shared after that; emplace keeps the first text of a number that
    // is given twice.
    static const std::unordered_map<int, std::string> table = [] {
        std::unordered_map<int, std::string> entries;
        ForEachLine(BuiltInStringTable(), [&](std::string_view line) {
            int number = 0;
            std::string_view text;
            if (ParseLine(line, &number, &text)) entries.emplace(number, std::string(text));
        });
        return entries;
    }();
    return table;
}

} // namespace

std::string_view BuiltInStringTable() {
    return kEnglishStringTable;
}

const std::string* FindString(int number) {
    const auto& table = Table();
    auto found = table.find(number);
    return found == table.end() ? nullptr : &found->second;
}

std::string LoadMessage(int number) {
    // With offset 1000, message 12 is looked up as 1012, and the fallback text names 1012.
    int looked = number + gLanguageOffset;
    if (const std::string* text = FindString(looked)) return *text;
    return "Could not load message " + std::to_string(looked);
}

void SetLanguageOffset(int offset) {
    gLanguageOffset = offset;
}

int LanguageOffset() {
    return gLanguageOffset;
}

std::vector<std::string> StringTableProblems(std::string_view text) {
    std::vector<std::string> problems;
    std::unordered_map<int, bool> seen;
    ForEachLine(text, [&](std::string_view line) {
        std::string_view trimmed = line;
        if (!trimmed.empty() && trimmed.back() == '\r') trimmed.remove_suffix(1);
        if (trimmed.empty() || trimmed.front() == '#') return;
        int number = 0;
        std::string_view entry;
        // ParseLine gets the untrimmed line and drops the carriage return itself; comments and
        // blank lines were already skipped above, so any false result here is a real problem.
        if (!ParseLine(line, &number, &entry)) {
            problems.push_back("not an entry: " + std::string(line));
        } else if (seen[number]) {
            problems.push_back("given twice: " + std::to_string(number));
        } else {
            seen[number] = true;
        }
    });
    return problems;
}

} // namespace marvek
