// The parser's rules: kings and attacks, en passant, and playing a move on the position.
#include "src/chess/ChessParser.h"

#include <algorithm>

#include "src/chess/Directions.h"
#include "src/platform/Errors.h"

namespace marvek {

namespace {

// Castling rights a move gives up when it leaves or lands on one of these squares.
constexpr std::uint16_t RightsLostAt(TSquare square) {
    // The right goes when a king or rook leaves home or when any piece lands on a rook's corner.
    // For example, a capture on h8 takes away Black's king-side right, and a move from e1 takes
    // away both of White's.
    switch (square) {
    case kA1: return kWhiteQueenSide;
    case kE1: return kWhiteKingSide | kWhiteQueenSide;
    case kH1: return kWhiteKingSide;
    case kA8: return kBlackQueenSide;
    case kE8: return kBlackKingSide | kBlackQueenSide;
    case kH8: return kBlackKingSide;
    default: return 0;
    }
}

// Each direction is walked over empty squares; the first occupied square decides, so a piece
// standing in between blocks the attack.
bool SlidingAttack(const TPackedPosition& p, TSquare square, const int (&directions)[4], int attackerA,
                   int attackerB) {
    for (const int step : directions) {
        TSquare s = square + step;
        int piece;
        while (OnBoard(s) && (piece = p.Piece(s)) == kEmpty) s += step;
        // The OnBoard test is repeated because the walk also ends when it leaves the board, where
        // no piece should count.
        if (OnBoard(s) && (piece == attackerA || piece == attackerB)) return true;
    }
    return false;
}

} // namespace

// The attackers' codes come from the white codes through PieceOfColour, so one body serves both
// colours.
bool IsSquareAttacked(const TPackedPosition& p, TSquare square, bool byWhite) {
    const int rook = PieceOfColour(kWhiteRook, byWhite);
    const int bishop = PieceOfColour(kWhiteBishop, byWhite);
    const int queen = PieceOfColour(kWhiteQueen, byWhite);
    const int knight = PieceOfColour(kWhiteKnight, byWhite);
    const int king = PieceOfColour(kWhiteKing, byWhite);

    // An attacking pawn stands one rank back, one file to either side.
    if (byWhite) {
        if (p.Piece(square - 11) == kWhitePawn || p.Piece(square - 9) == kWhitePawn) return true;
    } else {
        if (p.Piece(square + 11) == kBlackPawn || p.Piece(square + 9) == kBlackPawn) return true;
    }
    for (int offset : kKnightDirections)
        if (p.Piece(square + offset) == knight) return true;
    for (int offset : kKingDirections)
        if (p.Piece(square + offset) == king) return true;
    // The queen is passed to both slides, so it attacks along ranks, files and diagonals.
    return SlidingAttack(p, square, kRookDirections, rook, queen) ||
           SlidingAttack(p, square, kBishopDirections, bishop, queen);
}

// The ep square holds the pawn that double-stepped, not the square it crossed. After d7-d5, ep is
// d5, and a white pawn taking en passant lands on d5 plus one step forward, which is d6.
bool IsEnPassantCapture(const TPackedPosition& p, TSquare to) {
    const TSquare ep = p.EnPassantSquare();
    if (ep == kNoEnPassant || p.Piece(to) != kEmpty) return false;
    return p.WhiteToMove()
               ? OnRank(ep, kFifthRank) && to == ep + PawnForward(true) && p.Piece(ep) == kBlackPawn
               : OnRank(ep, kFourthRank) && to == ep + PawnForward(false) && p.Piece(ep) == kWhitePawn;
}

TChessParser::TChessParser() : itsPosition(StartPosition()) {
    FindKings();
}

// The move state is reset so that a move resolved against the old position can no longer be
// applied to the new one.
void TChessParser::LoadPosition(const TPackedPosition& position) {
    itsPosition = position;
    ResetMoveState();
    FindKings();
}

void TChessParser::SetPieceLetters(char king, char queen, char rook, char bishop, char knight) {
    itsLetters = TPieceLetters(king, queen, rook, bishop, knight);
}

void TChessParser::SetFigurines(std::uint8_t king, std::uint8_t queen, std::uint8_t rook, std::uint8_t bishop,
                                std::uint8_t knight, std::uint8_t pawn) {
    // The array is indexed by piece kind 1..6, pawn to king; slot 0 is unused because kind 0 means
    // "no piece".
    itsFigurineOfKind = {0, pawn, knight, bishop, rook, queen, king};
}

// Only characters that itsLetters reads as a piece kind are replaced; squares, digits and signs
// stay as they are.
std::string TChessParser::ToFigurines(std::string_view text) const {
    std::string result(text);
    for (char& c : result)
        if (const int kind = itsLetters.Kind(c)) c = char(itsFigurineOfKind[std::size_t(kind)]);
    return result;
}

// White is searched upward from a1 and Black downward from h8, and each search stops at its first
// find, so a second king of either colour is not seen.
void TChessParser::FindKings() {
    itsWhiteKing = kNoSquare;
    itsBlackKing = kNoSquare;
    for (TSquare s = kA1; s <= kH8 && itsWhiteKing == kNoSquare; ++s)
        if (OnBoard(s) && itsPosition.Piece(s) == kWhiteKing) itsWhiteKing = s;
    for (TSquare s = kH8; s >= kA1 && itsBlackKing == kNoSquare; --s)
        if (OnBoard(s) && itsPosition.Piece(s) == kBlackKing) itsBlackKing = s;
    CheckKings();
}

// A missing white king is reported before a missing black one, even when both are gone.
void TChessParser::RaiseMissingKing() const {
    if (itsWhiteKing == kNoSquare)
        throw EMissingKing("TChessParser.FindKings() has a position with no white king.");
    throw EMissingKing("TChessParser.FindKings() has a position with no black king.");
}

void TChessParser::CheckKings() const {
    if (itsWhiteKing == kNoSquare || itsBlackKing == kNoSquare) RaiseMissingKing();
}

// This tests whether the side to move could take the other king, which happens only in a position
// that cannot arise.
bool TChessParser::IsKingAttacked() const {
    CheckKings();
    bool white = WhiteToMove();
    return IsSquareAttacked(itsPosition, white ? itsBlackKing : itsWhiteKing, white);
}

bool TChessParser::InCheck() const {
    CheckKings();
    bool white = WhiteToMove();
    return IsSquareAttacked(itsPosition, white ? itsWhiteKing : itsBlackKing, !white);
}

// The copy starts as the current position with kings carried over and both secondary squares
// cleared, so any move that sets none reports none.
void TChessParser::PlayOnCopy(TSquare from, TSquare to, int promotion, TCastling castling,
                              TAfterMove& after) const {
    TPackedPosition& p = after.itsPosition;
    p = itsPosition;
    after.itsWhiteKing = std::uint8_t(itsWhiteKing);
    after.itsBlackKing = std::uint8_t(itsBlackKing);
    after.itsSecondary[0] = after.itsSecondary[1] = kNoSquare;
    const bool white = p.WhiteToMove();

    // No legality is tested here: the king jumps two squares and the rook lands on the square the
    // king crosses. Both of the mover's rights are dropped, and any en-passant square is cleared.
    if (castling != kNoCastling) {
        const TCastlingSquares squares = CastlingSquares(white, castling == kLongCastling);
        p.SetPiece(kEmpty, squares.itsKingFrom);
        p.SetPiece(kEmpty, squares.itsRookFrom);
        p.SetPiece(PieceOfColour(kWhiteKing, white), squares.itsKingTo);
        p.SetPiece(PieceOfColour(kWhiteRook, white), squares.itsPassing);
        (white ? after.itsWhiteKing : after.itsBlackKing) = std::uint8_t(squares.itsKingTo);
        after.itsSecondary[0] = std::uint8_t(std::min(squares.itsRookFrom, squares.itsPassing));
        after.itsSecondary[1] = std::uint8_t(std::max(squares.itsRookFrom, squares.itsPassing));
        p.SetRight(white ? kWhiteKingSide | kWhiteQueenSide : kBlackKingSide | kBlackQueenSide, false);
        p.ToggleSideToMove();
        p.SetEnPassantSquare(kNoEnPassant);
        return;
    }

    int piece = p.Piece(from);
    // The castling rights are cleared before the pieces move, because the squares, not the pieces,
    // decide which rights are lost.
    std::uint16_t lost = RightsLostAt(from) | RightsLostAt(to);
    if (lost) p.SetRight(lost, false);

    // This test must come before the pawn is placed, because IsEnPassantCapture needs the target
    // square still empty and the old ep square still set.
    if (piece == PieceOfColour(kWhitePawn, white) && IsEnPassantCapture(p, to)) {
        const TSquare ep = p.EnPassantSquare();
        p.SetPiece(kEmpty, ep);
        after.itsSecondary[0] = std::uint8_t(ep);
    }

    // A double step records its square only when an enemy pawn stands beside it, so positions
    // that differ by an en-passant right nobody can use are the same position.
    TSquare newEp = kNoEnPassant;
    // For example, e2-e4 with a black pawn on d4 or f4 records e4, while e2-e4 on an otherwise
    // empty wing records nothing.
    if (piece == kWhitePawn && OnRank(from, kSecondRank) && OnRank(to, kFourthRank)) {
        if (p.Piece(to - 1) == kBlackPawn || p.Piece(to + 1) == kBlackPawn) newEp = to;
    } else if (piece == kBlackPawn && OnRank(from, kSeventhRank) && OnRank(to, kFifthRank)) {
        if (p.Piece(to - 1) == kWhitePawn || p.Piece(to + 1) == kWhitePawn) newEp = to;
    }

    // A promotion code is ignored unless a pawn reaches its last rank.
    if (promotion != 0 &&
        ((piece == kWhitePawn && OnRank(to, kEighthRank)) || (piece == kBlackPawn && OnRank(to, kFirstRank))))
        piece = promotion;

    p.SetPiece(piece, to);
    p.SetPiece(kEmpty, from);
    if (piece == kWhiteKing)
        after.itsWhiteKing = std::uint8_t(to);
    else if (piece == kBlackKing)
        after.itsBlackKing = std::uint8_t(to);
    // The side to move is toggled before the new ep square is stored, so the flags describe the
    // position that the opponent now faces.
    p.ToggleSideToMove();
    p.SetEnPassantSquare(newEp);
}

// The side to move in the current position is the mover, so its king in the after-position is the
// one tested.
bool TChessParser::LeavesOwnKingAttacked(TSquare from, TSquare to, int promotion, TCastling castling,
                                         TAfterMove& after) const {
    CheckKings();
    PlayOnCopy(from, to, promotion, castling, after);
    bool white = WhiteToMove();
    return IsSquareAttacked(after.itsPosition, white ? after.itsWhiteKing : after.itsBlackKing, !white);
}

// While the copy is at hand, check on the opponent's king is settled too, which saves GivesCheck a
// second attack test.
bool TChessParser::LeavesKingInCheck() {
    TAfterMove after;
    bool attacked = LeavesOwnKingAttacked(itsFrom, itsTo, itsPromotion, itsCastling, after);
    bool white = WhiteToMove();
    itsCheck = IsSquareAttacked(after.itsPosition, white ? after.itsBlackKing : after.itsWhiteKing, white);
    itsCheckPending = false;
    return attacked;
}

// Whether the move gives check is left pending here and is worked out only if GivesCheck is
// called.
void TChessParser::Resolve(TSquare from, TSquare to, int promotion, TCastling castling,
                           const TAfterMove& after) {
    itsFrom = from;
    itsTo = to;
    itsPromotion = promotion;
    itsCastling = castling;
    itsResolved = after;
    itsCheckPending = true;
    itsNotationIsOK = true;
}

bool TChessParser::GivesCheck() const {
    if (itsCheckPending) {
        // The side to move after the move is the side that may be in check.
        const TAfterMove& after = itsResolved;
        bool white = after.itsPosition.WhiteToMove();
        itsCheck =
            IsSquareAttacked(after.itsPosition, white ? after.itsWhiteKing : after.itsBlackKing, !white);
        itsCheckPending = false;
    }
    return itsCheck;
}

// Clearing itsNotationIsOK makes GetChessMove and ApplyMove assert until a new move is resolved.
void TChessParser::ResetMoveState() {
    itsNotationIsOK = false;
    itsMoveTextLength = 0;
    itsMoveText[0] = '\0';
    itsFrom = itsTo = itsPromotion = 0;
    itsCastling = kNoCastling;
    itsCapture = itsCheck = itsCheckPending = false;
}

// Only a resolved move can be applied. itsNotationIsOK is cleared afterwards, so the same move
// cannot be applied twice.
void TChessParser::ApplyMove() {
    MARVEK_ASSERT(itsNotationIsOK);
    itsPosition = itsResolved.itsPosition;
    itsWhiteKing = itsResolved.itsWhiteKing;
    itsBlackKing = itsResolved.itsBlackKing;
    itsSecondary[0] = itsResolved.itsSecondary[0];
    itsSecondary[1] = itsResolved.itsSecondary[1];
    itsNotationIsOK = false;
    itsMoveTextLength = 0;
    itsMoveText[0] = '\0';
}

// This packs from, to and the promotion code with no annotation symbol, and it needs a resolved
// move whose from and to differ.
TPackedMove TChessParser::GetChessMove() const {
    MARVEK_ASSERT(itsNotationIsOK);
    MARVEK_ASSERT(itsFrom != itsTo);
    return {std::uint8_t(itsFrom), std::uint8_t(itsTo), std::uint8_t(itsPromotion), kSymbolNone};
}

} // namespace marvek
