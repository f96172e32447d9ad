// The dialogs of named positions and of the book as a whole, offscreen: the rename dialog's OK
// that asks first, the jump dialog over a real book's names, the jump-by-name edit, the About
// This Book values, and the book window's menu rows for them.
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "gui/bookwindow/BookStatisticsDialog.h"
#include "gui/bookwindow/BookWindowForm.h"
#include "gui/bookwindow/JumpByNameDialog.h"
#include "gui/bookwindow/JumpDialog.h"
#include "gui/bookwindow/RenamePositionDialog.h"
#include "gui/diagram/ChessDiagram2D.h"
#include "src/book/Book2.h"
#include "src/bookwindow/BookWindow.h"
#include "src/bookwindow/JumpList.h"
#include "src/diagram/DiagramMenu.h"
#include "src/services/Settings.h"
#include "src/storage/StorageSession.h"
#include "tests/gui/AnsweredDialog.h"
#include "tests/gui/Screenshot.h"
#include "tests/support/ChessFixtures.h"
#include "tests/support/RecordingUserInterface.h"
#include "tests/support/ScratchFolder.h"

namespace marvek::gui {
namespace {

using testsupport::TAnsweredDialog;

TEST(RenamePositionDialogTest, OkClosesOnlyWhenTheCheckAgrees) {
    TAnsweredDialog<TRenamePositionDialog> dialog;
    std::vector<std::string> checked;
    // The answer runs while the dialog is shown modally, and its checks happen there.
    dialog.itsAnswer = [&](TAnsweredDialog<TRenamePositionDialog>& shown) {
        EXPECT_EQ(shown.NameEdit()->text(), "Alpha");
        // The old name is preselected, so typing replaces it.
        EXPECT_EQ(shown.NameEdit()->selectedText(), "Alpha");
        testsupport::SaveScreenshot(shown, "RenamePositionDialog");
        shown.NameEdit()->clear();
        shown.Button("OK")->click();
        // An empty name fails the check, so OK leaves the dialog open instead of accepting it.
        EXPECT_EQ(shown.result(), QDialog::Rejected);
        // Fifty characters are typed, but the check below receives forty, so the edit keeps at
        // most forty.
        shown.NameEdit()->setText(QString(50, 'x'));
        shown.Button("OK")->click();
    };
    EXPECT_TRUE(dialog.Execute("Alpha", [&](const std::string& name) {
        checked.push_back(name);
        return !name.empty();
    }));
    // The check runs on every press of OK: once with the empty name and once with the forty x's.
    EXPECT_EQ(checked, (std::vector<std::string>{"", std::string(40, 'x')}));
    EXPECT_EQ(dialog.Name(), std::string(40, 'x'));
    EXPECT_EQ(dialog.windowTitle(), "Rename Position");
}

TEST(JumpByNameDialogTest, StartsEmptyAndGivesTheText) {
    TAnsweredDialog<TJumpByNameDialog> dialog;
    // Text set before Execute must be gone once the dialog shows.
    dialog.NameEdit()->setText("old");
    dialog.itsAnswer = [](TAnsweredDialog<TJumpByNameDialog>& shown) {
        EXPECT_TRUE(shown.NameEdit()->text().isEmpty());
        testsupport::SaveScreenshot(shown, "JumpByNameDialog");
        shown.NameEdit()->setText("42");
        shown.Button("OK")->click();
    };
    EXPECT_TRUE(dialog.Execute());
    EXPECT_EQ(dialog.Text(), "42");
}

class JumpDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The book is created and opened inside the scratch folder before any name is set.
        ASSERT_TRUE(itsBook.Create(itsFolder / "Names"));
        itsBook.Open(itsFolder / "Names", false, false);
        // Gives the position after each of five first moves a name, so the book holds five names.
        for (const char* line : {"e4", "d4", "c4", "Nf3", "g3"})
            itsBook.UpdateBoardName(testsupport::PositionAfter(line), std::string("Opening ") + line);
    }
    // Reads the list rows in the order they are shown.
    QStringList Shown(const TJumpDialog& dialog) const {
        QStringList names;
        for (int i = 0; i < dialog.List()->count(); ++i) names << dialog.List()->item(i)->text();
        return names;
    }

    testsupport::TScratchFolder itsFolder;
    TStorageSession itsStorage;
    testsupport::TRecordingUserInterface itsUi;
    TBook2 itsBook;
    TBookWindowDialogs itsDialogs;
};

