// The book window offscreen on a small real book: the candidate lines' drawing, keys reaching
// their commands, typed and board moves, the take-back menu, and pictures to look at.
#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QSlider>
#include <QTableWidget>
#include <QTest>
#include <QTextCursor>
#include <QToolButton>
#include <gtest/gtest.h>
#include <optional>
#include <sstream>

#include "gui/bookwindow/BookWindowForm.h"
#include "gui/bookwindow/CandidateDelegate.h"
#include "gui/bookwindow/CommentWindow.h"
#include "gui/diagram/ChessDiagram2D.h"
#include "gui/services/DesktopSettings.h"
#include "src/bookwindow/BookWindow.h"
#include "src/services/Settings.h"
#include "src/storage/StorageSession.h"
#include "tests/gui/Screenshot.h"
#include "tests/support/RecordingUserInterface.h"
#include "tests/support/ScratchFolder.h"

namespace marvek::gui {
namespace {

// Square numbers in the board geometry's numbering, used by the drag test.
constexpr TSquare kE2 = 14, kE4 = 34;

// Popup menus answered by the test: the item with the caption asked for, or none.
class TAnsweredBookWindowForm : public TBookWindowForm {
public:
    using TBookWindowForm::TBookWindowForm;
    // The caption to choose, compared with each item's trimmed text; when several match, the last
    // one is chosen.
    QString itsAnswer;
    // Every caption offered, added to across all the menus that were answered.
    QStringList itsOffered;
    // Enabled state of each item by object name, as it was when last offered. The state is
    // recorded before any item is triggered.
    QHash<QString, bool> itsEnabled;

protected:
    // Stands in for running a popup: records every item, then triggers the chosen one, so its
    // command has run by the time the caller receives it.
    QAction* ExecMenu(QMenu& menu, const QPoint&) override {
        QAction* answer = nullptr;
        for (QAction* action : menu.actions()) {
            itsOffered << action->text();
            itsEnabled[action->objectName()] = action->isEnabled();
            if (action->text().trimmed() == itsAnswer) answer = action;
        }
        // As a real menu does, the item chosen is triggered before it is returned.
        if (answer != nullptr) answer->trigger();
        return answer;
    }
};

class BookWindowFormTest : public ::testing::Test {
protected:
    // A copy of the global settings, taken before any test changes them.
    BookWindowFormTest() : itsSaved(Settings()) {}
    // The form and then the window are destroyed before the global settings are put back, so
    // neither of them sees the restore. itsStorage and itsUi, declared earlier, are still alive
    // when this runs.
    ~BookWindowFormTest() override {
        itsForm.reset();
        itsWindow.reset();
        Settings() = itsSaved;
    }
    // The desktop settings are cleared before the form is built, so the form starts from defaults.
    // The book is then created in scratch and filled by typing each opening from the start
    // position. Shown and active, the form gets the focus, so offscreen key clicks reach it.
    void SetUp() override {
        itsWindow = std::make_unique<TBookWindow>();
        // Each test starts as a fresh installation does.
        DesktopSettings().clear();
        itsForm = std::make_unique<TAnsweredBookWindowForm>(*itsWindow);
        // itsNew asks for a new book to be created in the scratch folder.
        itsWindow->OpenBook(itsFolder / "Small", {.itsNew = true});
        // A few openings, each typed from the start.
        for (const char* line :
             {"e4 e5 Nf3 Nc6 Bb5", "e4 c5 Nf3 d6", "d4 d5 c4 e6", "d4 Nf6 c4 g6", "c4 e5"}) {
            itsWindow->GoToStartingPosition();
            std::istringstream moves(line);
            std::string move;
            while (moves >> move) itsWindow->EnterTypedMove(move);
        }
        itsWindow->GoToStartingPosition();
        itsForm->show();
        QApplication::setActiveWindow(itsForm.get());
        QCoreApplication::processEvents();
    }
    // The candidate moves as the list shows them, from top to bottom.
    QStringList Candidates() const {
        QStringList moves;
        for (int i = 0; i < itsForm->CandidateList()->count(); ++i)
            moves << itsForm->CandidateList()->item(i)->text();
        return moves;
    }

