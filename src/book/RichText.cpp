/*
 * Converts between the rich-text model (paragraphs of runs, each run carrying a character format)
 * and RTF, and also reads plain text. The writer first numbers every font and colour the document
 * uses, writes those tables, then writes the body, emitting control words only when a run's format
 * differs from the one before. The reader walks the bytes with a stack of group states, sending
 * each character to the font table, the colour table, the text, or nowhere, according to the
 * group's destination. Input that does not open with {\rtf is read as plain text: UTF-8 when all
 * of it is valid, otherwise Windows-1252. NextCodePoint and AppendUtf8 are the shared decoding and
 * encoding steps.
 */
#include "src/book/RichText.h"

#include <algorithm>
#include <array>
#include <map>
#include <optional>

#include "src/services/Settings.h"

namespace marvek {

namespace {

// Windows-1252 bytes 0x80-0x9F; the five unassigned bytes map to the C1 code of the same value,
// as Windows itself does.
constexpr std::array<char16_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Stands for invalid code points and unpaired surrogates. IsValidUtf8 also treats it as a sign of
// bad input.
constexpr char32_t kReplacement = 0xFFFD;

// Encodes one code point as 1 to 4 UTF-8 bytes. Surrogates and values above 0x10FFFF become the
// replacement first, so the output stays well-formed. For example, 0xE9 gives 0xC0|3 and
// 0x80|0x29, the bytes C3 A9.
void AppendUtf8(std::string& out, char32_t code) {
    if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) code = kReplacement;
    if (code < 0x80) {
        out += char(code);
    } else if (code < 0x800) {
        out += char(0xC0 | code >> 6);
        out += char(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += char(0xE0 | code >> 12);
        out += char(0x80 | (code >> 6 & 0x3F));
        out += char(0x80 | (code & 0x3F));
    } else {
        out += char(0xF0 | code >> 18);
        out += char(0x80 | (code >> 12 & 0x3F));
        out += char(0x80 | (code >> 6 & 0x3F));
        out += char(0x80 | (code & 0x3F));
    }
}

// The next code point of UTF-8 text. A byte that does not start a valid sequence is taken as a
// Windows-1252 character, so text of unknown origin never gets lost.
char32_t NextCodePoint(std::string_view text, std::size_t& i) {
    auto byte = [&](std::size_t k) { return std::uint8_t(text[k]); };
    std::uint8_t lead = byte(i);
    // The lead byte's high bits give the length: 0xxxxxxx is 1, 110xxxxx is 2, 1110xxxx is 3 and
    // 11110xxx is 4. A continuation byte or a byte from 0xF8 up gives 0.
    int length = lead < 0x80           ? 1
                 : (lead >> 5) == 0x6  ? 2
                 : (lead >> 4) == 0xE  ? 3
                 : (lead >> 3) == 0x1E ? 4
                                       : 0;
    if (length == 1) {
        ++i;
        return lead;
    }
    // A sequence cut off by the end of the text fails this test and falls through to the
    // single-byte reading.
    if (length > 1 && i + length <= text.size()) {
        // 0x7F >> length keeps the payload bits of the lead: 0x1F for length 2, 0x0F for 3, 0x07
        // for 4.
        char32_t code = lead & (0x7F >> length);
        bool valid = true;
        for (int k = 1; k < length && valid; ++k) {
            valid = (byte(i + k) & 0xC0) == 0x80;
            // Bits are shifted in even from a bad byte; the loop then stops and the invalid code
            // is discarded below.
            code = code << 6 | (byte(i + k) & 0x3F);
        }
        // The minimums reject overlong forms. C0 80 decodes to 0, which is below 0x80, so C0 is
        // taken as a Windows-1252 byte instead.
        static constexpr char32_t kMinimum[5] = {0, 0, 0x80, 0x800, 0x10000};
        if (valid && code >= kMinimum[length] && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF)) {
            i += std::size_t(length);
            return code;
        }
    }
    // Only the lead byte is consumed on failure, so the following bytes are each read again as a
    // possible start.
    ++i;
    return Windows1252ToUnicode(lead);
}

bool IsValidUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        std::uint8_t lead = std::uint8_t(text[i]);
        std::size_t before = i;
        char32_t code = NextCodePoint(text, i);
        // A non-ASCII lead that advanced by just one byte went through the Windows-1252 fallback.
        // A decoded U+FFFD also makes the text count as not UTF-8.
        if (lead >= 0x80 && (i - before == 1 || code == kReplacement)) return false;
    }
    return true;
}

