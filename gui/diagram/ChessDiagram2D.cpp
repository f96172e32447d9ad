// The 2D board's events: mouse to the board's rules, their answers to the picture, menu and slides.
#include "gui/diagram/ChessDiagram2D.h"

#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

#include "gui/diagram/PieceArtwork.h"
#include "gui/diagram/PromotionPieceDialog.h"

namespace marvek::gui {

namespace {

// Converts the core's point to Qt's, field for field.
QPoint ToQPoint(TPoint point) {
    return {point.itsX, point.itsY};
}

// Only these three buttons reach the core; any other button gives nullopt, and its press and
// release are ignored.
std::optional<TMouseButton> BoardButton(Qt::MouseButton button) {
    switch (button) {
    case Qt::LeftButton: return TMouseButton::kLeft;
    case Qt::RightButton: return TMouseButton::kRight;
    case Qt::MiddleButton: return TMouseButton::kMiddle;
    default: return std::nullopt;
    }
}

TPoint BoardPoint(const QMouseEvent* event) {
    const QPoint point = event->position().toPoint();
    return {point.x(), point.y()};
}

// The board-size items form one run of indices, kMenuSmallBoard through kMenuHugeBoard.
bool IsBoardSizeItem(int index) {
    return index >= kMenuSmallBoard && index <= kMenuHugeBoard;
}

} // namespace

// itsGeometry starts as the core's geometry, so LayOut has an old control size to compare against.
TChessDiagram2D::TChessDiagram2D(QWidget* parent) : QWidget(parent), itsGeometry(itsDiagram.Geometry()) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Promotion choices are asked through a modal dialog parented to this widget.
    itsDiagram.SetPromotionChooser([this](bool white) { return TPromotionPieceDialog::Ask(this, white); });
    itsSlideTimer.setInterval(kSlideInterval);
    connect(&itsSlideTimer, &QTimer::timeout, this, &TChessDiagram2D::StepSlide);
    // The layout runs before the first drawing, so the picture is made at its settled size.
    LayOut();
    DrawAll();
}

TChessDiagram2D::~TChessDiagram2D() = default;

// ---------------------------------------------------------------------------------------------
// Position and marks

void TChessDiagram2D::SetPosition(const TPackedPosition& position) {
    itsDiagram.SetPosition(position);
    // A new position drops any floating piece. The slide timer stops only if the core is no longer
    // sliding.
    itsFloatingPiece = kEmpty;
    itsFloatingAt.reset();
    EndSlideTimer();
    DrawAll();
}

void TChessDiagram2D::SetSquare(int piece, TSquare square) {
    itsDiagram.SetSquare(piece, square);
    DrawSquare(square);
}

void TChessDiagram2D::PutMarkOnSquare(int kind, TSquare square) {
    itsDiagram.PutMarkOnSquare(kind, square);
    DrawSquare(square);
}

void TChessDiagram2D::RemoveMarksOnSquare(TSquare square) {
    itsDiagram.RemoveMarksOnSquare(square);
    DrawSquare(square);
}

void TChessDiagram2D::ClearMarks() {
    // The core reports whether any mark was removed; the picture is redrawn only then.
    if (itsDiagram.ClearMarks()) DrawAll();
}

void TChessDiagram2D::Redraw() {
    // The layout is redone only when the core's geometry differs from the one last laid out.
    if (itsDiagram.Geometry() != itsGeometry) LayOut();
    DrawAll();
}

// ---------------------------------------------------------------------------------------------
// What the board answered

void TChessDiagram2D::Apply(const TDiagramResponse& response) {
    if (response.itsFloatingEnded && itsFloatingAt) {
        // The old floating area is invalidated before it is forgotten, so the piece's last image
        // gets painted over.
        update(FloatingRect());
        itsFloatingAt.reset();
        itsFloatingPiece = kEmpty;
    }
    // The layout comes before DrawAll, so a resized board is drawn at its new size.
    if (response.itsResize) LayOut();
    if (response.itsRedrawAll || response.itsResize) {
        DrawAll();
    } else {
        // Without a full redraw, only the squares the core lists are redrawn.
        for (TSquare square : response.itsRepaint) DrawSquare(square);
    }
    if (response.itsFloatingAt) {
        // Both the old and the new floating areas are updated, so the piece leaves no trail as it
        // moves.
        if (itsFloatingAt) update(FloatingRect());
        itsFloatingPiece = response.itsFloatingPiece;
        itsFloatingAt = ToQPoint(*response.itsFloatingAt);
        update(FloatingRect());
    }
    if (response.itsContextMenuAt) {
        // The menu is built fresh each time, so its check marks show the current settings.
        std::unique_ptr<QMenu> menu = MakeContextMenu();
        // The core gives the point in widget pixels; mapToGlobal turns it into screen coordinates
        // for exec.
        if (QAction* chosen = ExecContextMenu(*menu, mapToGlobal(ToQPoint(*response.itsContextMenuAt))))
            ChooseMenuItem(chosen->data().toInt());
    }
    if (response.itsNotification != kNoDiagramNotification) emit Notification(response.itsNotification);
}

