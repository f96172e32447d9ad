// The 2D board's pixel layout and its inverse.
#include "src/diagram/DiagramGeometry.h"

#include <algorithm>

#include "src/platform/Errors.h"

namespace marvek {

bool IsSquareMargin(int margin) {
    return std::find(kSquareMargins.begin(), kSquareMargins.end(), margin) != kSquareMargins.end();
}

TDiagramGeometry::TDiagramGeometry(int boardSize, int squareMargin, bool hints, bool frame,
                                   bool whiteAtBottom)
    : itsPieceSize(0), itsSquareMargin(squareMargin), itsHints(hints), itsFrame(frame),
      itsWhiteAtBottom(whiteAtBottom) {
    MARVEK_ASSERT(boardSize >= kSmallBoard && boardSize <= kHugeBoard);
    MARVEK_ASSERT(IsSquareMargin(squareMargin));
    itsPieceSize = kPieceImageSizes[boardSize];
}

TDiagramGeometry TDiagramGeometry::WithPieceSize(int pieceSize, int squareMargin, bool hints, bool frame,
                                                 bool whiteAtBottom) {
    MARVEK_ASSERT(pieceSize >= kMinimumFreePieceSize);
    TDiagramGeometry geometry(kSmallBoard, squareMargin, hints, frame, whiteAtBottom);
    geometry.itsPieceSize = pieceSize;
    return geometry;
}

int FittingPieceSize(int width, int height, int squareMargin, bool hints, bool frame) {
    const int around = (hints ? kHintMargin : 0) + (frame ? 2 * kFrameWidth : 0);
    const int cell = (std::min(width, height) - around) / 8;
    return std::max(cell - squareMargin, kMinimumFreePieceSize);
}

TRect TDiagramGeometry::BoardRect() const {
    return {HintMargin() + FrameWidth(), FrameWidth(), 8 * CellSize(), 8 * CellSize()};
}

TRect TDiagramGeometry::CellRect(TSquare square) const {
    MARVEK_ASSERT(!IsOffBoard(square));
    // With Black at bottom each square is drawn in the cell of its 180-degree turned counterpart,
    // so the same cell formula serves both orientations.
    const TSquare shown = itsWhiteAtBottom ? square : 77 - square;
    const TRect board = BoardRect();
    const int c = CellSize();
    // Rank 7 is the top row on screen, hence 7 - rank. Example: margin 4 and 48-pixel pieces give
    // a 52-pixel cell, so rank 0 sits 7 * 52 = 364 pixels below the board's top.
    return {board.itsLeft + FileOf(shown) * c, board.itsTop + (7 - RankOf(shown)) * c, c, c};
}

TPoint TDiagramGeometry::PiecePoint(TSquare square) const {
    const TRect cell = CellRect(square);
    // PieceOffset centres the picture in its cell: with a 52-pixel cell and 48-pixel pieces both
    // offsets are 2.
    return {cell.itsLeft + PieceOffset(), cell.itsTop + PieceOffset()};
}

TPoint TDiagramGeometry::ClampToBoard(TPoint point) const {
    const TRect board = BoardRect();
    // Right() and Bottom() are one past the last pixel, so subtracting 1 keeps SquareAt's
    // divisions in 0..7.
    return {std::clamp(point.itsX, board.itsLeft, board.Right() - 1),
            std::clamp(point.itsY, board.itsTop, board.Bottom() - 1)};
}

TSquare TDiagramGeometry::SquareAt(TPoint point) const {
    // Clamping first maps a point left of, above or beyond the board to its edge cell. Example:
    // hints and frame put the board's left at 25; with 52-pixel cells x = 130 gives file (130 -
    // 25) / 52 = 2.
    const TPoint p = ClampToBoard(point);
    const TRect board = BoardRect();
    const int file = (p.itsX - board.itsLeft) / CellSize();
    const int rank = 7 - (p.itsY - board.itsTop) / CellSize();
    const TSquare shown = MakeSquare(file, rank);
    // The inverse of CellRect's turn: the screen square is turned back when Black is at bottom.
    return itsWhiteAtBottom ? shown : 77 - shown;
}

TPoint TDiagramGeometry::DragImagePoint(TPoint mouse) const {
    const TRect board = BoardRect();
    const int s = PieceSize();
    // Subtracting half the piece size centres the picture on the mouse; the clamp then keeps the
    // whole picture, not just its corner, inside the board.
    return {std::clamp(mouse.itsX - s / 2, board.itsLeft, board.Right() - s),
            std::clamp(mouse.itsY - s / 2, board.itsTop, board.Bottom() - s)};
}

TPoint TDiagramGeometry::ImageCentre(TPoint imagePoint) const {
    // With an odd piece size the half rounds down, matching DragImagePoint's subtraction, so an
    // unclamped drag point maps back to the mouse.
    return {imagePoint.itsX + PieceSize() / 2, imagePoint.itsY + PieceSize() / 2};
}

std::vector<TDiagramLabel> TDiagramGeometry::Labels() const {
    std::vector<TDiagramLabel> labels;
    if (!itsHints) return labels;
    const TRect board = BoardRect();
    const int c = CellSize();
    for (int row = 0; row < 8; ++row) {
        // With White at bottom the top row is rank 7 and shows '8'; with Black at bottom it shows
        // '1'.
        const int rank = itsWhiteAtBottom ? 7 - row : row;
        labels.push_back(
            {char('1' + rank), {kRankDigitX, board.itsTop + row * c, HintMargin() - kRankDigitX, c}});
    }
    for (int column = 0; column < 8; ++column) {
        const int file = itsWhiteAtBottom ? column : 7 - column;
        // Letters sit below the board in a strip as tall as the hint margin, one cell wide each.
        labels.push_back({char('a' + file), {board.itsLeft + column * c, board.Bottom(), c, HintMargin()}});
    }
    return labels;
}

} // namespace marvek