TEST_F(JumpDialogTest, ShowsTheNamesDeletesOnThePressAndJumpsOnADoubleClick) {
    TJumpList list(itsBook, itsDialogs);
    // Highlighting "Opening d4" makes its row the current one when the dialog opens.
    list.HighlightName("Opening d4");
    TAnsweredDialog<TJumpDialog> dialog;
    dialog.itsAnswer = [&](TAnsweredDialog<TJumpDialog>& shown) {
        // The order is by character code, so "Nf3", with its capital N, comes before "c4".
        EXPECT_EQ(Shown(shown),
                  (QStringList{"Opening Nf3", "Opening c4", "Opening d4", "Opening e4", "Opening g3"}));
        EXPECT_EQ(shown.List()->currentRow(), 2);
        testsupport::SaveScreenshot(shown, "JumpDialog");
        // Pressing the button deletes the current name at once and starts the repeat timer, which
        // stops on release.
        QTest::mousePress(shown.DeleteButton(), Qt::LeftButton);
        EXPECT_EQ(Shown(shown), (QStringList{"Opening Nf3", "Opening c4", "Opening e4", "Opening g3"}));
        EXPECT_TRUE(shown.RepeatTimer()->isActive());
        QTest::mouseRelease(shown.DeleteButton(), Qt::LeftButton);
        EXPECT_FALSE(shown.RepeatTimer()->isActive());
        // The current row stays 2, which is now "Opening e4".
        EXPECT_EQ(shown.List()->currentRow(), 2);
        shown.List()->setCurrentRow(3);
        // Row 3 is now "Opening g3". The double click chooses it and ends the dialog.
        emit shown.List()->itemDoubleClicked(shown.List()->item(3));
    };
    EXPECT_TRUE(dialog.Execute(list));
    EXPECT_EQ(list.HighlightedName(), "Opening g3");
    // The deletion reached the book itself, leaving four names.
    EXPECT_FALSE(itsBook.ThisBoardNameExists("Opening d4"));
    EXPECT_EQ(itsBook.NameCount(), 4);
}

TEST(BookStatisticsDialogTest, ShowsEachValueAndShortensALongPath) {
    TAnsweredDialog<TBookStatisticsDialog> dialog;
    TBookStatistics statistics;
    // A path too long for the row, used to check how it is shortened.
    statistics.itsPath = "/home/someone/Marvek Files/Books/" + std::string(12, 'a') + "/" +
                         std::string(10, 'b') + "/" + std::string(30, 'c') + "/Repertoire.2MD";
    statistics.itsPositions = 1234;
    statistics.itsNamedPositions = 5;
    statistics.itsMainFileSize = 65536;
    statistics.itsReadOnly = true;
    statistics.itsTrainingPositions = 17;
    dialog.itsAnswer = [](TAnsweredDialog<TBookStatisticsDialog>& shown) {
        testsupport::SaveScreenshot(shown, "AboutThisBook");
        shown.accept();
    };
    dialog.Execute(statistics);
    const QString path = dialog.Value("Book:");
    // U+2026 is the ellipsis that shows where the path was shortened. The file name itself stays
    // whole.
    EXPECT_TRUE(path.contains(QChar(0x2026))) << path.toStdString();
    EXPECT_TRUE(path.endsWith("Repertoire.2MD"));
    EXPECT_EQ(dialog.Value("Named Positions:"), "5");
    EXPECT_EQ(dialog.Value("Read Only:"), "YES");
    // Database Safety was never set in the statistics and shows "NO".
    EXPECT_EQ(dialog.Value("Database Safety:"), "NO");
    EXPECT_EQ(dialog.Value("Training Positions:"), "17");
    EXPECT_EQ(dialog.windowTitle(), "About This Book");
}

TEST(BookWindowNameCommandsTest, MenuRowsCarryTheirKeysAndWhiteAtBottomTurnsTheBoard) {
    // Settings() is shared by the whole program, so it is saved here and restored at the end.
    const TSettings saved = Settings();
    testsupport::TScratchFolder folder;
    TStorageSession storage;
    testsupport::TRecordingUserInterface ui;
    {
        // The window and form are destroyed at the end of this block, before the settings are
        // restored.
        TBookWindow window;
        TBookWindowForm form(window);
        window.OpenBook(folder / "Book", {.itsNew = true});
        EXPECT_NE(window.Dialogs(), nullptr);
        // An empty key means the row must have no shortcut.
        const std::pair<const char*, const char*> keys[] = {{"JumpToPositionItem", "Alt+J"},
                                                            {"JumpToNextItem", "F3"},
                                                            {"JumpToPreviousItem", "Shift+F3"},
                                                            {"JumpToNameItem", "Alt+F3"},
                                                            {"SetupPositionItem", "Alt+S"},
                                                            {"NameThisPositionItem", ""},
                                                            {"RenameBookItem", ""},
                                                            {"AboutThisBookItem", ""}};
        for (const auto& [name, key] : keys) {
            QAction* action = form.Action(name);
            ASSERT_NE(action, nullptr) << name;
            EXPECT_EQ(action->shortcut().toString(), key) << name;
        }
        const bool before = form.Board()->Diagram().GetWhiteIsAtBottom();
        form.Action("WhiteAtBottomItem")->trigger();
        EXPECT_EQ(form.Board()->Diagram().GetWhiteIsAtBottom(), !before);
        // The board's turn is also written to the shared settings.
        EXPECT_EQ(Settings().WhiteAtBottom(), !before);
        // The board's mirror requests reach the window.
        emit form.Board()->Notification(kMirrorTopToBottom);
        // The mirror request reaches the window, which answers with a message through the user
        // interface.
        EXPECT_EQ(ui.Texts(),
                  std::vector<std::string>{"The Vantro version supports mirroring by side to move only."});
    }
    Settings() = saved;
}

} // namespace
} // namespace marvek::gui
