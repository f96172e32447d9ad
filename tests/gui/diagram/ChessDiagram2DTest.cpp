// The 2D board on screen: its picture in both orientations, a mouse move, the context menu,
// promotion, slides, fitting to the window and the saved picture.
#include "gui/diagram/ChessDiagram2D.h"

#include <QAction>
#include <QImageReader>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "gui/diagram/PromotionPieceDialog.h"
#include "tests/gui/Screenshot.h"
#include "tests/support/ChessFixtures.h"
#include "tests/support/ScratchFolder.h"

namespace marvek::gui {
namespace {

// Squares are numbered ten to a rank from a1 as 0, with the file counted from a as 0. So e4 is 3 *
// 10 + 4 = 34 and e8 is 7 * 10 + 4 = 74.
constexpr TSquare kE2 = 14, kE4 = 34, kD4 = 33, kD5 = 43, kE5 = 44, kE7 = 64, kE8 = 74, kG1 = 6, kF3 = 25;
// TAnsweredDiagram sets these as the board's square colours, so pixels read back with the alpha
// dropped can be compared with them directly.
constexpr TDiagramColour kLight = 0xEEEED2, kDark = 0x769656;

// A board whose context menu is answered by the caption in itsAnswer, remembering what it offered.
class TAnsweredDiagram : public TChessDiagram2D {
public:
    // Fixes the square colours and sets the starting position, so each test starts from a known
    // picture. There e2 and e4 are light squares and d4 is dark.
    TAnsweredDiagram() {
        Diagram().SetLightColour(kLight);
        Diagram().SetDarkColour(kDark);
        SetPosition(StartPosition());
    }