// ---- Writer ----

class TRtfWriter {
public:
    std::string Write(const TRichText& document) {
        CollectTables(document);
        std::string out = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1{\\fonttbl";
        for (std::size_t i = 0; i < itsFonts.size(); ++i) {
            // A font's number is its position in itsFonts, and the charset comes from the run's
            // format.
            out += "{\\f" + std::to_string(i) + "\\fnil\\fcharset" + std::to_string(itsFonts[i].second) + ' ';
            std::string name = itsFonts[i].first;
            // A semicolon ends an entry in the font table, so it cannot stay in a name.
            std::erase(name, ';');
            AppendText(out, name);
            out += ";}";
        }
        out += '}';
        if (!itsColours.empty()) {
            // The leading ";" is an empty entry 0, the automatic colour; this is why ColourIndex
            // numbers real colours from 1.
            out += "{\\colortbl ;";
            for (std::uint32_t colour : itsColours)
                out += "\\red" + std::to_string(colour >> 16 & 0xFF) + "\\green" +
                       std::to_string(colour >> 8 & 0xFF) + "\\blue" + std::to_string(colour & 0xFF) + ';';
            out += '}';
        }
        out += '\n';

        for (const TParagraph& paragraph : document.Paragraphs()) {
            for (const TTextRun& run : paragraph.itsRuns) {
                SwitchFormat(out, run.itsFormat);
                AppendText(out, run.itsText);
            }
            // Every paragraph, the last one too, is closed with \par.
            out += "\\par\n";
        }
        out += '}';
        return out;
    }

private:
    // After this pass, the FontIndex and ColourIndex calls that SwitchFormat makes only find
    // existing entries. An empty document still gets one default font, so that font 0 exists for
    // \deff0.
    void CollectTables(const TRichText& document) {
        for (const TParagraph& paragraph : document.Paragraphs()) {
            for (const TTextRun& run : paragraph.itsRuns) {
                FontIndex(run.itsFormat);
                if (run.itsFormat.itsColour != kAutoColour) ColourIndex(run.itsFormat.itsColour);
            }
        }
        if (itsFonts.empty()) FontIndex(TCharFormat{});
    }

    // Searches linearly. The key is the pair of name and charset, so one name with two charsets
    // takes two numbers.
    int FontIndex(const TCharFormat& format) {
        std::pair<std::string, int> key{format.itsFont, format.itsCharset};
        auto found = std::find(itsFonts.begin(), itsFonts.end(), key);
        if (found != itsFonts.end()) return int(found - itsFonts.begin());
        itsFonts.push_back(key);
        return int(itsFonts.size()) - 1;
    }

    // Index 0 is kept for the automatic colour. Colours are masked to 24 bits, so values that
    // differ only in the top byte share one entry. The first colour, say 0xFF0000, gets 1 and is
    // written as \cf1.
    int ColourIndex(std::uint32_t colour) {
        if (colour == kAutoColour) return 0;
        colour &= 0xFFFFFF;
        auto found = std::find(itsColours.begin(), itsColours.end(), colour);
        if (found != itsColours.end()) return int(found - itsColours.begin()) + 1;
        itsColours.push_back(colour);
        return int(itsColours.size());
    }

    // Emits the control words that turn the format written so far into `format`.
    void SwitchFormat(std::string& out, const TCharFormat& format) {
        // Words are gathered first so that a single delimiting space follows them only when there
        // is at least one. A reader consumes that space, so it never reaches the text. Because the
        // starting state matches RTF's defaults, a first run in font 0 at size 24 with the
        // automatic colour emits nothing.
        std::string words;
        int font = FontIndex(format);
        if (font != itsFont) words += "\\f" + std::to_string(font);
        if (format.itsSize != itsSize) words += "\\fs" + std::to_string(format.itsSize);
        int colour = ColourIndex(format.itsColour);
        if (colour != itsColour) words += "\\cf" + std::to_string(colour);
        if (format.itsBold != itsBold) words += format.itsBold ? "\\b" : "\\b0";
        if (format.itsItalic != itsItalic) words += format.itsItalic ? "\\i" : "\\i0";
        itsFont = font;
        itsSize = format.itsSize;
        itsColour = colour;
        itsBold = format.itsBold;
        itsItalic = format.itsItalic;
        if (!words.empty()) out += words + ' ';
    }

    // Writes \'hh in lowercase hex; 0xE9 becomes \'e9.
    static void AppendHexByte(std::string& out, unsigned byte) {
        static constexpr char kHex[] = "0123456789abcdef";
        out += "\\'";
        out += kHex[byte >> 4 & 0xF];
        out += kHex[byte & 0xF];
    }

    static void AppendUnicode(std::string& out, char32_t code) {
        auto one = [&](unsigned unit) { out += "\\u" + std::to_string(int(std::int16_t(unit))) + '?'; };
        if (code >= 0x10000) {
            code -= 0x10000;
            one(0xD800 + (code >> 10));
            one(0xDC00 + (code & 0x3FF));
        } else {
            one(code);
        }
    }

    static void AppendText(std::string& out, std::string_view text) {
        for (std::size_t i = 0; i < text.size();) {
            char32_t code = NextCodePoint(text, i);
            if (code == '\\' || code == '{' || code == '}') {
                out += '\\';
                out += char(code);
            } else if (code == '\t') {
                out += "\\tab ";
            } else if (code == '\n') {
                out += "\\line ";
            } else if (code < 0x20) {
                continue; // other control characters have no place in a comment
            } else if (code < 0x80) {
                out += char(code);
            } else if (int byte = UnicodeToWindows1252(code); byte >= 0) {
                AppendHexByte(out, unsigned(byte));
            } else {
                AppendUnicode(out, code);
            }
        }
    }

    // Pairs of font name and charset; a pair's index is its font number.
    std::vector<std::pair<std::string, int>> itsFonts;
    std::vector<std::uint32_t> itsColours;
    // The format in force in the document body; RTF starts with font 0 at 12 points.
    int itsFont = 0;
    int itsSize = 24;
    int itsColour = 0;
    bool itsBold = false;
    bool itsItalic = false;
};

// ---- Reader ----

enum class TDestination { kText, kSkip, kFontTable, kColourTable };

struct TGroupState {
    TDestination itsDestination = TDestination::kText;
    int itsFont = -1; // font-table number, -1 for the document's default font
    int itsSize = 24;
    int itsColour = 0;
    bool itsBold = false;
    bool itsItalic = false;
    int itsUnicodeSkip = 1;
};

struct TFontEntry {
    std::string itsName;
    int itsCharset = 0;
};

// Destinations whose content is never text of the comment.
constexpr std::string_view kSkippedDestinations[] = {
    "stylesheet",   "info",      "pict",      "object",
    "header",       "headerl",   "headerr",   "headerf",
    "footer",       "footerl",   "footerr",   "footerf",
    "footnote",     "fldinst",   "listtable", "listoverridetable",
    "revtbl",       "rsidtbl",   "themedata", "colorschememapping",
    "latentstyles", "datastore", "xmlnstbl",  "filetbl",
    "generator",    "pgdsctbl",  "mmathPr",   "nonshppict",
    "bkmkstart",    "bkmkend",   "xe",        "tc",
    "txe",          "private",   "atnid",     "atnauthor",
    "annotation",   "template",  "docvar",    "userprops",
    "fontemb",      "fontfile",  "falt",      "panose",
    "objdata",      "result"};

// Control words that stand for one character.
struct TSymbolWord {
    std::string_view itsWord;
    char32_t itsCode;
};
// The wide spaces become plain spaces. \cell becomes a tab, so the cells of a row stay apart in
// the paragraph that \row ends.
constexpr TSymbolWord kSymbolWords[] = {
    {"emdash", 0x2014},    {"endash", 0x2013}, {"lquote", 0x2018}, {"rquote", 0x2019}, {"ldblquote", 0x201C},
    {"rdblquote", 0x201D}, {"bullet", 0x2022}, {"emspace", ' '},   {"enspace", ' '},   {"qmspace", ' '},
    {"tab", '\t'},         {"line", '\n'},     {"cell", '\t'}};

// Reads RTF leniently: unknown control words are ignored, group depth is capped, parameters are
// clamped, and the font and colour tables are capped at 1000 entries.
class TRtfReader {
public:
    // Groups deeper than this share the innermost state that was kept.
    static constexpr std::size_t kMaxDepth = 200;
    // Longer control words are consumed whole but compared by their first 32 letters only.
    static constexpr std::size_t kMaxWordLength = 32;