    testsupport::TScratchFolder itsFolder;
    TStorageSession itsStorage;
    testsupport::TRecordingUserInterface itsUi;
    TSettings itsSaved;
    std::unique_ptr<TBookWindow> itsWindow;
    std::unique_ptr<TAnsweredBookWindowForm> itsForm;
};

// Lays out one full row in a 300 by 30 rectangle, then a bare one. With Black to move the move
// gets "..." in front, and with figurines the piece letter gives way to a figurine character. The
// symbol adds "!?", rate 3 reads "=", and count 51234 reads ">51234".
TEST(CandidateDelegateTest, LaysOutEachPartFromTheRightEdge) {
    TCandidateDelegate delegate;
    delegate.SetBlackToMove(true);
    delegate.SetUseFigurines(true);
    const QRect rect(0, 0, 300, 30);
    TCandidateRow row;
    row.itsNotation = "Nf3";
    row.itsSymbol = kSymbolInteresting;
    row.itsRate = 3;
    row.itsCount = 51234;
    row.itsAssessment = -35;
    row.itsGreen = row.itsYellow = row.itsRed = true;
    row.itsInGame = true;
    const TCandidatePaintParts parts = delegate.Layout(rect, row);
    EXPECT_EQ(parts.itsMove, QString::fromUtf16(u"...\u2658f3!?"));
    EXPECT_EQ(parts.itsMoveRect.topLeft(), QPoint(4, 2));
    EXPECT_EQ(parts.itsRate, "=");
    EXPECT_EQ(parts.itsRateRect.left(), 200);
    EXPECT_EQ(parts.itsCount, ">51234");
    EXPECT_EQ(parts.itsCountRect.left(), 250);
    EXPECT_EQ(parts.itsAssessment, QString::fromUtf16(u"\u221235"));
    // The assessment sits in the lower half of the 30-pixel row.
    EXPECT_GE(parts.itsAssessmentRect.top(), 15);
    EXPECT_EQ(parts.itsInGameRect.left(), 165);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(parts.itsMarkRects[i].left(), 192);
        EXPECT_EQ(parts.itsMarkRects[i].width(), 8);
        // Three mark boxes, each 8 wide at x 192, one per third of the row: tops 0, 10 and 20.
        EXPECT_EQ(parts.itsMarkRects[i].top(), i * 10);
    }