    // Caption of the menu item to choose. When no offered item has this text, the menu returns no
    // action.
    QString itsAnswer;
    // Every entry of the last menu in order, with separators as "-", so the tests can count the
    // entries and check the last one.
    QStringList itsOffered;
    // Captions of the items that were checked when the menu was built, before any choice.
    QStringList itsChecked;

protected:
    // Replaces the blocking menu display. It clears both lists and walks the actions once. It
    // returns the action whose text equals itsAnswer (the last one if several match), or nullptr
    // when none does.
    QAction* ExecContextMenu(QMenu& menu, const QPoint&) override {
        itsOffered.clear();
        itsChecked.clear();
        QAction* answer = nullptr;
        for (QAction* action : menu.actions()) {
            itsOffered << (action->isSeparator() ? QStringLiteral("-") : action->text());
            if (action->isChecked()) itsChecked << action->text();
            if (action->text() == itsAnswer) answer = action;
        }
        return answer;
    }
};

// Middle pixel of a square's cell, found by integer halving: a 38-pixel cell with its left edge at
// 15 gives x = 15 + 19 = 34.
QPoint Centre(const TChessDiagram2D& board, TSquare square) {
    const TRect cell = board.Diagram().Geometry().CellRect(square);
    return {cell.itsLeft + cell.itsWidth / 2, cell.itsTop + cell.itsHeight / 2};
}

QRgb ColourAt(TChessDiagram2D& board, QPoint point) {
    // Grabs the widget as it is painted now and drops the alpha byte, so the result matches the
    // 24-bit colour constants.
    return board.grab().toImage().pixel(point) & 0xFFFFFF;
}

// Waits until the window is on screen so that grabs and synthetic mouse events reach a shown
// widget. A failed wait returns from this helper only; the calling test goes on.
void Show(QWidget& widget) {
    widget.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
}

// Each orientation gets a fresh board. Centre looks squares up through the geometry, so the same
// expectations hold whichever side is at the bottom.
TEST(ChessDiagram2DTest, DrawsSquaresMarksFrameAndHintsFromTheSideAtTheBottom) {
    for (bool whiteAtBottom : {true, false}) {
        SCOPED_TRACE(whiteAtBottom ? "White at bottom" : "Black at bottom");
        TAnsweredDiagram board;
        board.Diagram().SetWhiteIsAtBottom(whiteAtBottom);
        board.Redraw();
        board.PutMarkOnSquare(kDotMark, kE5);
        board.PutMarkOnSquare(kCrossMark, kD5);
        const QImage picture = board.grab().toImage();
        // Eight cells of 38 pixels plus 30 for the frame and hints: 8 * 38 + 30 = 334 pixels each
        // way.
        EXPECT_EQ(picture.size(), QSize(8 * 38 + 30, 8 * 38 + 30));
        const auto at = [&](QPoint p) { return picture.pixel(p) & 0xFFFFFF; };
        EXPECT_EQ(at(Centre(board, kE4)), kLight);
        EXPECT_EQ(at(Centre(board, kD4)), kDark);
        // Both marks are drawn in pure red over the centre of their square.
        EXPECT_EQ(at(Centre(board, kE5)), 0xFF0000u);
        EXPECT_EQ(at(Centre(board, kD5)), 0xFF0000u);
        // The cross leaves the corners of its third free; the dot is round.
        const TRect d5 = board.Diagram().Geometry().CellRect(kD5);
        // 19 pixels in and 14 down lies in the cell's middle column, above its centre. Neither the
        // cross nor the dot covers that point, and d5 is light, so the square colour shows.
        EXPECT_EQ(at({d5.itsLeft + 19, d5.itsTop + 14}), kLight);
        // The square under the top-left corner is a8 or h1: a rook on a light square either way.
        EXPECT_EQ(at({25, 5}), kLight);
        // Bevel: light top and left, shadow bottom and right.
        EXPECT_EQ(at({22, 2}), 0xFFFFFFu);
        // The shadow point is measured from the far corners, so it holds for either orientation.
        EXPECT_EQ(at({picture.width() - 3, picture.height() - 22}), 0x808080u);
        // The hints are drawn in the window's text colour next to the first rank.
        const TRect rankOne = board.Diagram().Geometry().CellRect(kG1);
        // Counts pixels in the leftmost 20 columns, across the rows of g1's cell, that have the
        // palette's text colour. More than 10 means a hint glyph was painted there. Taking the
        // rows from g1 keeps the check right when Black is at the bottom.
        int inked = 0;
        for (int y = rankOne.itsTop; y < rankOne.Bottom(); ++y)
            for (int x = 0; x < 20; ++x)
                inked += at({x, y}) == (board.palette().windowText().color().rgb() & 0xFFFFFF);
        EXPECT_GT(inked, 10);
    }
}

TEST(ChessDiagram2DTest, DraggingAPieceMakesThePendingMoveAndOneMouseUp) {
    TAnsweredDiagram board;
    Show(board);
    // Records MouseUp from the press onward; the drag must produce exactly one.
    QSignalSpy mouseUps(&board, &TChessDiagram2D::MouseUp);
    QTest::mousePress(&board, Qt::LeftButton, {}, Centre(board, kE2));
    QTest::mouseMove(&board, Centre(board, kE4));
    // The piece has left e2 and floats over e4.
    EXPECT_EQ(ColourAt(board, Centre(board, kE2)), kLight);
    EXPECT_NE(ColourAt(board, Centre(board, kE4)), kLight);
    QTest::mouseRelease(&board, Qt::LeftButton, {}, Centre(board, kE4));
    // The release only records the move, e2 to e4 with no promotion piece, for the owner to read.
    EXPECT_EQ(board.PendingMove(), (TPackedMove{kE2, kE4, 0, kSymbolNone}));
    // Asserted before indexing the spy, so an empty recording stops the test rather than reading
    // past the end.
    ASSERT_EQ(mouseUps.count(), 1);
    EXPECT_EQ(mouseUps[0][0].value<Qt::MouseButton>(), Qt::LeftButton);
    // The board itself does not move the piece: the owner decides and sets the new position.
    EXPECT_NE(ColourAt(board, Centre(board, kE2)), kLight);
    EXPECT_EQ(ColourAt(board, Centre(board, kE4)), kLight);
}

// Each case gets a fresh board with a dot on e4 and a right click on e4, so one item is chosen per
// board and the effects of different items never mix.
TEST(ChessDiagram2DTest, EveryContextMenuItemDoesItsWorkAndNotifies) {
    struct TCase {
        const char* itsCaption;
        int itsNotification;
        int itsMarkOnE4; // a dot there before
    };
    // The third field is the mark e4 must carry after the item runs: the two remove items clear
    // the dot, Draw X replaces it with a cross, and every other item leaves the dot.
    const TCase cases[] = {
        {"Remove Mark", kDiagramMarksChanged, kNoMark},
        {"Remove All Marks", kDiagramMarksChanged, kNoMark},
        {"Draw Dot", kDiagramMarksChanged, kDotMark},
        {"Draw X", kDiagramMarksChanged, kCrossMark},
        {"Show Algebraic Hints", kDiagramSettingsChanged, kDotMark},
        {"White At Bottom", kDiagramSettingsChanged, kDotMark},
        {"Small Board", kDiagramSettingsChanged, kDotMark},
        {"Medium Board", kDiagramSettingsChanged, kDotMark},
        {"Large Board", kDiagramSettingsChanged, kDotMark},
        {"Huge Board", kDiagramSettingsChanged, kDotMark},
        {"Mirror Position Left To Right", kMirrorLeftToRight, kDotMark},
        {"Mirror Position Top To Bottom", kMirrorTopToBottom, kDotMark},
        {"Mirror Position Side To Move", kMirrorSideToMove, kDotMark},
        {TChessDiagram2D::kFitCaption, kDiagramSettingsChanged, kDotMark},
        {TChessDiagram2D::kLastMoveCaption, kDiagramSettingsChanged, kDotMark},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.itsCaption);
        TAnsweredDiagram board;
        Show(board);
        board.PutMarkOnSquare(kDotMark, kE4);
        board.itsAnswer = QString::fromLatin1(c.itsCaption);
        QSignalSpy notifications(&board, &TChessDiagram2D::Notification);
        QSignalSpy mouseUps(&board, &TChessDiagram2D::MouseUp);
        QTest::mousePress(&board, Qt::RightButton, {}, Centre(board, kE4));
        QTest::mouseRelease(&board, Qt::RightButton, {}, Centre(board, kE4));
        // Exactly one Notification per chosen item, carrying the code listed for that item.
        ASSERT_EQ(notifications.count(), 1);
        EXPECT_EQ(notifications[0][0].toInt(), c.itsNotification);
        EXPECT_EQ(mouseUps.count(), 1);
        EXPECT_EQ(board.Diagram().MarkOn(kE4), c.itsMarkOnE4);
        // The board keeps the square the menu was opened on for whoever handles the notification.
        EXPECT_EQ(board.LastMenuAction().itsSquare, kE4);
        // 19 entries, with each separator counted as "-"; the last-move item ends the list.
        EXPECT_EQ(board.itsOffered.size(), 19);
        EXPECT_EQ(board.itsOffered.last(), TChessDiagram2D::kLastMoveCaption);
        // These are the defaults, read as the menu opened: hints on, White at the bottom, medium
        // size and last-move highlighting, whichever item the case then chooses.
        EXPECT_EQ(board.itsChecked, (QStringList{"Show Algebraic Hints", "White At Bottom", "Medium Board",
                                                 TChessDiagram2D::kLastMoveCaption}));
        // Fitting starts off and highlighting starts on, so only their own items change them.
        EXPECT_EQ(board.FitToWindow(), c.itsCaption == TChessDiagram2D::kFitCaption);
        EXPECT_EQ(board.HighlightsLastMove(), c.itsCaption != TChessDiagram2D::kLastMoveCaption);
        // The widget follows its board's size.
        if (!board.FitToWindow()) {
            EXPECT_EQ(board.width(), board.Diagram().Geometry().ControlSize());
        }
    }
}

TEST(ChessDiagram2DTest, FittedBoardFollowsTheWindowUntilAFixedSizeIsChosen) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    // Zero margins give the board the window's whole area, so the expected piece sizes follow from
    // the window size alone.
    layout->setContentsMargins(0, 0, 0, 0);
    auto* board = new TAnsweredDiagram;
    layout->addWidget(board);
    window.resize(500, 600);
    Show(window);
    QSignalSpy sizes(board, &TChessDiagram2D::SizeChanged);
    board->SetFitToWindow(true);
    // Fitting lets the board grow with the layout.
    EXPECT_EQ(board->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    const auto pieceSize = [board] { return board->Diagram().Geometry().PieceSize(); };
    // The fit is applied through the event loop, hence the wait. The width is the smaller side
    // here: (500 - 30) / 8 = 58 with integer division.
    EXPECT_TRUE(QTest::qWaitFor([&] { return pieceSize() == (500 - 30) / 8; }, 2000)) << pieceSize();
    EXPECT_GE(sizes.count(), 1);
    testsupport::SaveScreenshot(window, QStringLiteral("board-fitted"));
    window.resize(300, 280);
    // Now the height is the smaller side: (280 - 30) / 8 = 31, where the width would give (300 -
    // 30) / 8 = 33. So the fit takes the smaller of the two.
    EXPECT_TRUE(QTest::qWaitFor([&] { return pieceSize() == (280 - 30) / 8; }, 2000)) << pieceSize();

    // Choosing a fixed size from the menu ends fitting at once, with no wait. It also caps the
    // widget at that board's size: 8 * 48 + 30 = 414.
    board->ChooseMenuItem(kMenuLargeBoard);
    EXPECT_FALSE(board->FitToWindow());
    EXPECT_EQ(board->Diagram().Geometry().PieceSize(), 48);
    EXPECT_EQ(board->maximumSize(), QSize(8 * 48 + 30, 8 * 48 + 30));
}

TEST(ChessDiagram2DTest, PromotionAsksThroughTheDialogOnlyWhenAskingIsOn) {
    for (bool ask : {false, true}) {
        SCOPED_TRACE(ask ? "asking" : "not asking");
        TAnsweredDiagram board;
        // A white pawn on e7 with both kings on the second rank, so e7 to e8 is a plain promotion.
        board.SetPosition(testsupport::PackedFromFen("8/4P3/8/8/8/8/k6K/8 w - - 0 1"));
        board.Diagram().SetAskForPromotionPiece(ask);
        Show(board);
        int asked = 0;
        // The hook answers the dialog by clicking the rook instead of waiting for a person, and
        // counts how often the dialog was shown.
        TPromotionPieceDialog::SetAnswerHook([&asked](TPromotionPieceDialog& dialog) {
            ++asked;
            dialog.PieceButton(TPromotionPieceDialog::kRook)->click();
        });
        QTest::mousePress(&board, Qt::LeftButton, {}, Centre(board, kE7));
        QTest::mouseMove(&board, Centre(board, kE8));
        QTest::mouseRelease(&board, Qt::LeftButton, {}, Centre(board, kE8));
        // Cleared so the next loop pass and later tests get no automatic answer.
        TPromotionPieceDialog::SetAnswerHook(nullptr);
        EXPECT_EQ(asked, ask ? 1 : 0);
        // Without asking, the board promotes to a queen; with asking, it takes the rook chosen in
        // the dialog.
        EXPECT_EQ(board.PendingMove(),
                  (TPackedMove{kE7, kE8, std::uint8_t(ask ? kWhiteRook : kWhiteQueen), 1}));
    }
}

TEST(ChessDiagram2DTest, SlideRunsOnTheEventLoopAndEndsOnTheTarget) {
    TAnsweredDiagram board;
    // A fast speed keeps the slide well inside the wait below.
    board.Diagram().SetSlideSpeed(2000);
    Show(board);
    QSignalSpy finished(&board, &TChessDiagram2D::SlideFinished);
    // The move is passed packed into 32 bits; true means a slide was started.
    ASSERT_TRUE(board.SlideMove(TPackedMove{kE2, kE4, 0, 1}.ToUint32()));
    // SlideMove returns while the slide is still running. The slide advances on the event loop, so
    // the test has to wait for it.
    EXPECT_TRUE(board.IsSliding());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !board.IsSliding(); }, 5000));
    EXPECT_EQ(finished.count(), 1);
    // Unlike a drag, a finished slide leaves the moved pawn in the board's own position, and the
    // picture agrees.
    EXPECT_EQ(board.Diagram().GetPosition().Piece(kE4), kWhitePawn);
    EXPECT_EQ(ColourAt(board, Centre(board, kE2)), kLight);
    EXPECT_NE(ColourAt(board, Centre(board, kE4)), kLight);

    // Hiding the board, like a new position, ends a slide at once.
    ASSERT_TRUE(board.SlideMove(TPackedMove{kE4, kE5, 0, 1}.ToUint32()));
    // Hiding ends the slide synchronously, so the next checks need no wait, and the pawn lands on
    // e5.
    board.hide();
    EXPECT_FALSE(board.IsSliding());
    EXPECT_EQ(board.Diagram().GetPosition().Piece(kE5), kWhitePawn);
}