    explicit TRtfReader(std::string_view bytes) : itsInput(bytes) {}

    // The first '{' opens the document's group, which uses the state pushed here. Bytes after that
    // group closes are ignored, and an input that never closes it is read to the end.
    TRichText Read() {
        itsStack.push_back(TGroupState{});
        std::size_t i = 0;
        const std::size_t end = itsInput.size();
        bool started = false;
        while (i < end) {
            char c = itsInput[i];
            if (c == '{') {
                ++i;
                if (!started) {
                    started = true; // the document's own group is the first state
                } else if (itsStack.size() < kMaxDepth) {
                    itsStack.push_back(itsStack.back());
                } else {
                    ++itsOverflow; // too deep to keep state for: the group is read flat
                }
                itsSkip = 0;
            } else if (c == '}') {
                ++i;
                itsSkip = 0;
                // Closing braces first account for the groups read flat, so the stack pops only
                // once the capped groups have all closed.
                if (itsOverflow > 0) {
                    --itsOverflow;
                } else if (itsStack.size() > 1) {
                    itsStack.pop_back();
                } else {
                    break; // the document's group is closed
                }
            } else if (c == '\\') {
                i = ReadControl(i + 1);
            } else if (c == '\r' || c == '\n') {
                // Raw line breaks are not text in RTF. Only \par, \row, or a backslash before a
                // line break ends a paragraph.
                ++i;
            } else {
                ++i;
                if (Skipping()) continue;
                // Semicolons end table entries only inside a table group. Elsewhere they are text,
                // and in a skipped group Character drops them.
                if (c == ';' && State().itsDestination == TDestination::kFontTable)
                    EndFontEntry();
                else if (c == ';' && State().itsDestination == TDestination::kColourTable)
                    EndColourEntry();
                else
                    Byte(std::uint8_t(c));
            }
        }
        // A high surrogate still waiting at the end becomes a replacement character.
        FlushSurrogate();
        return std::move(itsDocument);
    }

private:
    // The stack is never empty here, because the first state is never popped.
    TGroupState& State() { return itsStack.back(); }