    // Counts 0 and 1, no rate, no marks and no "G" leave their places empty.
    delegate.SetBlackToMove(false);
    delegate.SetUseFigurines(false);
    TCandidateRow plainRow;
    plainRow.itsNotation = "Nf3";
    plainRow.itsCount = 1;
    // Count 1 and the default fields give null rectangles, which the painter is to leave empty.
    const TCandidatePaintParts plain = delegate.Layout(rect, plainRow);
    EXPECT_EQ(plain.itsMove, "Nf3");
    EXPECT_TRUE(plain.itsRateRect.isNull());
    EXPECT_TRUE(plain.itsCountRect.isNull());
    EXPECT_TRUE(plain.itsAssessmentRect.isNull());
    EXPECT_TRUE(plain.itsInGameRect.isNull());
    for (const QRect& mark : plain.itsMarkRects) EXPECT_TRUE(mark.isNull());
}

// Checks one pixel in each of the three mark boxes of a fully marked row, then saves a picture of
// every kind of line.
TEST(CandidateDelegateTest, PaintsTheMarkBoxesInTheirColours) {
    // Rows: notation, symbol, rate, count, assessment, green, yellow, red, in game.
    auto row = [](const char* notation, TSymbolCode symbol, int rate, int count, int assessment, bool green,
                  bool yellow, bool red, bool inGame) {
        TCandidateRow r;
        r.itsNotation = notation;
        r.itsSymbol = symbol;
        r.itsRate = rate;
        r.itsCount = count;
        r.itsAssessment = assessment;
        r.itsGreen = green;
        r.itsYellow = yellow;
        r.itsRed = red;
        r.itsInGame = inGame;
        return r;
    };
    std::vector<TCandidateRow> rows = {row("e4", kSymbolNone, 3, 3, 20, true, true, true, true)};
    QListWidget list;
    // Parented to the list, the delegate is deleted with the list.
    auto* delegate = new TCandidateDelegate(&list);
    list.setItemDelegate(delegate);
    // The rows are set before the item exists, and the first item is drawn from rows[0].
    delegate->SetRows(rows);
    list.addItem("e4");
    list.resize(300, 100);
    list.show();
    QCoreApplication::processEvents();
    const QRect rect = list.visualItemRect(list.item(0));
    // A line's height is not Qt's default; it comes from LineHeight for the list's font.
    EXPECT_EQ(rect.height(), TCandidateDelegate::LineHeight(list.font()));
    const QImage image = list.viewport()->grab().toImage();
    // 104 pixels left of the row's right edge. In the 300-wide layout above, the mark boxes span x
    // 192 to 199, counted as 300 minus 108 to 300 minus 101, so this x falls inside them.
    const int x = rect.right() + 1 - 104;
    const int third = rect.height() / 3;
    // Masking with 0xFFFFFF drops the alpha byte. The y values are the middles of each third of
    // the row, one per box: green, yellow, red.
    EXPECT_EQ(image.pixel(x, rect.top() + third / 2) & 0xFFFFFF, 0x008000u);
    EXPECT_EQ(image.pixel(x, rect.top() + third + third / 2) & 0xFFFFFF, 0xFFFF00u);
    EXPECT_EQ(image.pixel(x, rect.top() + 2 * third + third / 2) & 0xFFFFFF, 0xFF0000u);

    // Every kind of line, for looking at.
    rows.push_back(row("Nf3", kSymbolInteresting, 0, 0, 0, false, false, false, false));
    rows.push_back(row("d4", kSymbolNone, kRateNone, 2, -35, false, true, false, false));
    rows.push_back(row("O-O-O", kSymbolBlunder, 8, 51234, 1200, true, true, true, true));
    rows.push_back(row("exd5", kSymbolNone, kRateSpecial, 17, kNoAssessment, false, false, true, false));
    rows.push_back(row("c4", kSymbolNone, 2, 5, 15, false, false, false, false));
    delegate->SetRows(rows);
    // Item 0 already exists, so only rows 1 onward are added, each with its move text.
    for (std::size_t i = 1; i < rows.size(); ++i) list.addItem(QString::fromStdString(rows[i].MoveText()));
    list.resize(360, 220);
    testsupport::SaveScreenshot(list, "CandidateLines");
}

// The start position lists the three first moves of the book, with the first one highlighted. The
// side-to-move pane shows White's letter from the settings.
TEST_F(BookWindowFormTest, ShowsTheStartPositionsCandidatesAndPanes) {
    EXPECT_EQ(Candidates(), (QStringList{"e4", "d4", "c4"}));
    EXPECT_EQ(itsForm->CandidateList()->currentRow(), 0);
    EXPECT_EQ(itsForm->findChild<QLabel*>("SideToMovePane")->text(),
              QString(QChar::fromLatin1(Settings().WhiteLetter())));
    EXPECT_EQ(itsForm->Board()->Diagram().GetPosition(), itsWindow->CurrentPosition());
}

// The cases must run in this order. Typing "d4 d5 Nf3" adds that position to the book. "Nf3 d5 d4"
// then reaches the same position by another order, so the label shows "T". "Nf3 d5" reaches no
// position by a second way, so the label is empty.
TEST_F(BookWindowFormTest, TheTranspositionLabelShowsASecondWayIn) {
    auto* label = itsForm->findChild<QLabel*>("TranspositionLabel");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->toolTip(), "Transposition");
    const struct {
        const char* itsLine;
        const char* itsShown;
    } kCases[] = {{"d4 d5 Nf3", ""}, {"Nf3 d5 d4", "T"}, {"Nf3 d5", ""}};
    for (const auto& line : kCases) {
        itsWindow->GoToStartingPosition();
        std::istringstream moves(line.itsLine);
        std::string move;
        while (moves >> move) itsWindow->EnterTypedMove(move);
        EXPECT_EQ(label->text(), line.itsShown) << line.itsLine;
    }
}

