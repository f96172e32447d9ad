// The main window offscreen: its menus and speed buttons from the string table, book windows as
// children, the commands' enabling, the guard around commands, and what shutdown writes.
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QTest>
#include <QToolBar>
#include <deque>
#include <gtest/gtest.h>

#include "gui/app/MarvekMainForm.h"
#include "gui/bookwindow/CommentWindow.h"
#include "src/book/Book2.h"
#include "src/bookwindow/BookWindow.h"
#include "src/platform/Errors.h"
#include "src/platform/FileSystem.h"
#include "src/platform/IniFile.h"
#include "src/services/Settings.h"
#include "src/services/StringTable.h"
#include "src/storage/StorageSession.h"
#include "tests/support/FileHelpers.h"
#include "tests/support/RecordingUserInterface.h"
#include "tests/support/ScratchFolder.h"

namespace marvek::gui {
namespace {

using testsupport::TRecordingUserInterface;
using testsupport::TScopedEnvironment;
using testsupport::TScratchFolder;

// The main window with its dialogs answered by the test.
class TTestMainForm : public TMarvekMainForm {
public:
    // Hands out the queued answers in order; with none left it returns nullopt, the same as a
    // queued nullopt.
    std::optional<TOpenBookChoice> ChooseBookToOpen(const std::string&, const std::string&) override {
        if (itsOpenAnswers.empty()) return std::nullopt;
        auto answer = itsOpenAnswers.front();
        itsOpenAnswers.pop_front();
        return answer;
    }
    std::optional<std::string> ChooseNewBook(const std::string&, const std::string&,
                                             const std::string&) override {
        if (itsNewAnswers.empty()) return std::nullopt;
        auto answer = itsNewAnswers.front();
        itsNewAnswers.pop_front();
        return answer;
    }
    // Every replace question is answered yes.
    bool ConfirmReplaceBook(const std::string&) override { return true; }
    // Counts how often the welcome is shown and returns a default-made result.
    TWelcomeResult ShowWelcome() override {
        ++itsWelcomes;
        return {};
    }
    // Records the help context instead of opening the help window.
    void ShowHelpContext(int context) override { itsHelp.push_back(context); }
    bool RunPreferencesDialog() override { return true; }

    // Queues a test fills before it triggers the command that asks.
    std::deque<std::optional<TOpenBookChoice>> itsOpenAnswers;
    std::deque<std::optional<std::string>> itsNewAnswers;
    std::vector<int> itsHelp;
    int itsWelcomes = 0;
};

class MainFormTest : public testing::Test {
protected:
    // Points MARVEK_HOME and XDG_CONFIG_HOME into the scratch folder for the test's life;
    // itsFolder is declared before both, so its path exists when they are made.
    MainFormTest()
        : itsHome("MARVEK_HOME", itsFolder.Path() + "home"),
          itsConfig("XDG_CONFIG_HOME", itsFolder.Path() + "config") {}

    // A book with a few positions, made before the window starts its own storage session.
    std::string MakeBook(const std::string& name) {
        // The path has no extension; tests add ".2MD" where a file name is handed on, and the ini
        // keeps it without.
        const std::string path = itsFolder.Path() + name;
        // The session lives only inside this function, so it ends before any window is made.
        TStorageSession session;
        TBook2 book;
        EXPECT_TRUE(book.Create(path));
        return path;
    }

    // Shows the window and lets its first activation run.
    void Start(TTestMainForm& form, const QStringList& arguments = {}) {
        // Arguments are set before show, since the first activation that reads them runs on
        // showing.
        form.SetArguments(arguments);
        form.show();
        QTest::qWait(0);
        QCoreApplication::processEvents();
    }