    // Characters standing in for a \u character are dropped.
    bool Skipping() {
        if (itsSkip == 0) return false;
        --itsSkip;
        return true;
    }

    // `i` points just past the backslash, and the index past the control is returned. Given "\fs28
    // Hi", the word is "fs", the parameter is 28, and the result points at 'H'.
    std::size_t ReadControl(std::size_t i) {
        const std::size_t end = itsInput.size();
        if (i >= end) return i;
        char c = itsInput[i];
        if (IsLetter(c)) {
            std::size_t start = i;
            while (i < end && IsLetter(itsInput[i])) ++i;
            std::string_view word = itsInput.substr(start, std::min(i - start, kMaxWordLength));
            std::optional<int> parameter;
            bool negative = false;
            // A '-' counts as a sign only when a digit follows; otherwise it is left to be read as
            // text.
            if (i < end && itsInput[i] == '-' && i + 1 < end && IsDigit(itsInput[i + 1])) {
                negative = true;
                ++i;
            }
            if (i < end && IsDigit(itsInput[i])) {
                long long value = 0;
                // Parameters are clamped, so a run of digits never overflows.
                while (i < end && IsDigit(itsInput[i])) {
                    // The cap of 1'000'000'000 fits in an int, so the cast below cannot overflow.
                    value = std::min<long long>(value * 10 + (itsInput[i] - '0'), 1'000'000'000);
                    ++i;
                }
                parameter = int(negative ? -value : value);
            }
            if (i < end && itsInput[i] == ' ') ++i;
            Word(word, parameter);
            return i;
        }
        ++i;
        switch (c) {
        case '\'': {
            int high = i < end ? HexValue(itsInput[i]) : -1;
            int low = i + 1 < end ? HexValue(itsInput[i + 1]) : -1;
            // A malformed \' escape drops the quote and the character after it.
            if (high < 0 || low < 0) return std::min(i + 1, end);
            if (!Skipping()) Byte(std::uint8_t(high << 4 | low));
            return i + 2;
        }
        // \* marks an ignorable destination. Since the state belongs to this group, skipping ends
        // at the group's '}'.
        case '*': State().itsDestination = TDestination::kSkip; return i;
        case '\\':
        case '{':
        case '}':
            if (!Skipping()) Byte(std::uint8_t(c));
            return i;
        case '~':
            if (!Skipping()) Character(0xA0);
            return i;
        case '_':
            if (!Skipping()) Character('-');
            return i;
        case '\r':
        case '\n':
            // A backslash followed by a line break is RTF's paragraph mark.
            if (!Skipping()) EndParagraph();
            return i;
        default: return i; // \- (optional hyphen), \| and other symbols show nothing
        }
    }

    void Word(std::string_view word, std::optional<int> parameter) {
        TGroupState& state = State();
        if (state.itsDestination == TDestination::kSkip) return;
        const int value = parameter.value_or(1);

        if (word == "fonttbl") {
            state.itsDestination = TDestination::kFontTable;
            return;
        }
        if (word == "colortbl") {
            state.itsDestination = TDestination::kColourTable;
            // Clearing the flag makes an empty first entry the automatic colour.
            itsColourStarted = false;
            return;
        }
        if (std::find(std::begin(kSkippedDestinations), std::end(kSkippedDestinations), word) !=
            std::end(kSkippedDestinations)) {
            state.itsDestination = TDestination::kSkip;
            return;
        }
        if (word == "uc") {
            state.itsUnicodeSkip = std::clamp(value, 0, 10);
            return;
        }
        if (word == "u" && parameter) {
            if (!Skipping()) Unicode(char32_t(std::uint16_t(*parameter)));
            itsSkip = state.itsUnicodeSkip;
            return;
        }
        // A control word counts as one fallback character while a count is running.
        if (Skipping()) return;

        switch (state.itsDestination) {
        // In the font table, \fN picks the entry number and \fcharset its charset; the name's text
        // arrives through Character.
        case TDestination::kFontTable:
            if (word == "f")
                itsFontEntry = value;
            else if (word == "fcharset")
                itsFontCharset = std::clamp(value, 0, 255);
            return;
        case TDestination::kColourTable:
            // Any control word marks the entry as started, so an entry holding only \red0 is
            // black, not the automatic colour.
            itsColourStarted = true;
            if (word == "red")
                itsRed = value & 0xFF;
            else if (word == "green")
                itsGreen = value & 0xFF;
            else if (word == "blue")
                itsBlue = value & 0xFF;
            return;
        default: break;
        }

        if (word == "par" || word == "row")
            EndParagraph();
        else if (word == "plain")
            PlainFormat(state);
        else if (word == "b")
            state.itsBold = value != 0;
        else if (word == "i")
            state.itsItalic = value != 0;
        else if (word == "fs")
            state.itsSize = value > 0 && value <= 3276 ? value : 24;
        else if (word == "cf")
            state.itsColour = value;
        else if (word == "f")
            state.itsFont = value;
        else if (word == "deff")
            itsDefaultFont = value;
        else {
            for (const TSymbolWord& symbol : kSymbolWords)
                if (word == symbol.itsWord) Character(symbol.itsCode);
        }
    }

    void PlainFormat(TGroupState& state) {
        state.itsFont = -1;
        state.itsSize = 24;
        state.itsColour = 0;
        state.itsBold = false;
        state.itsItalic = false;
    }

    // A byte of text, from the input or from \'hh: the code page is Windows-1252 throughout.
    void Byte(std::uint8_t byte) { Character(Windows1252ToUnicode(byte)); }

    // Joins UTF-16 pairs: 0xD83D then 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A
    // second high half turns the first into a replacement, and a lone low half becomes one too.
    void Unicode(char32_t unit) {
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            FlushSurrogate();
            itsHighSurrogate = unit;
            return;
        }
        if (unit >= 0xDC00 && unit <= 0xDFFF) {
            if (itsHighSurrogate != 0) {
                char32_t code = 0x10000 + ((itsHighSurrogate - 0xD800) << 10) + (unit - 0xDC00);
                itsHighSurrogate = 0;
                Character(code);
            } else {
                Character(kReplacement);
            }
            return;
        }
        Character(unit);
    }

