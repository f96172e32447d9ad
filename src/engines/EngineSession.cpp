// The analysis display both engine sessions share.
#include "src/engines/EngineSession.h"

#include <cctype>
#include <charconv>

#include "src/chess/ChessPosition.h"
#include "src/chess/RateSigns.h"
#include "src/services/MessageNumbers.h"
#include "src/services/StringTable.h"

namespace marvek {

// Checks run in order and later matches override earlier ones. With the defaults 34/67/133, a
// score of 80 gives 'k' then 'j', a score of 0 stays 'l', and -150 ends as 'q'.
char RateGlyph(int32_t score, const TEngineOptions& options) {
    char glyph = 'l';
    if (score >= options.itsSlightAdvantageThreshold) glyph = 'k';
    if (score >= options.itsClearAdvantageThreshold) glyph = 'j';
    if (score >= options.itsWinsThreshold) glyph = 'i';
    if (score <= -options.itsSlightAdvantageThreshold) glyph = 'o';
    if (score <= -options.itsClearAdvantageThreshold) glyph = 'p';
    if (score <= -options.itsWinsThreshold) glyph = 'q';
    return glyph;
}

// Only a glyph of exactly one character is looked up; any other length gives no sign.
std::string RateSign(std::string_view glyph) {
    return glyph.size() == 1 ? std::string(RateSignOfLetter(glyph[0])) : std::string();
}

// A comma goes before each digit with a multiple of three digits after it. "1234567" gets commas
// before positions 1 and 4, giving "1,234,567", and the minus sign goes in front afterwards.
std::string GroupDigits(int64_t value) {
    std::string digits = std::to_string(value < 0 ? -value : value);
    std::string grouped;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ',';
        grouped += digits[i];
    }
    return value < 0 ? "-" + grouped : grouped;
}

// "  +42 nodes" is cut to "+42", and the plus is skipped to give 42. "4x" fails because from_chars
// stops before the end, and a lone "+" fails because nothing is left to parse.
bool ReadNumber(std::string_view text, int64_t& value) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    text = text.substr(0, text.find(' '));
    if (text.empty()) return false;
    const char* first = text.data();
    if (*first == '+') ++first;
    const char* last = text.data() + text.size();
    auto [end, error] = std::from_chars(first, last, value);
    return error == std::errc() && end == last;
}

// For example, 25000 gives 20000 and -30000 gives -20000, so no clamped score reaches the special
// values from 21001 up.
int32_t ClampedScore(int64_t centipawns) {
    constexpr int64_t kMost = 20000;
    return int32_t(centipawns > kMost ? kMost : centipawns < -kMost ? -kMost : centipawns);
}

// Each byte goes through unsigned char before toupper, as that function requires for bytes above
// 127.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(text[i])) !=
            std::toupper(static_cast<unsigned char>(prefix[i])))
            return false;
    return true;
}

// The version stays "(unknown)" and the connection shows disconnected until a start changes them.
TEngineSession::TEngineSession(TEngineOptions options, TSink sink)
    : itsOptions(std::move(options)), itsSink(std::move(sink)) {
    itsDisplay.itsNickname = itsOptions.itsNickname;
    itsDisplay.itsVersion = "(unknown)";
    itsDisplay.itsConnected = LoadMessage(kMsgDisconnected);
}

// The program name is always taken. The nickname follows the engine's name unless the user gave
// one, and it is cut to 40 characters.
void TEngineSession::TakeEngineName(const std::string& name) {
    itsDisplay.itsProgramName = name;
    if (name.empty() || (itsOptions.itsNicknameIsUsers && !itsNicknameIsEngines)) return;
    itsDisplay.itsNickname = name.substr(0, 40);
    itsNicknameIsEngines = true;
}

// Ply count, side to move, nickname and program name are left as they are; only the analysis and
// the position's FEN are reset.
void TEngineSession::Clear() {
    itsScore = kEngineJustStarted;
    itsMateDistance = 9999;
    itsNodeCount = 0;
    itsDepth = 0;
    itsNodesPerSecond = 0;
    itsDisplayLine.clear();
    itsBestLine.clear();
    itsBestMove.clear();
    itsFEN.clear();
    itsDisplay.itsCaption.clear();
    itsDisplay.itsRateGlyph.clear();
    itsDisplay.itsLine.clear();
    itsDisplay.itsPreviousLine.clear();
    ClearStatistics();
    itsDisplay.itsConnected = LoadMessage(kMsgDisconnected);
}

void TEngineSession::SetEnginePieceLetters(char king, char queen, char rook, char bishop, char knight) {
    itsLocalLetters = TPieceLetters(king, queen, rook, bishop, knight);
}

// On an unreadable FEN neither the parser nor the side to move changes.
bool TEngineSession::LoadFEN(const std::string& fen) {
    TChessPosition position;
    TPackedPosition packed;
    if (!position.FromFEN(fen, packed)) return false;
    itsWhiteToMove = packed.WhiteToMove();
    itsParser.LoadPosition(packed);
    return true;
}