// F9 plays the highlighted candidate e4 and F8 takes it back. Alt+V turns e4, d4, c4 into d4, e4,
// c4.
TEST_F(BookWindowFormTest, KeysReachTheirCommands) {
    QTest::keyClick(itsForm->CandidateList(), Qt::Key_F9);
    EXPECT_EQ(itsWindow->PlyCount(), 1);
    EXPECT_EQ(Candidates(), (QStringList{"e5", "c5"}));
    QTest::keyClick(itsForm->CandidateList(), Qt::Key_F8);
    EXPECT_EQ(itsWindow->PlyCount(), 0);
    // Arrows in the list go forward and back; Alt+V moves the highlighted candidate down.
    QTest::keyClick(itsForm->CandidateList(), Qt::Key_Right);
    EXPECT_EQ(itsWindow->PlyCount(), 1);
    QTest::keyClick(itsForm->CandidateList(), Qt::Key_Left);
    EXPECT_EQ(itsWindow->PlyCount(), 0);
    QTest::keyClick(itsForm->CandidateList(), Qt::Key_V, Qt::AltModifier);
    EXPECT_EQ(Candidates(), (QStringList{"d4", "e4", "c4"}));

    // Enter in the move-entry pane plays the typed move, adding it when it is new.
    itsForm->MoveEntry()->setFocus();
    QTest::keyClicks(itsForm->MoveEntry(), "Nf3");
    QTest::keyClick(itsForm->MoveEntry(), Qt::Key_Return);
    // Nf3 was not yet in the book from the start position; it is added and played, and the pane is
    // emptied.
    EXPECT_EQ(itsWindow->PlyCount(), 1);
    EXPECT_TRUE(itsForm->MoveEntry()->text().isEmpty());
    // Typed while the list has the keyboard, a move goes into the pane.
    itsForm->setFocus();
    // Focusing the form puts the keyboard in the candidate list.
    ASSERT_TRUE(itsForm->CandidateList()->hasFocus());
    QTest::keyClicks(itsForm->CandidateList(), "d5!?");
    EXPECT_TRUE(itsForm->MoveEntry()->hasFocus());
    EXPECT_EQ(itsForm->MoveEntry()->text(), "d5!?");
    // The Edit menu's keys act on the focused pane: cut it away, paste it back.
    EXPECT_EQ(itsForm->findChild<QAction*>("EditCutItem")->shortcut(), QKeySequence("Ctrl+X"));
    itsForm->MoveEntry()->selectAll();
    QTest::keyClick(itsForm->MoveEntry(), Qt::Key_X, Qt::ControlModifier);
    EXPECT_TRUE(itsForm->MoveEntry()->text().isEmpty());
    QTest::keyClick(itsForm->MoveEntry(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(itsForm->MoveEntry()->text(), "d5!?");
    QTest::keyClick(itsForm->MoveEntry(), Qt::Key_Return);
    // "d5!?", pasted back and entered, plays d5 as the second ply.
    EXPECT_EQ(itsWindow->PlyCount(), 2);
    // No message was shown at any step.
    EXPECT_TRUE(itsUi.itsShown.empty());
}

TEST_F(BookWindowFormTest, ShowCommentsShowsTheSharedCommentWindow) {
    // The comment window belongs to the window the book window sits in.
    auto* comments = new TCommentWindow(Settings(), itsForm.get());
    ASSERT_FALSE(comments->isVisible());
    auto* item = itsForm->findChild<QAction*>("ShowCommentsItem");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->text(), "Show Comments");
    item->trigger();
    EXPECT_TRUE(comments->isVisible());
    EXPECT_TRUE(itsUi.itsShown.empty());
}

// The font dialog answered with a fixed choice.
class TAnsweredCommentWindow : public TCommentWindow {
public:
    using TCommentWindow::TCommentWindow;
    // What the font dialog answers; left empty, it stands for a cancelled dialog.
    std::optional<TCommentFont> itsFont;

protected:
    std::optional<TCommentFont> AskFont(const TCommentFont&) override { return itsFont; }
};

// Every item of the Comment menu acts on the comment editor, which lives in the comment window and
// not in the form.
TEST_F(BookWindowFormTest, TheCommentMenuActsOnTheSharedCommentEditor) {
    auto* comments = new TAnsweredCommentWindow(Settings(), itsForm.get());
    TRichText text;
    text.AddParagraph();
    text.AddText("Hello world", comments->DefaultFormat());
    comments->LoadRichText(WriteRtf(text));
    QTextCursor cursor = comments->Editor()->textCursor();
    // Positions 6 to 11 select "world".
    cursor.setPosition(6);
    cursor.setPosition(11, QTextCursor::KeepAnchor);
    comments->Editor()->setTextCursor(cursor);

    QMenu* menu = itsForm->CommentPopup();
    ASSERT_NE(menu, nullptr);
    QStringList captions;
    for (QAction* action : menu->actions())
        captions << (action->isSeparator() ? QString("-") : action->text());
    EXPECT_EQ(captions.join('|'), "Select All|Undo|-|Bold|Italic|Font...");
    // It sits in the Commands menu, below Show Comments.
    EXPECT_EQ(itsForm->findChild<QMenu*>("CommandsMenu")->actions().last(), menu->menuAction());

    // The test emits aboutToShow by hand before reading each check and enabled state, as opening
    // the menu would.
    emit menu->aboutToShow();
    EXPECT_FALSE(itsForm->Action("CommentUndoItem")->isEnabled());
    EXPECT_FALSE(itsForm->Action("CommentBoldItem")->isChecked());
    itsForm->Action("CommentBoldItem")->trigger();
    itsForm->Action("CommentItalicItem")->trigger();
    EXPECT_TRUE(comments->SelectionBold());
    EXPECT_TRUE(comments->SelectionItalic());
    EXPECT_TRUE(comments->Modified());
    emit menu->aboutToShow();
    EXPECT_TRUE(itsForm->Action("CommentBoldItem")->isChecked());
    EXPECT_TRUE(itsForm->Action("CommentItalicItem")->isChecked());
    EXPECT_TRUE(itsForm->Action("CommentUndoItem")->isEnabled());

    // Undo reverses only the last step, the italic, and leaves the bold.
    itsForm->Action("CommentUndoItem")->trigger();
    EXPECT_FALSE(comments->SelectionItalic());
    EXPECT_TRUE(comments->SelectionBold());

    QFont chosen("DejaVu Sans");
    chosen.setPointSizeF(15);
    comments->itsFont = TCommentFont{chosen, QColor(0, 0, 255)};
    // Select All first, so the chosen 15-point blue font applies to the whole text.
    itsForm->Action("CommentSelectAllItem")->trigger();
    EXPECT_EQ(comments->Editor()->textCursor().selectedText(), "Hello world");
    itsForm->Action("CommentFontItem")->trigger();
    const QTextCharFormat format = comments->Editor()->currentCharFormat();
    EXPECT_EQ(format.fontPointSize(), 15);
    EXPECT_EQ(format.foreground().color(), QColor(0, 0, 255));
    EXPECT_TRUE(itsUi.itsShown.empty());
}

TEST_F(BookWindowFormTest, ABoardDragPlaysTheMoveAndTheGridFollows) {
    TChessDiagram2D& board = *itsForm->Board();
    // The middle of a square's cell in widget pixels, using integer halves of its width and
    // height.
    auto centre = [&](TSquare square) {
        const TRect cell = board.Diagram().Geometry().CellRect(square);
        return QPoint(cell.itsLeft + cell.itsWidth / 2, cell.itsTop + cell.itsHeight / 2);
    };
    // A press at e2, a move and a release at e4 make one drag, which plays 1.e4.
    QTest::mousePress(&board, Qt::LeftButton, {}, centre(kE2));
    QTest::mouseMove(&board, centre(kE4));
    QTest::mouseRelease(&board, Qt::LeftButton, {}, centre(kE4));
    EXPECT_EQ(itsWindow->PlyCount(), 1);
    EXPECT_EQ(Candidates(), (QStringList{"e5", "c5"}));
    // The test runs the delayed refresh before it reads the past-moves grid.
    itsWindow->DelayedRefresh();
    auto* grid = itsForm->findChild<QTableWidget*>("PastMovesGrid");
    EXPECT_EQ(grid->item(0, 0)->text(), "1.e4");

    // The take-back menu on the back button offers the moves that reach this position.
    std::unique_ptr<QMenu> menu = itsForm->MakeTakeBackMenu();
    // Only one move, e2-e4, leads to the position after 1.e4.
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions()[0]->text().trimmed(), "e2-e4");
    // Choosing the move just played there takes it back.
    itsForm->itsAnswer = "e2-e4";
    auto* back = itsForm->findChild<QToolButton*>("BackOnePlyButton");
    ASSERT_NE(back, nullptr);
    // The back button's context-menu signal opens the take-back menu. The answered ExecMenu
    // triggers e2-e4 from it, which takes the move back.
    emit back->customContextMenuRequested(QPoint(2, 2));
    EXPECT_EQ(itsWindow->PlyCount(), 0);
}