    void FlushSurrogate() {
        if (itsHighSurrogate == 0) return;
        itsHighSurrogate = 0;
        Character(kReplacement);
    }

    // In the font table, characters build the pending name. In the colour table or a skipped group
    // they are dropped.
    void Character(char32_t code) {
        TGroupState& state = State();
        if (state.itsDestination == TDestination::kFontTable) {
            if (code >= 0x20 && code != ';' && itsFontName.size() < 256) AppendUtf8(itsFontName, code);
            return;
        }
        if (state.itsDestination != TDestination::kText) return;
        // A high surrogate not followed by its low half becomes a replacement before this
        // character.
        if (itsHighSurrogate != 0 && !(code >= 0xDC00 && code <= 0xDFFF)) FlushSurrogate();
        // Other control characters are dropped; a newline here comes from \line and stays inside
        // the paragraph.
        if (code < 0x20 && code != '\t' && code != '\n') return;
        std::string text;
        AppendUtf8(text, code);
        // The paragraph a break asks for is opened only when text arrives, so a trailing \par
        // leaves no empty last paragraph.
        if (itsParagraphPending) {
            itsDocument.AddParagraph();
            itsParagraphPending = false;
        }
        itsDocument.AddText(text, Format(state));
    }

    // For "a\par\par b": "a" fills paragraph 1, the first \par sets the pending flag, the second
    // adds an empty paragraph 2, and "b" opens paragraph 3.
    void EndParagraph() {
        if (State().itsDestination != TDestination::kText) return;
        FlushSurrogate();
        // An empty paragraph still counts when a break ends it.
        if (itsParagraphPending) itsDocument.AddParagraph();
        itsParagraphPending = true;
    }

