// The set-up board: squares and pieces, and presses handed on.
#include "gui/bookwindow/SetupDiagram.h"

#include <QMouseEvent>
#include <QPainter>

#include "gui/diagram/PieceArtwork.h"
#include "src/bookwindow/SetupPosition.h"

namespace marvek::gui {

TSetupDiagram::TSetupDiagram(QWidget* parent) : QWidget(parent) {
    // Every pixel is painted by paintEvent, because each square is filled, so WA_OpaquePaintEvent
    // can spare Qt from clearing the background first.
    setFixedSize(TSetupPosition::kBoardPixels, TSetupPosition::kBoardPixels);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TSetupDiagram::SetPosition(const TPackedPosition& position) {
    // The position is stored by value and the whole board is repainted; nothing here checks it.
    itsPosition = position;
    update();
}

void TSetupDiagram::SetColours(const QColor& light, const QColor& dark) {
    itsLight = light;
    itsDark = dark;
    update();
}

void TSetupDiagram::paintEvent(QPaintEvent*) {
    constexpr int kCell = TSetupPosition::kSquarePixels;
    QPainter painter(this);
    // Each square's pixel place comes from TSetupPosition rather than being worked out here, so
    // the drawing uses the same mapping that the core offers.
    for (int rank = kFirstRank; rank <= kEighthRank; ++rank) {
        for (int file = kFileA; file <= kFileH; ++file) {
            const TSquare square = MakeSquare(file, rank);
            const QRect cell(TSetupPosition::SquareLeft(square), TSetupPosition::SquareTop(square), kCell,
                             kCell);
            // a1 is dark: a square is light when rank + file is odd.
            painter.fillRect(cell, (rank + file) % 2 == 1 ? itsLight : itsDark);
            // An empty square draws no pixmap, so only its colour shows.
            const int piece = itsPosition.Piece(square);
            if (piece != kEmpty)
                painter.drawPixmap(cell.topLeft(), PiecePixmap(piece, kCell, devicePixelRatioF()));
        }
    }
}

void TSetupDiagram::mousePressEvent(QMouseEvent* event) {
    // Only left presses are passed on, as raw widget pixels. The dialog gives them to the core's
    // PressPoint and then redraws from the core's board.
    if (event->button() != Qt::LeftButton) return;
    const QPoint point = event->position().toPoint();
    emit Pressed(point.x(), point.y());
}

} // namespace marvek::gui