    TScratchFolder itsFolder;
    TScopedEnvironment itsHome;
    TScopedEnvironment itsConfig;
    TRecordingUserInterface itsUi;
};

TEST_F(MainFormTest, MenusAndSpeedButtonsTakeTheirTextsFromTheStringTable) {
    TTestMainForm form;
    struct TRow {
        const char* itsName;
        int itsCaptionNr;
    };
// Each MAIN_COMMAND line of MainFormCommands.def becomes a row of action name and caption number;
// each action's text is message captionNr and its shortcut message captionNr + 1.
#define MAIN_COMMAND(Name, Menu, captionNr) TRow{#Name, captionNr},
    const TRow rows[] = {
#include "gui/app/MainFormCommands.def"
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.itsName);
        QAction* action = form.Action(row.itsName);
        ASSERT_NE(action, nullptr);
        EXPECT_EQ(action->text().toStdString(), LoadMessage(row.itsCaptionNr));
        EXPECT_EQ(action->shortcut(),
                  QKeySequence::fromString(QString::fromStdString(LoadMessage(row.itsCaptionNr + 1))));
    }
    // Two shortcuts are also checked against their written form.
    EXPECT_EQ(form.Action("FileNewItem")->shortcut(), QKeySequence("Ctrl+N"));
    EXPECT_EQ(form.Action("FileExitItem")->shortcut(), QKeySequence("Alt+F4"));
    EXPECT_EQ(form.Menu("Window")->title(), "&Window");
    EXPECT_EQ(form.Action("OpenBookSpeedButton")->toolTip(), "Open a book");
    EXPECT_EQ(form.Action("HelpSpeedButton")->toolTip(), "Help contents");
    EXPECT_EQ(form.LoadingBookPanel()->text(), "Loading Book...");
    // No book is open: only what needs none is enabled.
    EXPECT_FALSE(form.Action("FileCloseItem")->isEnabled());
    // Tile needs child windows and Copy needs a book, while Open needs neither.
    EXPECT_FALSE(form.Action("WindowTileItem")->isEnabled());
    EXPECT_FALSE(form.Action("CopyItem")->isEnabled());
    EXPECT_TRUE(form.Action("FileOpenItem")->isEnabled());
}

TEST_F(MainFormTest, BooksOpenAsChildWindowsAndShutdownRecordsThem) {
    const std::string first = MakeBook("First");
    const std::string second = MakeBook("Second");
    {
        // The home folder must exist before the ini can be written there; the block ends the ini
        // object before the window starts.
        ASSERT_EQ(CreateFolder(itsFolder.Path() + "home"), 0);
        TIniFile ini(itsFolder.Path() + "home/MARVEK.INI");
        ini.WriteString("OpenBooks", "Book1", first);
        // Book2 points at a book that does not exist; the window is expected to drop it.
        ini.WriteString("OpenBooks", "Book2", itsFolder.Path() + "Gone");
    }
    {
        TTestMainForm form;
        // The command line names the second book, so it opens after First from the ini, and the
        // missing one is left out.
        Start(form, {QString::fromStdString(second + ".2MD")});
        ASSERT_EQ(form.MdiArea()->subWindowList().size(), 2);
        EXPECT_EQ(form.MdiArea()->subWindowList()[0]->windowTitle(), "First");
        EXPECT_EQ(form.MdiArea()->subWindowList()[1]->windowTitle(), "Second");
        EXPECT_TRUE(form.Action("FileCloseItem")->isEnabled());
        EXPECT_TRUE(form.Action("WindowCascadeItem")->isEnabled());
        EXPECT_EQ(form.itsWelcomes, 1); // factory settings show it

        // The child shows its book once it has opened.
        QCoreApplication::processEvents();
        // At the start position the pane shows the letter the settings give for White.
        auto* sideToMove = form.MdiArea()->subWindowList()[1]->findChild<QLabel*>("SideToMovePane");
        ASSERT_NE(sideToMove, nullptr);
        EXPECT_EQ(sideToMove->text(), QString(QChar::fromLatin1(Settings().WhiteLetter())));

        // Opening an open book only activates its window.
        form.MdiArea()->setActiveSubWindow(form.MdiArea()->subWindowList()[1]);
        // Opening First while Second is active adds no window and makes First active.
        form.itsOpenAnswers.push_back(TOpenBookChoice{first + ".2MD", false});
        form.Action("FileOpenItem")->trigger();
        EXPECT_EQ(form.MdiArea()->subWindowList().size(), 2);
        EXPECT_EQ(form.MdiArea()->activeSubWindow()->windowTitle(), "First");

        // This size is what shutdown is expected to store.
        form.resize(700, 500);
        // For looking at the window: MARVEK_SCREENSHOTS=folder.
        if (const char* folder = getenv("MARVEK_SCREENSHOTS")) {
            TTestMainForm empty;
            empty.resize(700, 400);
            empty.grab().save(QString(folder) + "/MainFormEmpty.png");
            form.MdiArea()->tileSubWindows();
            form.grab().save(QString(folder) + "/MainForm.png");
        }
        // Closing the form runs the shutdown that writes the open books and the settings; the
        // block destroys the form before the ini is read.
        form.close();
    }
    TIniFile ini(itsFolder.Path() + "home/MARVEK.INI");
    EXPECT_EQ(ini.ReadString("OpenBooks", "Book1", ""), first);
    EXPECT_EQ(ini.ReadString("OpenBooks", "Book2", ""), second);
    // The missing book is gone from the list, so only two entries remain.
    EXPECT_FALSE(ini.ValueExists("OpenBooks", "Book3"));
    TSettings stored;
    // Fresh settings loaded from what shutdown stored are valid and hold the 700 by 500 size.
    LoadPreferences(stored);
    EXPECT_TRUE(stored.IsValid());
    EXPECT_EQ(stored.MainWindowWidth(), 700);
    EXPECT_EQ(stored.MainWindowHeight(), 500);
}

TEST_F(MainFormTest, ClosingAChildClosesItsBook) {
    const std::string book = MakeBook("Only");
    TTestMainForm form;
    Start(form, {QString::fromStdString(book + ".2MD")});
    ASSERT_EQ(form.MdiArea()->subWindowList().size(), 1);

    // The child's own close button.
    form.MdiArea()->subWindowList()[0]->close();
    // Events are processed so the close reaches the frame, which then holds no book windows.
    QCoreApplication::processEvents();
    EXPECT_TRUE(form.MdiArea()->subWindowList().isEmpty());
    EXPECT_TRUE(form.Frame().BookWindows().empty());
    // With no book open, Close Book is disabled again.
    EXPECT_FALSE(form.Action("FileCloseItem")->isEnabled());

    // New Book makes a child again; Close Book takes it away.
    form.itsNewAnswers.push_back(itsFolder.Path() + "Fresh.2MD");
    form.Action("FileNewItem")->trigger();
    ASSERT_EQ(form.MdiArea()->subWindowList().size(), 1);
    EXPECT_EQ(form.MdiArea()->subWindowList()[0]->windowTitle(), "Fresh");
    // The speed button closes the book with no further events processed.
    form.Action("CloseBookSpeedButton")->trigger();
    EXPECT_TRUE(form.MdiArea()->subWindowList().isEmpty());
}

// While the player writes a comment, the book's keys still walk the book; the editor keeps the
// keys that edit text.
TEST_F(MainFormTest, TheBookKeysWorkFromTheCommentWindow) {
    const std::string book = MakeBook("Keys");
    TTestMainForm form;
    Start(form, {QString::fromStdString(book + ".2MD")});
    ASSERT_EQ(form.Frame().BookWindows().size(), 1u);
    TBookWindow& window = *form.Frame().BookWindows()[0];
    // Two moves are entered and the window goes back to the start, ply 0.
    window.EnterTypedMove("e4");
    window.EnterTypedMove("e5");
    window.BackToStart();
    ASSERT_EQ(window.PlyCount(), 0);
    QWidget* editor = form.CommentWindow()->Editor();
    // F9 pressed in the comment editor steps the book forward one ply and F8 back; qWait(0) lets
    // the handling run before the ply count is read.
    QTest::keyClick(editor, Qt::Key_F9);
    QTest::qWait(0);
    EXPECT_EQ(window.PlyCount(), 1);
    QTest::keyClick(editor, Qt::Key_F8);
    QTest::qWait(0);
    EXPECT_EQ(window.PlyCount(), 0);
    // Letters typed in the editor stay in its text.
    QTest::keyClicks(editor, "ab");
    EXPECT_NE(form.CommentWindow()->Editor()->toPlainText().toStdString().find("ab"), std::string::npos);
}

// A maximised window records the place it goes back to, not the whole screen.
TEST_F(MainFormTest, AMaximisedWindowKeepsItsNormalPlace) {
    TTestMainForm form;
    Start(form);
    // The normal geometry of 500 by 400 is set before maximising.
    form.setGeometry(40, 50, 500, 400);
    form.showMaximized();
    QCoreApplication::processEvents();
    TWindowGeometry kept = form.MainWindowGeometry();
    // The stored geometry holds the maximised state with the normal size, not the screen's.
    EXPECT_EQ(kept.itsState, TWindowState::kMaximized);
    EXPECT_EQ(kept.itsWidth, 500);
    EXPECT_EQ(kept.itsHeight, 400);
}

TEST_F(MainFormTest, AFailingCommandIsShownAndTheProgramGoesOn) {
    TTestMainForm form;
    Start(form);
    // Guarded catches each failure and shows it; neither ends the test.
    form.Guarded([] { MARVEK_ASSERT(false); });
    form.Guarded([] { throw EDatabaseProblem("The book is damaged.", 5010); });
    ASSERT_EQ(itsUi.itsShown.size(), 2u);
    EXPECT_EQ(itsUi.itsShown[0].itsKind, "error");
    // The assertion shows as an error box whose text mentions the assertion failure.
    EXPECT_NE(itsUi.itsShown[0].itsText.find("Assertion failure"), std::string::npos);
    EXPECT_EQ(itsUi.itsShown[1].itsText, "The book is damaged.");
    // The exception's own text and help context 5010 reach the box.
    EXPECT_EQ(itsUi.itsShown[1].itsHelpContext, 5010);

    // Help commands ask for their topics.
    form.Action("HelpSpeedButton")->trigger();
    // The help speed button goes through ShowHelpContext, which the test form records.
    ASSERT_FALSE(form.itsHelp.empty());
    EXPECT_TRUE(form.isVisible());
}

// A box runs an event loop of its own, through which later starts of the program are handed
// over; fifteen of them naming a file that is no book show one box, not a stack of fifteen.
TEST_F(MainFormTest, HandOversWhileABoxIsUpShowOneBox) {
    // Records each information box, then pumps events five times as a box's own loop would,
    // tracking how deeply boxes nest.
    class TBoxRunningEvents : public TRecordingUserInterface {
    public:
        void ShowInformationBox(const std::string& title, const std::string& text, int helpContext) override {
            TRecordingUserInterface::ShowInformationBox(title, text, helpContext);
            ++itsDepth;
            itsMostDepth = std::max(itsMostDepth, itsDepth);
            for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
            --itsDepth;
        }
        int itsDepth = 0;
        int itsMostDepth = 0;
    };
    TTestMainForm form;
    Start(form);
    // The test reads the boxes from this recorder, made after the fixture's one.
    TBoxRunningEvents boxes;
    const QString broken = QString::fromStdString(itsFolder.Path() + "Broken.2MD");
    // A .2MD file holding only "not a book" cannot be opened as a book.
    testsupport::WriteWholeFile(broken.toStdString(), "not a book");
    // Fifteen queued hand-overs, each naming the broken file.
    for (int start = 0; start < 15; ++start)
        QMetaObject::invokeMethod(
            &form, [&form, broken] { form.ActivationRequested({broken}); }, Qt::QueuedConnection);
    // These rounds deliver the queued calls; more of them reach the form while the first box pumps
    // events.
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();

    // The problem once, and once the offer to rebuild the book.
    ASSERT_EQ(boxes.itsShown.size(), 2u);
    // The first box carries EDatabaseProblem's default help context; the second asks a question.
    EXPECT_EQ(boxes.itsShown[0].itsHelpContext, EDatabaseProblem::kDefaultHelpContext);
    EXPECT_EQ(boxes.itsShown[1].itsKind, "question");
    // A depth of 1 means no box was opened from inside another.
    EXPECT_EQ(boxes.itsMostDepth, 1);
    // No book window is left from the broken file.
    EXPECT_TRUE(form.Frame().BookWindows().empty());
}

} // namespace
} // namespace marvek::gui