    const TFontEntry* CurrentFont() const {
        // A group with no font of its own (-1) uses the \deff font. An unknown number gives
        // nullptr, and the format then keeps TCharFormat's default font.
        int number = itsStack.back().itsFont >= 0 ? itsStack.back().itsFont : itsDefaultFont;
        auto found = itsFonts.find(number);
        return found != itsFonts.end() ? &found->second : nullptr;
    }

    TCharFormat Format(const TGroupState& state) const {
        TCharFormat format;
        if (const TFontEntry* font = CurrentFont(); font != nullptr && !font->itsName.empty()) {
            format.itsFont = font->itsName;
            format.itsCharset = font->itsCharset;
        }
        format.itsSize = state.itsSize;
        // Index 0 and numbers beyond the table keep the format's default colour.
        if (state.itsColour > 0 && std::size_t(state.itsColour) < itsColours.size())
            format.itsColour = itsColours[std::size_t(state.itsColour)];
        format.itsBold = state.itsBold;
        format.itsItalic = state.itsItalic;
        return format;
    }

    void EndFontEntry() {
        // Spaces are trimmed from both ends of the name. The number from the last \f is kept, so
        // an entry without one takes the previous entry's number.
        std::string name = itsFontName;
        while (!name.empty() && name.back() == ' ') name.pop_back();
        while (!name.empty() && name.front() == ' ') name.erase(name.begin());
        // A repeated number overwrites the earlier entry. Once 1000 numbers are held, further
        // entries are dropped.
        if (itsFonts.size() < 1000) itsFonts[itsFontEntry] = {name, itsFontCharset};
        itsFontName.clear();
        itsFontCharset = 0;
    }

    void EndColourEntry() {
        // The first entry is usually empty: "the default colour".
        std::uint32_t colour =
            itsColourStarted ? std::uint32_t(itsRed << 16 | itsGreen << 8 | itsBlue) : kAutoColour;
        // The list's index is the \cf number; entries beyond 1000 are dropped.
        if (itsColours.size() < 1000) itsColours.push_back(colour);
        itsColourStarted = false;
        itsRed = itsGreen = itsBlue = 0;
    }

    // Only ASCII letters and digits count, whatever the locale.
    static bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
    static bool IsDigit(char c) { return c >= '0' && c <= '9'; }
    static int HexValue(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }

    // A view into the caller's bytes, which must outlive the reader.
    std::string_view itsInput;
    std::vector<TGroupState> itsStack;
    std::size_t itsOverflow = 0;
    int itsSkip = 0;
    // The pending high half of a UTF-16 pair; 0 means none.
    char32_t itsHighSurrogate = 0;

    std::map<int, TFontEntry> itsFonts;
    int itsDefaultFont = 0;
    int itsFontEntry = 0;
    int itsFontCharset = 0;
    std::string itsFontName;

    std::vector<std::uint32_t> itsColours;
    bool itsColourStarted = false;
    int itsRed = 0, itsGreen = 0, itsBlue = 0;