void TChessDiagram2D::LayOut() {
    // A slide or drag runs in the old layout's pixels; the piece simply lands where it goes.
    if (itsDiagram.IsSliding()) Apply(itsDiagram.FinishSlide());
    const int margin = itsDiagram.SquareMargin();
    const bool hints = itsDiagram.GetShowAlgebraicHints(), frame = itsDiagram.GetShowFrame();
    if (itsFitToWindow)
        itsDiagram.SetFreePieceSize(FittingPieceSize(width(), height(), margin, hints, frame));
    const int oldSize = itsGeometry.ControlSize();
    itsGeometry = itsDiagram.Geometry();
    const int size = itsGeometry.ControlSize();
    if (itsFitToWindow) {
        // The smallest size allowed is the control size at kMinimumFreePieceSize.
        const int smallest =
            TDiagramGeometry::WithPieceSize(kMinimumFreePieceSize, margin, hints, frame, true).ControlSize();
        setMinimumSize(smallest, smallest);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    } else {
        // In fixed mode the widget is pinned to exactly the board's control size.
        setFixedSize(size, size);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    updateGeometry();
    // SizeChanged is emitted only when the control size really changed.
    if (size != oldSize) emit SizeChanged();
}

QSize TChessDiagram2D::sizeHint() const {
    return {itsGeometry.ControlSize(), itsGeometry.ControlSize()};
}

QSize TChessDiagram2D::minimumSizeHint() const {
    return itsFitToWindow ? minimumSize() : sizeHint();
}

void TChessDiagram2D::SetFitToWindow(bool on) {
    if (on == itsFitToWindow) return;
    itsFitToWindow = on;
    if (!on) itsDiagram.SetFreePieceSize(0);
    LayOut();
    DrawAll();
}

void TChessDiagram2D::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (!itsFitToWindow) return;
    const int fitting = FittingPieceSize(width(), height(), itsDiagram.SquareMargin(),
                                         itsDiagram.GetShowAlgebraicHints(), itsDiagram.GetShowFrame());
    // Most resize steps leave the fitting piece size unchanged, and then no layout or redraw is
    // done.
    if (fitting == itsDiagram.FreePieceSize()) return;
    LayOut();
    DrawAll();
}

void TChessDiagram2D::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The background and the hints take the window's colours.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange) DrawAll();
}

// ---------------------------------------------------------------------------------------------
// Mouse and menu

void TChessDiagram2D::mousePressEvent(QMouseEvent* event) {
    const std::optional<TMouseButton> button = BoardButton(event->button());
    if (!button) return;
    Apply(itsDiagram.Press(*button, BoardPoint(event)));
    // If the press ended a slide, this stops the timer and emits SlideFinished.
    EndSlideTimer();
}

void TChessDiagram2D::mouseMoveEvent(QMouseEvent* event) {
    Apply(itsDiagram.Move(BoardPoint(event)));
}

void TChessDiagram2D::mouseReleaseEvent(QMouseEvent* event) {
    const std::optional<TMouseButton> button = BoardButton(event->button());
    if (!button) return;
    const TDiagramResponse response = itsDiagram.Release(*button, BoardPoint(event));
    Apply(response);
    // MouseUp goes out only when the core asks for it, carrying Qt's button.
    if (response.itsSendMouseUp) emit MouseUp(event->button());
}

std::unique_ptr<QMenu> TChessDiagram2D::MakeContextMenu() {
    auto menu = std::make_unique<QMenu>(this);
    const std::vector<TDiagramMenuItem> items = itsDiagram.MenuItems();
    // Each item's position in the core's list is its id, stored as the action's data. Separators
    // also use up an index, so the ids match the list.
    for (int index = 0; index < int(items.size()); ++index) {
        const TDiagramMenuItem& item = items[index];
        if (item.itsSeparator) {
            menu->addSeparator();
            continue;
        }
        QAction* action = menu->addAction(QString::fromUtf8(item.itsCaption.data(), item.itsCaption.size()));
        action->setData(index);
        // Only show-hints, white-at-bottom and the board sizes are checkable.
        const bool toggles = index == kMenuShowHints || index == kMenuWhiteAtBottom || IsBoardSizeItem(index);
        action->setCheckable(toggles);
        action->setChecked(item.itsChecked);
    }
    menu->addSeparator();
    // The fit and last-move items use their own ids and are handled in ChooseMenuItem without
    // reaching the core.
    QAction* fit = menu->addAction(QString::fromLatin1(kFitCaption));
    fit->setData(kFitMenuItem);
    fit->setCheckable(true);
    fit->setChecked(itsFitToWindow);
    QAction* lastMove = menu->addAction(QString::fromLatin1(kLastMoveCaption));
    lastMove->setData(kLastMoveMenuItem);
    lastMove->setCheckable(true);
    lastMove->setChecked(itsHighlightLastMove);
    return menu;
}