TEST(ChessDiagram2DTest, SavesThePictureAsBitmapOrPng) {
    testsupport::TScratchFolder folder;
    TAnsweredDiagram board;
    const struct {
        const char* itsName;
        QByteArray itsFormat;
    } cases[] = {{"board.bmp", "bmp"}, {"board.PNG", "png"}, {"board", "bmp"}};
    for (const auto& c : cases) {
        const QString path = QString::fromStdString(folder / c.itsName);
        ASSERT_TRUE(board.SaveAsBitmap(path)) << c.itsName;
        QImageReader reader(path);
        EXPECT_EQ(reader.format(), c.itsFormat);
        const QImage image = reader.read();
        // The saved picture has the widget's own size even though the board is never shown, and e4
        // keeps its light colour.
        EXPECT_EQ(image.size(), board.size());
        EXPECT_EQ(image.pixel(Centre(board, kE4)) & 0xFFFFFF, kLight);
    }
    QString error;
    // A folder that does not exist makes the save fail, and the optional error text names the
    // path.
    const QString missing = QString::fromStdString(folder / "no such folder/board.bmp");
    EXPECT_FALSE(board.SaveAsBitmap(missing, &error));
    EXPECT_TRUE(error.contains(missing)) << error.toStdString();
}

// Pictures for a person to look at (with MARVEK_SCREENSHOTS set): every size, both orientations,
// marks, a square margin and a piece held over the board.
TEST(ChessDiagram2DTest, Screenshots) {
    // Walks every size from small to huge, so the size constants must be consecutive integers.
    for (int size = kSmallBoard; size <= kHugeBoard; ++size) {
        for (bool whiteAtBottom : {true, false}) {
            TAnsweredDiagram board;
            board.Diagram().SetBoardSize(size);
            board.Diagram().SetWhiteIsAtBottom(whiteAtBottom);
            // A square margin only on the huge board, so that spacing appears in one set of
            // pictures.
            board.Diagram().SetSquareMargin(size == kHugeBoard ? 8 : 0);
            board.Redraw();
            board.SetPosition(testsupport::PositionAfter("e4 e5 Nf3 Nc6 Bb5 a6"));
            board.PutMarkOnSquare(kDotMark, kD4);
            board.PutMarkOnSquare(kCrossMark, kD5);
            Show(board);
            // The board is not fitted, so the widget is exactly its board's size.
            EXPECT_EQ(board.width(), board.Diagram().Geometry().ControlSize());
            // The knight of f3 held between e5 and d4.
            QTest::mousePress(&board, Qt::LeftButton, {}, Centre(board, kF3));
            // The midpoint of two centres, so the knight is drawn between squares rather than on
            // one.
            QTest::mouseMove(&board, (Centre(board, kE5) + Centre(board, kD4)) / 2);
            testsupport::SaveScreenshot(
                board, QStringLiteral("board-%1-%2").arg(size).arg(whiteAtBottom ? "white" : "black"));
            QTest::mouseRelease(&board, Qt::LeftButton, {}, Centre(board, kF3));
        }
    }
}

} // namespace
} // namespace marvek::gui
