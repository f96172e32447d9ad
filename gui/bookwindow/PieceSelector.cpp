// The piece palette: twelve cells, the selected one in red.
#include "gui/bookwindow/PieceSelector.h"

#include <QMouseEvent>
#include <QPainter>

#include "gui/diagram/PieceArtwork.h"
#include "src/bookwindow/SetupPosition.h"

namespace marvek::gui {

TPieceSelector::TPieceSelector(QWidget* parent) : QWidget(parent) {
    // The size comes from the core's palette constants and is fixed, so the widget never stretches
    // and the grid that CellOf computes always lines up with the widget's own pixels.
    setFixedSize(TSetupPosition::kPaletteWidth, TSetupPosition::kPaletteHeight);
}

// Piece codes start at 1, so index is piece - 1, laid out row by row. For example, with six
// columns of 38 pixels, piece 8 gives index 7, column 1 and row 1, so its cell starts at (38, 38).
QRect TPieceSelector::CellOf(int piece) {
    constexpr int kCell = TSetupPosition::kSquarePixels;
    const int index = piece - 1;
    return QRect((index % TSetupPosition::kPaletteColumns) * kCell,
                 (index / TSetupPosition::kPaletteColumns) * kCell, kCell, kCell);
}

void TPieceSelector::SetSelectedPiece(int piece) {
    // Codes outside 1..12 are ignored, so itsSelected always stays a valid code; picking the piece
    // already selected skips the repaint.
    if (piece < 1 || piece > 12 || piece == itsSelected) return;
    itsSelected = piece;
    update();
}

void TPieceSelector::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The whole area is filled first, so any cell that is not selected shows the dialog's own
    // background behind its piece.
    painter.fillRect(rect(), palette().window());
    for (int piece = 1; piece <= 12; ++piece) {
        const QRect cell = CellOf(piece);
        // The red fill comes before the pixmap, so the piece is drawn on top of it.
        if (piece == itsSelected) painter.fillRect(cell, Qt::red);
        painter.drawPixmap(cell.topLeft(),
                           PiecePixmap(piece, TSetupPosition::kSquarePixels, devicePixelRatioF()));
    }
    // A thin frame sets the palette off from the dialog around it.
    painter.setPen(palette().mid().color());
    // Shrinking the rectangle by one pixel keeps the pen's right and bottom edges inside the
    // widget.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void TPieceSelector::mousePressEvent(QMouseEvent* event) {
    // Only left presses count. The widget never turns the point into a piece itself: the dialog
    // passes it to the core and then reads back the core's selected piece.
    if (event->button() != Qt::LeftButton) return;
    const QPoint point = event->position().toPoint();
    emit Pressed(point.x(), point.y());
}

} // namespace marvek::gui
