// Take-back entries of the line and of the positions' arrivals.
#include "src/bookwindow/TakeBackEntry.h"

namespace marvek {

namespace {

// Any square that IsOffBoard rejects gives piece 0 instead of a board read, so an unused secondary
// square records no piece.
int PieceOrNone(const TPackedPosition& position, TSquare square) {
    return IsOffBoard(square) ? 0 : position.Piece(square);
}

} // namespace

TTakeBack MakeTakeBack(const TPackedPosition& before, const TPackedMove& move,
                       const std::array<TSquare, 2>& secondary) {
    TTakeBack entry;
    entry.itsFrom = move.itsFrom;
    entry.itsTo = move.itsTo;
    // Any off-board secondary square is stored as kNoSquare, so the byte holds a single marker for
    // "unused" whatever the parser reported.
    entry.itsSecondary1 = std::uint8_t(IsOffBoard(secondary[0]) ? kNoSquare : secondary[0]);
    entry.itsSecondary2 = std::uint8_t(IsOffBoard(secondary[1]) ? kNoSquare : secondary[1]);
    // Pieces are read from the position before the move. The from-square keeps the mover, and the
    // to-square keeps whatever was captured or empty. The secondary squares keep what the move
    // displaced, as the black pawn on d5 when e5xd6 takes en passant.
    entry.itsFromPiece = std::uint8_t(PieceOrNone(before, move.itsFrom));
    entry.itsToPiece = std::uint8_t(PieceOrNone(before, move.itsTo));
    entry.itsSecondary1Piece = std::uint8_t(PieceOrNone(before, entry.itsSecondary1));
    entry.itsSecondary2Piece = std::uint8_t(PieceOrNone(before, entry.itsSecondary2));
    // Keeping the whole flags word lets PositionBeforeMove undo the side toggle and any castling
    // rights the move gave up in one step.
    entry.itsFlags = before.Flags();
    return entry;
}

TPackedPosition PositionBeforeMove(const TPackedPosition& after, const TTakeBack& entry) {
    TPackedPosition before = after;
    before.SetFlags(entry.itsFlags);
    // Only squares on the board are written back; every other square keeps what the after-position
    // holds.
    if (!IsOffBoard(entry.itsFrom)) before.SetPiece(entry.itsFromPiece, entry.itsFrom);
    if (!IsOffBoard(entry.itsTo)) before.SetPiece(entry.itsToPiece, entry.itsTo);
    if (!IsOffBoard(entry.itsSecondary1)) before.SetPiece(entry.itsSecondary1Piece, entry.itsSecondary1);
    if (!IsOffBoard(entry.itsSecondary2)) before.SetPiece(entry.itsSecondary2Piece, entry.itsSecondary2);
    return before;
}

std::string TakeBackCaption(const TTakeBack& entry, const TPieceLetters& letters) {
    const int kind = PieceKind(entry.itsFromPiece);
    // Any kind outside pawn..king gives 0, and a zero letter, whatever its cause, is shown as a
    // blank.
    char letter = kind >= kWhitePawn && kind <= kWhiteKing ? letters.Letter(kind) : 0;
    std::string caption(1, letter == 0 ? ' ' : letter);
    caption += SquareName(entry.itsFrom) + "-" + SquareName(entry.itsTo);
    return caption;
}

} // namespace marvek