// c4 e5 ends one of the book's openings, so the position has no candidates. The symbol items stay
// enabled because they act on the last move.
TEST_F(BookWindowFormTest, TheCandidatePopupFollowsThePosition) {
    // A leaf of the book: no candidates, but a last move whose symbol may still be set.
    itsWindow->EnterTypedMove("c4");
    itsWindow->EnterTypedMove("e5");
    ASSERT_EQ(itsForm->CandidateList()->count(), 0);
    emit itsForm->CandidateList()->customContextMenuRequested(QPoint(5, 5));
    // Each lookup's default is the opposite of the value expected, so an item that was never
    // offered fails.
    EXPECT_FALSE(itsForm->itsEnabled.value("MoveUpItem", true));
    EXPECT_FALSE(itsForm->itsEnabled.value("MarkRedItem", true));
    EXPECT_TRUE(itsForm->itsEnabled.value("SymbolGoodItem", false));
    // Closed again, the keys reach the window, which says why it refuses.
    EXPECT_TRUE(itsForm->Action("MoveUpItem")->isEnabled());
    itsForm->itsAnswer = "!";
    itsWindow->BackOnePly();
    emit itsForm->CandidateList()->customContextMenuRequested(QPoint(5, 5));
    // Back after 1.c4, choosing "!" sets that symbol on the highlighted candidate e5. The item
    // text's first comma-separated part then reads "e5!".
    EXPECT_EQ(itsForm->CandidateList()->item(0)->text().section(',', 0, 0), "e5!");
}

