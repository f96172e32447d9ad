// The board diagram's rules: mouse moves, promotion, the context menu and slides.
#include "src/diagram/ChessDiagram.h"

#include "src/platform/Errors.h"

namespace marvek {

void TChessDiagram::SetPosition(const TPackedPosition& position) {
    // The slide is dropped, not finished, so its piece is not set on the new position.
    itsSlide.reset();
    itsPosition.SetPosition(position);
    itsMarks.Clear();
    // The from-square stays: only a press sets it, and the owner has read it by now.
    itsPendingMove.itsTo = 0;
    itsPendingMove.itsPromotion = 0;
    itsPendingMove.itsSymbol = kSymbolNone;
}

int TChessDiagram::PieceShownOn(TSquare square) const {
    // A drag leaves the position as it is and only lifts the picture, so the square draws empty
    // until the owner applies the pending move.
    if (itsDragging && square == itsPendingMove.itsFrom) return kEmpty;
    if (itsSlide && square == itsSlide->itsFrom) return kEmpty;
    return itsPosition.PieceOnSquare(square);
}

void TChessDiagram::SetPromotionPiece(int kind) {
    MARVEK_ASSERT(kind >= kWhiteKnight && kind <= kWhiteQueen);
    itsPromotionPiece = kind;
}

void TChessDiagram::SetBoardSize(int index) {
    MARVEK_ASSERT(index >= kSmallBoard && index <= kHugeBoard);
    itsBoardSize = index;
}

void TChessDiagram::SetSquareMargin(int margin) {
    MARVEK_ASSERT(IsSquareMargin(margin));
    itsSquareMargin = margin;
}

void TChessDiagram::SetFreePieceSize(int pieceSize) {
    // 0 is allowed here and hands the geometry back to the board-size index, which Geometry
    // otherwise ignores.
    MARVEK_ASSERT(pieceSize == 0 || pieceSize >= kMinimumFreePieceSize);
    itsFreePieceSize = pieceSize;
}

TDiagramGeometry TChessDiagram::Geometry() const {
    if (itsFreePieceSize != 0)
        return TDiagramGeometry::WithPieceSize(itsFreePieceSize, itsSquareMargin, itsShowHints, itsShowFrame,
                                               itsWhiteAtBottom);
    return TDiagramGeometry(itsBoardSize, itsSquareMargin, itsShowHints, itsShowFrame, itsWhiteAtBottom);
}

// ---------------------------------------------------------------------------------------------
// Mouse

TDiagramResponse TChessDiagram::Press(TMouseButton button, TPoint point) {
    TDiagramResponse response;
    if (itsDragging) return response;
    // A click lands on the board as the piece would after its slide, so the slide ends first.
    if (itsSlide) response = FinishSlide();
    const TDiagramGeometry geometry = Geometry();
    const TSquare square = geometry.SquareAt(point);
    // The menu square is recorded even when clicks are refused, so the context menu still knows
    // its square.
    if (button == TMouseButton::kRight) itsMenuSquare = square;
    if (!itsAcceptClicks) return response;
    // Any accepted button sets the from-square, but only the left one goes on to start a drag.
    itsPendingMove.itsFrom = std::uint8_t(square);
    if (button != TMouseButton::kLeft) return response;
    // The to-square equals the from-square until release.
    itsPendingMove.itsTo = std::uint8_t(square);
    itsPendingMove.itsPromotion = 0;
    const int piece = itsPosition.PieceOnSquare(square);
    // A press on an empty square keeps the from-square but starts no drag, so the release clears
    // the move.
    if (piece == kEmpty) return response;
    itsDraggedPiece = piece;
    itsDragging = true;
    itsDragPoint = geometry.DragImagePoint(point);
    // The origin square is repainted so that PieceShownOn draws it empty under the floating
    // picture.
    response.itsRepaint.push_back(square);
    response.itsFloatingPiece = piece;
    response.itsFloatingAt = itsDragPoint;
    return response;
}

TDiagramResponse TChessDiagram::Move(TPoint point) {
    TDiagramResponse response;
    if (!itsDragging) return response;
    itsDragPoint = Geometry().DragImagePoint(point);
    response.itsFloatingPiece = itsDraggedPiece;
    response.itsFloatingAt = itsDragPoint;
    return response;
}

int TChessDiagram::PromotionFor(int pawn) {
    const bool white = pawn == kWhitePawn;
    int kind = itsPromotionPiece;
    // The chooser's answer is used only when it is a kind from 2 to 5; anything else keeps the
    // preference.
    if (itsAskForPromotionPiece && itsPromotionChooser) {
        const int chosen = itsPromotionChooser(white);
        if (chosen >= kWhiteKnight && chosen <= kWhiteQueen) kind = chosen;
    }
    // A black pawn gets the black piece code: the queen, kind 5, becomes 11.
    return PieceOfColour(kind, white);
}

TDiagramResponse TChessDiagram::Release(TMouseButton button, TPoint point) {
    TDiagramResponse response;
    response.itsSendMouseUp = true;
    if (button == TMouseButton::kLeft) {
        if (itsDragging) {
            itsDragging = false;
            const TDiagramGeometry geometry = Geometry();
            itsDragPoint = geometry.DragImagePoint(point);
            // The drop square is the one under the picture's centre, not under the pointer.
            const TSquare to = geometry.SquareAt(geometry.ImageCentre(itsDragPoint));
            itsPendingMove.itsTo = std::uint8_t(to);
            // Promotion follows only from the dragged pawn reaching its last rank; whether the
            // move is legal is left to the owner.
            if ((itsDraggedPiece == kWhitePawn && RankOf(to) == kEighthRank) ||
                (itsDraggedPiece == kBlackPawn && RankOf(to) == kFirstRank)) {
                itsPendingMove.itsPromotion = std::uint8_t(PromotionFor(itsDraggedPiece));
            }
            response.itsFloatingEnded = true;
            response.itsRepaint = {itsPendingMove.itsFrom, to};
        } else {
            // A left release that ends no drag clears the move, so the owner reads from and to as
            // 0.
            itsPendingMove.itsFrom = 0;
            itsPendingMove.itsTo = 0;
        }
    } else if (button == TMouseButton::kRight && itsContextMenuEnabled && !itsDragging) {
        response.itsContextMenuAt = point;
    }
    return response;
}

// ---------------------------------------------------------------------------------------------
// Context menu

std::vector<TDiagramMenuItem> TChessDiagram::MenuItems() const {
    // A free piece size is none of the four sizes, so none is checked.
    return DiagramMenuItems(itsShowHints, itsWhiteAtBottom, itsFreePieceSize == 0 ? itsBoardSize : -1);
}

TDiagramResponse TChessDiagram::ChooseMenuItem(int index) {
    MARVEK_ASSERT(index >= 0 && index < kMenuItemCount && !IsDiagramMenuSeparator(index));
    itsLastMenuIndex = index;
    TDiagramResponse response;
    // The mark items change a square only when the menu was opened on one, yet the owner is told
    // either way.
    const bool onSquare = !IsOffBoard(itsMenuSquare);
    switch (index) {
    case kMenuRemoveMark:
    case kMenuDrawDot:
    case kMenuDrawX:
        if (onSquare) {
            itsMarks.SetMark(itsMenuSquare, index == kMenuDrawDot ? kDotMark
                                            : index == kMenuDrawX ? kCrossMark
                                                                  : kNoMark);
            response.itsRepaint.push_back(itsMenuSquare);
        }
        response.itsNotification = kDiagramMarksChanged;
        break;
    case kMenuRemoveAllMarks:
        // Clear reports whether any mark was set, so a board without marks is not redrawn.
        response.itsRedrawAll = itsMarks.Clear();
        response.itsNotification = kDiagramMarksChanged;
        break;
    case kMenuShowHints:
        itsShowHints = !itsShowHints;
        // Hints change the control's size, so a new layout is needed as well as a redraw.
        response.itsResize = response.itsRedrawAll = true;
        response.itsNotification = kDiagramSettingsChanged;
        break;
    case kMenuWhiteAtBottom:
        itsWhiteAtBottom = !itsWhiteAtBottom;
        response.itsRedrawAll = true;
        response.itsNotification = kDiagramSettingsChanged;
        break;
    case kMenuSmallBoard:
    case kMenuMediumBoard:
    case kMenuLargeBoard:
    case kMenuHugeBoard:
        // The offset from the small-board item is the size index 0..3, which SetBoardSize checks.
        SetBoardSize(index - kMenuSmallBoard);
        // Geometry prefers a free piece size, so without this reset the chosen size would not
        // show.
        itsFreePieceSize = 0;
        response.itsResize = response.itsRedrawAll = true;
        response.itsNotification = kDiagramSettingsChanged;
        break;
    // Mirroring is only reported; the owner changes the position.
    case kMenuMirrorLeftToRight: response.itsNotification = kMirrorLeftToRight; break;
    case kMenuMirrorTopToBottom: response.itsNotification = kMirrorTopToBottom; break;
    case kMenuMirrorSideToMove: response.itsNotification = kMirrorSideToMove; break;
    }
    return response;
}

TDiagramMenuAction TChessDiagram::LastMenuAction() {
    const TDiagramMenuAction action{itsLastMenuIndex, itsMenuSquare};
    // The square is forgotten so a later action without a new menu does not reuse it.
    itsMenuSquare = kNoSquare;
    return action;
}

// ---------------------------------------------------------------------------------------------
// Slides

bool TChessDiagram::ApplyPendingPromotion() {
    const int promotion = itsPendingMove.itsPromotion;
    const TSquare to = itsPendingMove.itsTo;
    // Nothing is placed without a promotion piece or with an off-board to-square.
    if (promotion == 0 || IsOffBoard(to)) return false;
    itsPosition.SetPieceOnSquare(promotion, to);
    return true;
}

bool TChessDiagram::SlideMove(std::uint32_t moveCode) {
    const TPackedMove move = TPackedMove::FromUint32(moveCode);
    if (IsOffBoard(move.itsFrom) || IsOffBoard(move.itsTo)) return false;
    // A running slide ends first so its piece stands on its square when the from-square is read.
    if (itsSlide) FinishSlide();
    const int piece = itsPosition.PieceOnSquare(move.itsFrom);
    if (piece == kEmpty) return false;
    // The previous pending move's promotion is placed before that move is replaced.
    ApplyPendingPromotion();
    // The new move becomes pending, so EndSlide applies this move's own promotion when the slide
    // arrives.
    itsPendingMove = {move.itsFrom, move.itsTo, move.itsPromotion, kSymbolNone};
    itsMarks.Clear();
    itsLastMoveFrom = move.itsFrom;
    itsLastMoveTo = move.itsTo;
    const TDiagramGeometry geometry = Geometry();
    // The slide runs between the two squares' piece points at no less than the minimum speed.
    itsSlide.emplace(TRunningSlide{piece, move.itsFrom, move.itsTo,
                                   TSlide(geometry.PiecePoint(move.itsFrom), geometry.PiecePoint(move.itsTo),
                                          MinimumSlideSpeed(itsSlideSpeed))});
    return true;
}

TDiagramResponse TChessDiagram::SlideStep(int elapsedMs) {
    if (!itsSlide) return {};
    const TPoint point = itsSlide->itsSlide.Step(elapsedMs);
    // On the last step the piece is set down and the floating picture ends instead of moving.
    if (itsSlide->itsSlide.Finished()) return EndSlide();
    TDiagramResponse response;
    response.itsFloatingPiece = itsSlide->itsPiece;
    response.itsFloatingAt = point;
    return response;
}

TDiagramResponse TChessDiagram::FinishSlide() {
    if (!itsSlide) return {};
    return EndSlide();
}

TDiagramResponse TChessDiagram::EndSlide() {
    // The slide is copied before reset, which destroys the stored one.
    const TRunningSlide slide = *itsSlide;
    itsSlide.reset();
    // The from-square is emptied before the piece is set on the to-square, where a pending
    // promotion then replaces the pawn.
    itsPosition.SetPieceOnSquare(kEmpty, slide.itsFrom);
    itsPosition.SetPieceOnSquare(slide.itsPiece, slide.itsTo);
    ApplyPendingPromotion();
    TDiagramResponse response;
    response.itsFloatingEnded = true;
    response.itsRepaint = {slide.itsFrom, slide.itsTo};
    return response;
}

} // namespace marvek
