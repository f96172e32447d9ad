// Writing a move's text: NotationFor tries texts of growing precision until one reads back as the
// move, and CoordinateToNotation does so for an engine's e2e4.
#include "src/chess/ChessParser.h"

#include <cstring>

namespace marvek {

// Loads the text as the current move and parses it; the text counts only when it parses and names
// exactly this from- and to-square, so a text read as another move is refused.
bool TChessParser::TryNotation(std::string_view text, TSquare from, TSquare to) {
    SetRawMoveText(text);
    return ParseMove() && itsFrom == from && itsTo == to;
}

std::string TChessParser::NotationFor(const TPackedMove& move) {
    // Clears what an earlier parse left, so the capture flag read at the end comes only from this
    // move's parses.
    ResetMoveState();
    const TSquare from = move.itsFrom;
    const TSquare to = move.itsTo;
    if (from == to || IsOffBoard(from) || IsOffBoard(to)) return {};
    const bool white = WhiteToMove();
    const int piece = itsPosition.Piece(from);
    // An empty from-square fails both colour tests, as does a piece of the side not to move.
    if (!(white ? IsWhitePiece(piece) : IsBlackPiece(piece))) return {};
    const int kind = PieceKind(piece);

    const char letter = itsLetters.Letter(kind); // none for a pawn
    const bool isPawn = kind == kWhitePawn;
    const bool isOfficer = kind >= kWhiteKnight && kind <= kWhiteQueen;
    const std::string fromName = SquareName(from);
    const std::string toName = SquareName(to);

    std::string text;
    // For a knight, bishop, rook or queen the fullest text, e.g. Ng1f3, is tried first; if even
    // that does not read as the move, no shorter one can, so the move is refused.
    if (isOfficer && !TryNotation(text.assign(1, letter).append(fromName).append(toName), from, to)) {
        ResetMoveState();
        return {};
    }

    bool promotionText = false;
    text.clear();
    if (letter) text += letter;
    text += toName;
    const int promotionKind = PieceKind(move.itsPromotion);
    // The =Q suffix is added only for a pawn with a promotion code reaching the first or eighth
    // rank.
    if (isPawn && move.itsPromotion != 0 && (OnRank(to, kEighthRank) || OnRank(to, kFirstRank))) {
        text += '=';
        text += itsLetters.PromotionLetter(promotionKind);
        promotionText = true;
    }
    bool ok = TryNotation(text, from, to);
    if (!ok && isPawn) {
        // A pawn capture needs its file: d6 becomes ed6, e8=Q becomes de8=Q.
        text.insert(text.begin(), fromName[0]);
        ok = TryNotation(text, from, to);
    }
    if (!ok && isOfficer) {
        // Ngf3, then N1f3, then Ng1f3.
        const std::string forms[3] = {std::string(1, letter) + fromName[0] + toName,
                                      std::string(1, letter) + fromName[1] + toName,
                                      std::string(1, letter) + fromName + toName};
        for (const std::string& form : forms) {
            text = form;
            if ((ok = TryNotation(text, from, to))) break;
        }
    }
    // Castling is tried last, only for the king leaving its home square for one of the two
    // castling targets.
    if (!ok && kind == kWhiteKing && from == KingHome(white)) {
        const bool shortCastling = to == CastlingSquares(white, false).itsKingTo;
        if (shortCastling || to == CastlingSquares(white, true).itsKingTo) {
            text = shortCastling ? "O-O" : "O-O-O";
            ok = TryNotation(text, from, to);
        }
    }
    if (!ok) {
        ResetMoveState();
        return {};
    }
    // itsCapture comes from the parse that succeeded last; the x goes before the two-character
    // target, or before it and a promotion's =Q: Nf3 gives Nxf3, de8=Q gives dxe8=Q.
    if (itsCapture && itsShowCaptures) text.insert(text.end() - (promotionText ? 4 : 2), 'x');
    if (itsShowChecks && GivesCheck()) text += '+';
    SetRawMoveText(text);
    return text;
}

std::string TChessParser::CoordinateToNotation(std::string_view text) {
    ResetMoveState();
    if (!IsCoordinateMove(text)) return {};
    TPackedMove move;
    move.itsFrom = std::uint8_t(SquareFromName(text.substr(0, 2)));
    move.itsTo = std::uint8_t(SquareFromName(text.substr(2, 2)));
    // A fifth character is upper-cased and looked up among the parser's promotion letters; an
    // unknown one leaves no promotion, and the colour follows the side to move.
    if (text.size() >= 5) {
        char c = text[4];
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
        const int kind = itsLetters.PromotionKind(c);
        if (kind != 0) move.itsPromotion = std::uint8_t(PieceOfColour(kind, WhiteToMove()));
    }
    return NotationFor(move);
}

// "g1f3", "e7e8q", "e2-e4", "Ng1-f3", "Ng1xf3": the move in coordinates ("g1f3", "e7e8q"), or
// empty when the token names no move that way.
std::string CoordinatesOf(std::string_view token) {
    // A piece letter is dropped only when a file follows it, so Ng1-f3 keeps g1-f3 while Nf3 keeps
    // f3, too short below.
    if (token.size() >= 2 && std::strchr("KQRBN", token[0]) != nullptr && token[1] >= 'a' && token[1] <= 'h')
        token.remove_prefix(1);
    std::string out;
    for (char c : token) {
        if (c == '-' || c == 'x' || c == ':' || c == '=' || c == '+' || c == '#') continue;
        if (out.size() >= 5) return {};
        out.push_back(c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c);
    }
    auto file = [&](std::size_t i) { return out[i] >= 'a' && out[i] <= 'h'; };
    auto rank = [&](std::size_t i) { return out[i] >= '1' && out[i] <= '8'; };
    if (out.size() < 4 || !file(0) || !rank(1) || !file(2) || !rank(3)) return {};
    if (out.size() == 5 && std::strchr("qrbn", out[4]) == nullptr) return {};
    return out;
}

} // namespace marvek
