// The 2D board's picture: squares, pieces, marks, hints and frame; and the picture saved to a file.
#include <algorithm>

#include <QImageWriter>
#include <QPainter>
#include <QPainterPath>

#include "gui/diagram/ChessDiagram2D.h"
#include "gui/diagram/PieceArtwork.h"

namespace marvek::gui {

namespace {

// Red is used for both kinds of mark, the dot and the cross.
const QColor kMarkColour(255, 0, 0);
const QColor kFrameLight(255, 255, 255);
const QColor kFrameShadow(128, 128, 128);
// Width of the cross strokes in logical pixels.
constexpr int kMarkPenWidth = 3;

// Setting the top byte to 0xFF makes the colour fully opaque whatever that byte held, since QRgb
// keeps alpha there; for example 0x00FF00 becomes 0xFF00FF00, opaque green.
QColor ToQColor(TDiagramColour colour) {
    return QColor::fromRgb(QRgb(0xFF000000u | colour));
}

QRect ToQRect(const TRect& rect) {
    return {rect.itsLeft, rect.itsTop, rect.itsWidth, rect.itsHeight};
}

} // namespace

// The picture is only reallocated when its pixel size or ratio changed; its physical size is the
// control size times the ratio, so a 400-pixel control at ratio 1.5 gets a 600 by 600 pixmap.
// Hints, frame and all 64 squares are then painted over a fresh background, and update() asks for
// the whole widget to be repainted from the picture.
void TChessDiagram2D::DrawAll() {
    const qreal ratio = devicePixelRatioF();
    const QSize size = QSize(itsGeometry.ControlSize(), itsGeometry.ControlSize()) * ratio;
    if (itsPicture.size() != size || !qFuzzyCompare(itsPicture.devicePixelRatio(), ratio)) {
        itsPicture = QPixmap(size);
        itsPicture.setDevicePixelRatio(ratio);
    }
    QPainter painter(&itsPicture);
    // The painter works in logical pixels because the pixmap carries its ratio; clearing first
    // matters because a reused picture still holds the old hints and frame.
    painter.fillRect(QRect(0, 0, itsGeometry.ControlSize(), itsGeometry.ControlSize()), palette().window());
    DrawHints(painter);
    DrawFrame(painter);
    // Squares are painted after the frame and hints, so a square always ends up on top where they
    // meet.
    for (int rank = kFirstRank; rank <= kEighthRank; ++rank)
        for (int file = kFileA; file <= kFileH; ++file) DrawSquare(painter, MakeSquare(file, rank));
    painter.end();
    update();
}

// Repaints one cell onto the existing picture and schedules a repaint of just that cell's
// rectangle; it relies on DrawAll having already sized the picture for the current layout.
void TChessDiagram2D::DrawSquare(TSquare square) {
    QPainter painter(&itsPicture);
    DrawSquare(painter, square);
    painter.end();
    update(ToQRect(itsGeometry.CellRect(square)));
}

void TChessDiagram2D::DrawSquare(QPainter& painter, TSquare square) const {
    const QRect cell = ToQRect(itsGeometry.CellRect(square));
    painter.fillRect(cell,
                     ToQColor(IsLightSquare(square) ? itsDiagram.LightColour() : itsDiagram.DarkColour()));
    // The piece pixmap is made at the picture's own ratio so it stays sharp, and is inset from the
    // cell's corner by PieceOffset on both axes.
    const int piece = itsDiagram.PieceShownOn(square);
    if (piece != kEmpty) {
        const int offset = itsGeometry.PieceOffset();
        painter.drawPixmap(cell.topLeft() + QPoint(offset, offset),
                           PiecePixmap(piece, itsGeometry.PieceSize(), itsPicture.devicePixelRatio()));
    }
    // The mark is drawn last, over the piece.
    const int mark = itsDiagram.MarkOn(square);
    if (mark == kNoMark) return;
    // The mark covers the middle third of the cell.
    const qreal third = cell.width() / 3.0;
    const QRectF middle(cell.left() + third, cell.top() + third, third, third);
    // Saving and restoring keeps antialiasing, pen and brush from carrying over to the next
    // squares DrawAll paints with the same painter.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Any mark other than the dot is drawn as a cross of the middle square's two diagonals.
    if (mark == kDotMark) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(kMarkColour);
        painter.drawEllipse(middle);
    } else {
        painter.setPen(QPen(kMarkColour, kMarkPenWidth, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(middle.topLeft(), middle.bottomRight());
        painter.drawLine(middle.topRight(), middle.bottomLeft());
    }
    painter.restore();
}

void TChessDiagram2D::DrawHints(QPainter& painter) const {
    const std::vector<TDiagramLabel> labels = itsGeometry.Labels();
    // No labels means no hint margin, so nothing is drawn.
    if (labels.empty()) return;
    QFont font = this->font();
    // A little larger beside larger squares, but always inside the 20 pixels of the hint margin.
    font.setPixelSize(std::clamp(itsGeometry.CellSize() / 4, 11, 14));
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(palette().color(QPalette::WindowText));
    for (const TDiagramLabel& label : labels) {
        // Rank digits sit at the left of their box; file letters are centred in theirs.
        const bool digit = label.itsText >= '1' && label.itsText <= '8';
        painter.drawText(ToQRect(label.itsBox), Qt::AlignVCenter | (digit ? Qt::AlignLeft : Qt::AlignHCenter),
                         QString(QLatin1Char(label.itsText)));
    }
}

void TChessDiagram2D::DrawFrame(QPainter& painter) const {
    const int width = itsGeometry.FrameWidth();
    // A zero frame width means no frame at all.
    if (width == 0) return;
    // A raised bevel: light along the top and left, shadow along the bottom and right, meeting on
    // the diagonals of the two other corners.
    const QRect board = ToQRect(itsGeometry.BoardRect());
    const QRect outer = board.adjusted(-width, -width, width, width);
    // QRect::bottomRight lies one pixel inside the right and bottom edges, so 1 is added to reach
    // the edge itself. A 320-pixel board at 20 has its bottomRight at 339 and its edge at 340.
    const QPointF topLeft = outer.topLeft(), bottomRight = outer.bottomRight() + QPointF(1, 1);
    const QPointF topRight(bottomRight.x(), topLeft.y()), bottomLeft(topLeft.x(), bottomRight.y());
    const QPointF innerTopLeft = board.topLeft(), innerBottomRight = board.bottomRight() + QPointF(1, 1);
    const QPointF innerTopRight(innerBottomRight.x(), innerTopLeft.y());
    const QPointF innerBottomLeft(innerTopLeft.x(), innerBottomRight.y());
    QPainterPath light;
    // Each polygon runs around the outer corners and back along the inner ones, so the light and
    // shadow pieces each form one L-shaped band. The two bands share the diagonal edges at the
    // top-right and bottom-left corners.
    light.addPolygon(QPolygonF{topLeft, topRight, innerTopRight, innerTopLeft, innerBottomLeft, bottomLeft});
    QPainterPath shadow;
    shadow.addPolygon(
        QPolygonF{bottomRight, bottomLeft, innerBottomLeft, innerBottomRight, innerTopRight, topRight});
    painter.fillPath(light, kFrameLight);
    painter.fillPath(shadow, kFrameShadow);
}

bool TChessDiagram2D::SaveAsBitmap(const QString& path, QString* error) const {
    // The extension test ignores case, so ".PNG" also writes PNG; any other name, including one
    // with no extension, is written as BMP.
    const bool png = path.endsWith(QStringLiteral(".png"), Qt::CaseInsensitive);
    QImageWriter writer(path, png ? "png" : "bmp");
    // The pixmap is saved at its physical pixel size, so on a ratio-2 screen the file is twice the
    // widget's logical size; RGB32 drops the alpha channel.
    if (writer.write(itsPicture.toImage().convertToFormat(QImage::Format_RGB32))) return true;
    // The message is only written when the caller passed somewhere to put it, and it includes the
    // writer's own reason.
    if (error)
        *error = QStringLiteral("The board could not be saved to %1: %2.").arg(path, writer.errorString());
    return false;
}

} // namespace marvek::gui