QAction* TChessDiagram2D::ExecContextMenu(QMenu& menu, const QPoint& globalPos) {
    return menu.exec(globalPos);
}

void TChessDiagram2D::SetLastMove(TSquare from, TSquare to) {
    // The same squares again cause no repaint.
    if (from == itsLastFrom && to == itsLastTo) return;
    itsLastFrom = from;
    itsLastTo = to;
    // The highlight is painted in paintEvent over itsPicture, so the whole widget is updated
    // rather than redrawn.
    update();
}

void TChessDiagram2D::SetHighlightLastMove(bool on) {
    itsHighlightLastMove = on;
    update();
}

void TChessDiagram2D::ChooseMenuItem(int index) {
    if (index == kLastMoveMenuItem) {
        // This setting and fitting belong to the widget, not the core; the notification lets the
        // owner store them.
        SetHighlightLastMove(!itsHighlightLastMove);
        emit Notification(kDiagramSettingsChanged);
        return;
    }
    if (index == kFitMenuItem) {
        SetFitToWindow(!itsFitToWindow);
        emit Notification(kDiagramSettingsChanged);
        return;
    }
    // Choosing one of the four sizes leaves the fitted size, which the board has already dropped.
    if (IsBoardSizeItem(index)) itsFitToWindow = false;
    Apply(itsDiagram.ChooseMenuItem(index));
}

// ---------------------------------------------------------------------------------------------
// Slides

bool TChessDiagram2D::SlideMove(std::uint32_t moveCode) {
    // When the core refuses the move, nothing changes and false is returned.
    if (!itsDiagram.SlideMove(moveCode)) return false;
    // The piece leaves its square now; the first timer reading moves it on.
    const TSquare from = itsDiagram.LastMoveFrom();
    DrawAll();
    TDiagramResponse lifted;
    // The floating piece is taken from the from square of the core's position and starts at that
    // square's piece point.
    lifted.itsFloatingPiece = itsDiagram.GetPosition().Piece(from);
    lifted.itsFloatingAt = itsGeometry.PiecePoint(from);
    Apply(lifted);
    // The clock starts here, so the first StepSlide gets the milliseconds since the slide began.
    itsSlideClock.start();
    itsSlideTimer.start();
    return true;
}

void TChessDiagram2D::StepSlide() {
    // restart gives the milliseconds since the last step, so the slide keeps pace with real time
    // even when timer ticks are irregular.
    Apply(itsDiagram.SlideStep(int(itsSlideClock.restart())));
    EndSlideTimer();
}

void TChessDiagram2D::FinishSlide() {
    Apply(itsDiagram.FinishSlide());
    EndSlideTimer();
}

void TChessDiagram2D::EndSlideTimer() {
    // The timer stops only once the core reports the slide over, and SlideFinished is emitted only
    // when a running timer is stopped.
    if (!itsSlideTimer.isActive() || itsDiagram.IsSliding()) return;
    itsSlideTimer.stop();
    emit SlideFinished();
}

void TChessDiagram2D::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // A hidden board finishes its slide, so the piece lands and the timer does not keep running.
    FinishSlide();
}

// ---------------------------------------------------------------------------------------------
// Showing the picture

QRect TChessDiagram2D::FloatingRect() const {
    // With no floating piece the rectangle is empty, so updating it repaints nothing.
    if (!itsFloatingAt) return {};
    return {*itsFloatingAt, QSize(itsGeometry.PieceSize(), itsGeometry.PieceSize())};
}

void TChessDiagram2D::paintEvent(QPaintEvent* event) {
    // Moved to a screen with another pixel ratio: draw sharp for that one.
    if (!qFuzzyCompare(itsPicture.devicePixelRatio(), devicePixelRatioF())) DrawAll();
    QPainter painter(this);
    const QRect shown(0, 0, itsGeometry.ControlSize(), itsGeometry.ControlSize());
    for (const QRect& area : event->region()) {
        // With WA_OpaquePaintEvent Qt clears nothing, and in fitted mode the widget can be larger
        // than the board, so any area outside the board is filled here.
        if (!shown.contains(area)) painter.fillRect(area, palette().window());
    }
    painter.drawPixmap(0, 0, itsPicture);
    // The highlight is hidden while a piece floats.
    if (itsHighlightLastMove && !itsFloatingAt) {
        for (TSquare square : {itsLastFrom, itsLastTo}) {
            if (IsOffBoard(square)) continue;
            const TRect cell = itsGeometry.CellRect(square);
            painter.fillRect(QRect(cell.itsLeft, cell.itsTop, cell.itsWidth, cell.itsHeight),
                             QColor(255, 200, 0, 80));
        }
    }
    // The floating piece is drawn last, so it sits over the picture and the highlight.
    if (itsFloatingAt && itsFloatingPiece != kEmpty)
        painter.drawPixmap(*itsFloatingAt,
                           PiecePixmap(itsFloatingPiece, itsGeometry.PieceSize(), devicePixelRatioF()));
}

} // namespace marvek::gui