// A screen reader (or a test through the accessibility tree) finds every control by a name, and
// each candidate row by its move, with the rest of the row as its description.
TEST_F(BookWindowFormTest, EveryControlHasANameForScreenReaders) {
    int controls = 0;
    for (QWidget* widget : itsForm->findChildren<QWidget*>()) {
        // Parts of Qt's own views (headers, the corner button, scroll bars) are named by Qt.
        if (widget->objectName().startsWith("qt_") || qobject_cast<QScrollBar*>(widget) != nullptr ||
            qobject_cast<QAbstractItemView*>(widget->parentWidget()) != nullptr)
            continue;
        const bool control = qobject_cast<QAbstractButton*>(widget) != nullptr ||
                             qobject_cast<QComboBox*>(widget) != nullptr ||
                             qobject_cast<QLineEdit*>(widget) != nullptr ||
                             qobject_cast<QSlider*>(widget) != nullptr ||
                             qobject_cast<QAbstractItemView*>(widget) != nullptr ||
                             qobject_cast<TChessDiagram2D*>(widget) != nullptr;
        if (!control) continue;
        ++controls;
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
        ASSERT_NE(face, nullptr);
        EXPECT_FALSE(face->text(QAccessible::Name).isEmpty())
            << widget->metaObject()->className() << " " << widget->objectName().toStdString();
    }
    // At least ten controls must be counted, so the loop cannot pass by finding none.
    EXPECT_GE(controls, 10);
    EXPECT_EQ(itsForm->findChild<QSlider*>("CertaintyTrackBar")->accessibleName(), "Certainty");

    itsWindow->BackToStart();
    itsWindow->SetHighlightedCandidate(0);
    // A green mark on the first candidate must show up in the row's accessible description.
    itsWindow->ToggleCandidateMark(TCandidateColour::kGreen);
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(itsForm->CandidateList());
    ASSERT_NE(list, nullptr);
    ASSERT_GT(list->childCount(), 0);
    QAccessibleInterface* row = list->child(0);
    // A row's accessible name is its list text.
    EXPECT_EQ(row->text(QAccessible::Name).toStdString(),
              itsForm->CandidateList()->item(0)->text().toStdString());
    EXPECT_NE(row->text(QAccessible::Description).toStdString().find("green mark"), std::string::npos)
        << row->text(QAccessible::Description).toStdString();
}