// Positive scores get an explicit plus: 25 gives "+25", while 0 and -40 stay "0" and "-40".
void TEngineSession::ShowScore(int32_t score) {
    itsScore = score;
    if (score == kNoEngineScore) {
        itsDisplay.itsCaption.clear();
        itsDisplay.itsRateGlyph.clear();
        return;
    }
    itsDisplay.itsCaption = score > 0 ? "+" + std::to_string(score) : std::to_string(score);
    itsDisplay.itsRateGlyph = std::string(1, RateGlyph(score, itsOptions));
}

void TEngineSession::ShowMateCaption(int distance) {
    itsDisplay.itsCaption = LoadMessage(kMsgMateIn) + " " + std::to_string(distance);
}

void TEngineSession::ShowUnreadableScore() {
    itsScore = kUnreadableScore;
    itsDisplay.itsRateGlyph.clear();
    itsDisplay.itsCaption = "???";
}

void TEngineSession::ShowWaiting() {
    itsDisplayLine.clear();
    itsBestLine.clear();
    itsBestMove.clear();
    itsDisplay.itsLine = "...waiting";
    itsDisplay.itsPreviousLine.clear();
}

void TEngineSession::ClearStatistics() {
    itsDisplay.itsNodes.clear();
    itsDisplay.itsSeconds.clear();
    itsDisplay.itsNodesPerSecond.clear();
    itsDisplay.itsDepth.clear();
}

// A position whose king cannot be found throws EMissingKing and counts as no game over. A
// checkmate with White to move means White is mated, so the score is kBlackMates with 'q'.
bool TEngineSession::ShowGameOver() {
    try {
        itsParser.FindKings();
        if (itsParser.IsStalemate()) {
            itsScore = 0;
            itsDisplay.itsRateGlyph = "l";
            itsDisplay.itsCaption = "Stalemate";
        } else if (itsParser.IsCheckmate()) {
            itsScore = itsWhiteToMove ? kBlackMates : kWhiteMates;
            itsDisplay.itsRateGlyph = itsWhiteToMove ? "q" : "i";
            itsDisplay.itsCaption = "Checkmate";
        } else {
            return false;
        }
    } catch (const EMissingKing&) {
        return false;
    }
    itsDisplay.itsLine.clear();
    itsDisplay.itsPreviousLine.clear();
    ClearStatistics();
    return true;
}

int TEngineSession::MoveNumber() const {
    // The ply count's parity must agree with the side to move: even for White.
    int ply = itsPlyCount;
    // Ply 10 with White to move gives 10/2+1 = 6. Ply 10 with Black to move is bumped to 11 and
    // also gives 6.
    if ((ply % 2 == 0) != itsWhiteToMove) ++ply;
    return ply / 2 + 1;
}

// The number goes up after each Black move. Starting at 6 with Black to move, "e5 Nf3 Nc6" gives
// "6...e5 7.Nf3 Nc6"; no moves give an empty text.
std::string TEngineSession::NumberedLine(const std::vector<std::string>& moves) const {
    int number = MoveNumber();
    bool white = itsWhiteToMove;
    std::string text;
    for (std::size_t i = 0; i < moves.size(); ++i) {
        if (i == 0) {
            text = std::to_string(number) + (white ? "." : "...") + moves[0];
            continue;
        }
        if (!white) ++number;
        white = !white;
        text += ' ';
        if (white) text += std::to_string(number) + ".";
        text += moves[i];
    }
    return text;
}

namespace {

// The move-number prefix of a numbered line and whether it starts with Black's move.
std::pair<std::string, bool> LineStart(const std::string& text) {
    // For example, "6...e5" gives {"6", true} and "6.e4" gives {"6", false}.
    const auto dot = text.find('.');
    return {text.substr(0, dot), text.find("...") != std::string::npos};
}

} // namespace

void TEngineSession::ShowBestLine(const std::vector<std::string>& sanMoves, int32_t keptScore,
                                  int64_t keptNodes) {
    std::vector<std::string> local;
    std::string line;
    for (const std::string& move : sanMoves) {
        std::string moved = move;
        for (char& c : moved) {
            // Characters that are not English piece letters get kind 0 and stay as they are.
            const int kind = kEnglishLetters.Kind(c);
            if (kind != 0) c = itsLocalLetters.Letter(kind);
        }
        if (!line.empty()) line += ' ';
        line += moved;
        local.push_back(moved);
    }
    itsBestLine = line;
    itsBestMove = local.empty() ? std::string() : local.front().substr(0, 10);
    itsDisplayLine = NumberedLine(local);

    const std::string& old = itsDisplay.itsLine;
    // A different number or side clears the previous line. The same start whose first 6 characters
    // differ ("6.e4 e5" then "6.d4 d5") keeps the old line with its score and nodes. Otherwise the
    // previous line is left unchanged.
    if (LineStart(itsDisplayLine) != LineStart(old)) {
        itsDisplay.itsPreviousLine.clear();
    } else if (old.substr(0, 6) != itsDisplayLine.substr(0, 6)) {
        // The engine changed its mind: keep what it thought before, with its score and nodes.
        itsDisplay.itsPreviousLine =
            old + " [" + std::to_string(keptScore) + "/" + std::to_string(keptNodes) + "]";
    }
    itsDisplay.itsLine = itsDisplayLine;
}

} // namespace marvek