    TRichText itsDocument;
    // True whenever the next text must open a new paragraph, which includes the very first text.
    bool itsParagraphPending = true;
};

// The whole input is judged UTF-8 or Windows-1252 once. Each CR, LF or CRLF ends a paragraph, and
// control characters other than tab are dropped. "a\r\n\r\nb" gives "a", an empty paragraph, and
// "b", while "a\n" gives one paragraph and empty input none.
TRichText ReadPlainText(std::string_view bytes) {
    TRichText document;
    const bool utf8 = IsValidUtf8(bytes);
    std::string line;
    auto flush = [&]() {
        document.AddParagraph();
        if (!line.empty()) document.AddText(line, TCharFormat{});
        line.clear();
    };
    for (std::size_t i = 0; i < bytes.size();) {
        char c = bytes[i];
        if (c == '\r' || c == '\n') {
            flush();
            i += (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ? 2 : 1;
            continue;
        }
        // NextCodePoint advances `i` past the whole sequence; the Windows-1252 branch advances it
        // by one byte.
        char32_t code = utf8 ? NextCodePoint(bytes, i) : Windows1252ToUnicode(std::uint8_t(bytes[i++]));
        if (code >= 0x20 || code == '\t') AppendUtf8(line, code);
    }
    if (!line.empty()) flush();
    return document;
}

} // namespace

// Bytes outside 0x80-0x9F equal their code point.
char32_t Windows1252ToUnicode(std::uint8_t byte) {
    if (byte >= 0x80 && byte <= 0x9F) return kHighControls[byte - 0x80];
    return byte;
}

int UnicodeToWindows1252(char32_t code) {
    // The inverse mapping, -1 when no byte stands for the code point; the C1 codes in the table
    // map back to their own bytes.
    if (code < 0x80 || (code >= 0xA0 && code <= 0xFF)) return int(code);
    for (std::size_t i = 0; i < kHighControls.size(); ++i)
        if (kHighControls[i] == code) return int(0x80 + i);
    return -1;
}

std::string TParagraph::Text() const {
    std::string text;
    // Runs are concatenated without their formats, and newlines from \line stay in the text.
    for (const TTextRun& run : itsRuns) text += run.itsText;
    return text;
}

// A run with the same format as the last one is merged into it, so the reader's
// character-by-character calls yield one run per format change. A paragraph is opened first when
// there is none.
void TRichText::AddText(std::string_view text, const TCharFormat& format) {
    if (itsParagraphs.empty()) AddParagraph();
    std::vector<TTextRun>& runs = itsParagraphs.back().itsRuns;
    if (!runs.empty() && runs.back().itsFormat == format)
        runs.back().itsText += text;
    else
        runs.push_back({std::string(text), format});
}

// Each paragraph gives at least one line, even an empty one, and is split further at each newline.
std::vector<std::string> TRichText::PlainTextLines() const {
    std::vector<std::string> lines;
    for (const TParagraph& paragraph : itsParagraphs) {
        std::string text = paragraph.Text();
        std::size_t start = 0;
        for (std::size_t at; (at = text.find('\n', start)) != std::string::npos; start = at + 1)
            lines.push_back(text.substr(start, at - start));
        lines.push_back(text.substr(start));
    }
    return lines;
}

std::string WriteRtf(const TRichText& document) {
    // A new writer each time, so font and colour numbering starts afresh for every document.
    return TRtfWriter().Write(document);
}

TRichText ReadRtf(std::string_view bytes) {
    std::size_t start = 0;
    while (start < bytes.size() && (bytes[start] == ' ' || bytes[start] == '\r' || bytes[start] == '\n'))
        ++start;
    // When the text is not RTF, the whole input is read as plain text, leading blank characters
    // included. Otherwise the reader starts at the '{'.
    if (bytes.substr(start, 5) != "{\\rtf") return ReadPlainText(bytes);
    return TRtfReader(bytes.substr(start)).Read();
}

TCharFormat CommentFontFormat(const std::string& name, int points, int style, std::uint32_t colour) {
    TCharFormat format;
    format.itsFont = name;
    // Points become half-points, so 10 gives 20. Style bit 0 is bold and bit 1 italic, so 3 sets
    // both.
    format.itsSize = points * 2;
    format.itsBold = (style & 1) != 0;
    format.itsItalic = (style & 2) != 0;
    format.itsColour = RgbOfStoredColour(static_cast<int32_t>(colour));
    return format;
}

} // namespace marvek
