// The set-up dialog on screen: presses on the board and the palette, the buttons, OK and Help.
#include "gui/bookwindow/SetupPositionDialog.h"

#include <QCheckBox>
#include <QImage>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include "AnsweredDialog.h"
#include "Screenshot.h"
#include "gui/bookwindow/PieceSelector.h"
#include "gui/bookwindow/SetupDiagram.h"
#include "src/services/Settings.h"
#include "tests/support/RecordingUserInterface.h"

namespace marvek::gui {
namespace {

using testsupport::TRecordingUserInterface;

// Records each help context passed to OpenHelp instead of opening help, so the tests can check
// what Help asked for.
class TAnsweredSetupDialog : public testsupport::TAnsweredDialog<TSetupPositionDialog> {
public:
    std::vector<int> itsHelpContexts;

protected:
    void OpenHelp(int context) override { itsHelpContexts.push_back(context); }
};

// Finds a check box by its exact label, or nullptr; callers dereference the result unchecked, so a
// label that stops matching crashes the test.
QCheckBox* Check(const QWidget& dialog, const QString& text) {
    for (QCheckBox* box : dialog.findChildren<QCheckBox*>())
        if (box->text() == text) return box;
    return nullptr;
}

// The middle of a square's cell on the board.
QPoint Middle(const char* square) {
    // The +19 offset is half of a 38-pixel cell: eight cells fill the 304-pixel diagram, and the
    // pixel reads below put a1 at x 1 and b1 at x 39.
    const TSquare s = SquareFromName(square);
    return {TSetupPosition::SquareLeft(s) + 19, TSetupPosition::SquareTop(s) + 19};
}

TEST(SetupPositionDialogTest, ShowsThePositionItWasOpenedWith) {
    TRecordingUserInterface ui;
    TAnsweredSetupDialog dialog;
    EXPECT_EQ(dialog.windowTitle(), "Setup Position");
    EXPECT_EQ(dialog.Diagram()->size(), QSize(304, 304));
    EXPECT_EQ(dialog.Selector()->size(), QSize(228, 76));
    for (const char* button : {"Clear", "Start", "Current", "OK", "Cancel", "Help"})
        EXPECT_NE(dialog.Button(button), nullptr) << button;
    EXPECT_TRUE(dialog.Button("OK")->isDefault());
    EXPECT_EQ(dialog.EnPassantEdit()->toolTip(), "En Passant File Letter");
    // The name is limited to 40 characters.
    EXPECT_EQ(dialog.NameEdit()->maxLength(), 40);

    // White to move after 1.e4 c5 2.e5 d5: en passant on the d-file, White's king-side right gone.
    TChessPosition position;
    TPackedPosition packed;
    // "Qkq" leaves White only queen-side castling and Black both sides; the en passant square d6
    // shows as the letter "d".
    ASSERT_TRUE(position.FromFEN("rnbqkbnr/pp2pppp/8/2ppP3/8/8/PPPP1PPP/RNBQKBNR w Qkq d6", packed));
    dialog.itsAnswer = [](auto& self) {
        EXPECT_TRUE(Check(self, "White To Move")->isChecked());
        EXPECT_FALSE(Check(self, "White can play O-O")->isChecked());
        EXPECT_TRUE(Check(self, "Black can play O-O-O")->isChecked());
        EXPECT_EQ(self.EnPassantEdit()->text(), "d");
        // The board in the preference colours: a1 dark, b1 light.
        const auto colour = [](int32_t value) {
            // Colour settings hold red in the low byte, then green, then blue: 0x0000FF is pure
            // red.
            return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
        };
        const QImage board = self.Diagram()->grab().toImage();
        // Pixel (1, 302) lies in the bottom-left cell, a1; pixel (39, 302) is the first column of
        // the next cell, b1.
        EXPECT_EQ(board.pixelColor(1, 302), colour(Settings().DarkSquareColour()));
        EXPECT_EQ(board.pixelColor(39, 302), colour(Settings().LightSquareColour()));
        testsupport::SaveScreenshot(self, "setup-position");
        // Rejecting is what makes Execute return false below.
        self.reject();
    };
    EXPECT_FALSE(dialog.Execute(nullptr, position));
}

TEST(SetupPositionDialogTest, APaletteClickSelectsAndABoardClickPlacesOrRemoves) {
    TRecordingUserInterface ui;
    TAnsweredSetupDialog dialog;
    dialog.itsAnswer = [](auto& self) {
        // With nothing chosen on the palette yet, a click on an empty square places a white pawn.
        QTest::mouseClick(self.Diagram(), Qt::LeftButton, {}, Middle("e4"));
        EXPECT_EQ(self.Diagram()->Position().Piece(SquareFromName("e4")), kWhitePawn);

        QTest::mouseClick(self.Selector(), Qt::LeftButton, {}, TPieceSelector::CellOf(kBlackQueen).center());
        EXPECT_EQ(self.Selector()->SelectedPiece(), kBlackQueen);
        // A click on an occupied square empties it, whatever piece the palette has selected.
        QTest::mouseClick(self.Diagram(), Qt::LeftButton, {}, Middle("e4")); // occupied: emptied
        QTest::mouseClick(self.Diagram(), Qt::LeftButton, {}, Middle("e5"));
        EXPECT_EQ(self.Diagram()->Position().Piece(SquareFromName("e4")), kEmpty);
        EXPECT_EQ(self.Diagram()->Position().Piece(SquareFromName("e5")), kBlackQueen);
        testsupport::SaveScreenshot(self, "setup-position-placed");
        self.reject();
    };
    EXPECT_FALSE(dialog.Execute(nullptr, TChessPosition()));
}

TEST(SetupPositionDialogTest, ClearStartAndCurrentRefreshTheControls) {
    TRecordingUserInterface ui;
    TAnsweredSetupDialog dialog;
    dialog.itsAnswer = [](auto& self) {
        // Clear empties the board and drops every castling right but leaves White to move.
        self.Button("Clear")->click();
        EXPECT_EQ(self.Diagram()->Position().Piece(SquareFromName("e1")), kEmpty);
        EXPECT_FALSE(Check(self, "Black can play O-O")->isChecked());
        EXPECT_TRUE(Check(self, "White To Move")->isChecked());
        // Current reloads the position given to Execute: here a default TChessPosition, which has
        // the white king on e1 and Black's castling rights.
        self.Button("Current")->click();
        EXPECT_EQ(self.Diagram()->Position().Piece(SquareFromName("e1")), kWhiteKing);
        EXPECT_TRUE(Check(self, "Black can play O-O")->isChecked());
        self.reject();
    };
    EXPECT_FALSE(dialog.Execute(nullptr, TChessPosition()));
}

TEST(SetupPositionDialogTest, OkAsksForANameAndHandsBackTheComposedPosition) {
    TRecordingUserInterface ui;
    // The single scripted No answers the no-name question; Texts() below shows that the question
    // was asked once, so the second OK, with a name, does not ask again.
    ui.itsAnswers = {TAnswer::kNo};
    TAnsweredSetupDialog dialog;
    QSignalSpy helpRequests(&dialog, &TSetupPositionDialog::HelpRequested);
    dialog.itsAnswer = [](auto& self) {
        self.Button("Help")->click();
        // Answering No keeps the dialog open, so result() is still 0.
        self.Button("OK")->click(); // no name, answered No: still open
        EXPECT_EQ(self.result(), 0);
        QTest::keyClicks(self.NameEdit(), "Composed");
        // Unticking "White To Move" gives Black the move; unticking White's O-O leaves White only
        // O-O-O.
        Check(self, "White To Move")->click();
        Check(self, "White can play O-O")->click();
        // e7 is occupied in the default position, so the click empties it.
        QTest::mouseClick(self.Diagram(), Qt::LeftButton, {}, Middle("e7"));
        self.Button("OK")->click();
    };
    EXPECT_TRUE(dialog.Execute(nullptr, TChessPosition()));
    EXPECT_EQ(ui.Texts(), std::vector<std::string>{TSetupPosition::kNoNameQuestion});
    EXPECT_EQ(dialog.Name(), "Composed");
    const TPackedPosition result = dialog.Position().GetPosition();
    EXPECT_FALSE(result.WhiteToMove());
    EXPECT_EQ(result.Flags() & kCastlingRights, kWhiteQueenSide | kBlackKingSide | kBlackQueenSide);
    EXPECT_EQ(result.Piece(SquareFromName("e7")), kEmpty);
    // Help's context 9200 reaches both OpenHelp and the HelpRequested signal, once each.
    EXPECT_EQ(dialog.itsHelpContexts, std::vector<int>{9200});
    ASSERT_EQ(helpRequests.size(), 1);
    EXPECT_EQ(helpRequests[0][0].toInt(), 9200);
}

} // namespace
} // namespace marvek::gui