TEST_F(BookWindowFormTest, Screenshots) {
    // Pictures for a person to look at, saved when MARVEK_SCREENSHOTS names a folder.
    itsForm->resize(820, 560);
    itsWindow->EnterTypedMove("e4");
    itsWindow->EnterTypedMove("e5");
    itsWindow->DelayedRefresh();
    // Ends the piece's slide at once, so the picture shows the board after the move.
    itsForm->Board()->FinishSlide();
    QCoreApplication::processEvents();
    testsupport::SaveScreenshot(*itsForm, "BookWindowMedium");

    // A long list: many replies to 1.e4 e5, some marked and assessed.
    for (const char* move :
         {"Nc3", "Bc4", "d4", "f4", "c3", "d3", "Qh5", "a3", "b3", "g3", "h3", "Ne2", "Be2"}) {
        // Each reply is entered and then taken back, which leaves it in the book as a candidate.
        // Nf3 from the book plus these 13 gives the 14 counted below.
        itsWindow->EnterTypedMove(move);
        itsWindow->BackOnePly();
    }
    // The second candidate is given a green and a red mark and the "interesting" symbol, so the
    // picture shows those parts drawn.
    itsWindow->SetHighlightedCandidate(1);
    itsWindow->ToggleCandidateMark(TCandidateColour::kGreen);
    itsWindow->ToggleCandidateMark(TCandidateColour::kRed);
    itsWindow->SetEvaluationSymbol(kSymbolInteresting);
    QCoreApplication::processEvents();
    EXPECT_EQ(itsForm->CandidateList()->count(), 14);
    testsupport::SaveScreenshot(*itsForm, "BookWindowLongList");

    // Large, with the board fitted to the window as a fresh installation has it.
    itsForm->resize(1400, 900);
    // With the desktop settings cleared in SetUp, fitting the board to the window starts on.
    EXPECT_TRUE(itsForm->Board()->FitToWindow());
    QCoreApplication::processEvents();
    EXPECT_GT(itsForm->Board()->width(), 700);
    EXPECT_GT(itsForm->CandidateList()->width(), 300);
    testsupport::SaveScreenshot(*itsForm, "BookWindowLarge");
    // Turned off, the choice holds for the windows opened after.
    itsForm->Board()->ChooseMenuItem(TChessDiagram2D::kFitMenuItem);
    // A form built afterwards on the same window starts with fitting off, so the choice is kept
    // outside the form.
    EXPECT_FALSE(TBookWindowForm(*itsWindow).Board()->FitToWindow());

    Settings().SetSquareSize(0);
    TBookWindowForm small(*itsWindow);
    // The window is refreshed after the second form is built, before that form is shown and
    // pictured.
    itsWindow->Refresh();
    itsWindow->DelayedRefresh();
    small.resize(600, 380);
    small.show();
    QCoreApplication::processEvents();
    testsupport::SaveScreenshot(small, "BookWindowSmall");
}

} // namespace
} // namespace marvek::gui
