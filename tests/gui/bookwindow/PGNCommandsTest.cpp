// The book window's PGN dialogs offscreen: the import's choices reaching the book, Stop between
// games, the clipboard's games, the export dialog and a dropped PGN file.
#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>
#include <QUrl>
#include <deque>
#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>

#include "gui/bookwindow/BookWindowForm.h"
#include "gui/bookwindow/PGNCommands.h"
#include "gui/pgn/FENNamingInstructionsDialog.h"
#include "gui/pgn/PrePGNExportDialog.h"
#include "gui/pgn/PrePGNImportDialog.h"
#include "gui/services/ProgressDialog.h"
#include "src/book/Book2.h"
#include "src/book/CommentBuffer.h"
#include "src/bookwindow/BookWindow.h"
#include "src/platform/FileSystem.h"
#include "src/services/Settings.h"
#include "src/storage/StorageSession.h"
#include "tests/gui/Screenshot.h"
#include "tests/support/FileHelpers.h"
#include "tests/support/RecordingUserInterface.h"
#include "tests/support/ScratchFolder.h"

namespace marvek::gui {
namespace {

using testsupport::ReadWholeFile;
using testsupport::SaveScreenshot;
using testsupport::WriteWholeFile;

// The file choice and the dialogs answered from the test, in the order they come.
class TAnsweredPGNCommands : public TPGNCommands {
public:
    using TPGNCommands::TPGNCommands;
    // The path ChooseImportFile returns in place of a file dialog.
    QString itsFile;
    // Answers are used front first, one for each dialog shown. Each returns whether the dialog
    // counts as accepted.
    std::deque<std::function<bool(QDialog&)>> itsAnswers;
    // Object names of every dialog shown, including ones that found no answer.
    QStringList itsDialogs;

protected:
    QString ChooseImportFile(const QString&) override { return itsFile; }
    // Once the answers run out, every further dialog counts as cancelled.
    bool RunDialog(QDialog& dialog) override {
        itsDialogs << dialog.objectName();
        if (itsAnswers.empty()) return false;
        // Copied before pop_front, so the callback stays alive while it runs.
        auto answer = itsAnswers.front();
        itsAnswers.pop_front();
        return answer(dialog);
    }
};

class PGNCommandsTest : public ::testing::Test {
protected:
    // The settings are copied before SetUp, so anything the test changes can be put back.
    PGNCommandsTest() : itsSaved(Settings()) {}
    ~PGNCommandsTest() override {
        // The form was built over the window, so it goes first. The settings are restored only
        // once both are gone.
        itsForm.reset();
        itsWindow.reset();
        Settings() = itsSaved;
    }
    void SetUp() override {
        itsWindow = std::make_unique<TBookWindow>();
        itsForm = std::make_unique<TBookWindowForm>(*itsWindow);
        // A new book in the scratch folder, opened before the commands are built over the window.
        itsWindow->OpenBook(itsFolder / "Book", {.itsNew = true});
        itsCommands = std::make_unique<TAnsweredPGNCommands>(*itsWindow, itsForm.get());
    }
    // The candidates of the position after the moves, with their marks as "g", "y", "r".
    std::vector<std::string> Candidates(const std::string& moves) {
        // Starts from the beginning each time and replays the moves, one word per move.
        itsWindow->GoToStartingPosition();
        std::istringstream line(moves);
        std::string move;
        while (line >> move) itsWindow->EnterTypedMove(move);
        std::vector<std::string> out;
        for (const TCandidateRow& c : itsWindow->CandidateRows())
            out.push_back(c.MoveText() + (c.itsGreen ? "g" : "") + (c.itsYellow ? "y" : "") +
                          (c.itsRed ? "r" : ""));
        return out;
    }

    testsupport::TScratchFolder itsFolder;
    testsupport::TScopedEnvironment itsHome{"MARVEK_HOME", itsFolder.Path()};
    TStorageSession itsStorage;
    testsupport::TRecordingUserInterface itsUi;
    TSettings itsSaved;
    std::unique_ptr<TBookWindow> itsWindow;
    std::unique_ptr<TBookWindowForm> itsForm;
    std::unique_ptr<TAnsweredPGNCommands> itsCommands;
};

TEST_F(PGNCommandsTest, TheImportDialogsChoicesReachTheBook) {
    // Joining a scratch folder path gives a std::string.
    const std::string file = itsFolder / "games/puzzles.pgn";
    CreateFolder(itsFolder / "games");
    // Three games: Ann's, Kim's starting from a FEN position, and Bob's.
    WriteWholeFile(file,
                   "[White \"Ann\"]\n1. e4 e5 2. Nf3 *\n\n"
                   "[White \"Kim\"]\n[Black \"Lee\"]\n[FEN \"4k3/8/8/8/8/8/4P3/4K3 w - -\"]\n1. e4 Kd7 *\n\n"
                   "[White \"Bob\"]\n1. d4 d5 *\n");
    itsCommands->itsFile = QString::fromStdString(file);
    itsCommands->itsAnswers.push_back([](QDialog& dialog) {
        auto& pre = dynamic_cast<TPrePGNImportDialog&>(dialog);
        // The dialog starts from the plies saved in the settings.
        EXPECT_EQ(pre.PliesBox()->value(), Settings().PgnImportPlies());
        pre.PliesBox()->setValue(1);
        pre.HeaderBox()->setChecked(false);
        pre.ColourBox(1)->setChecked(false);
        // With the second colour box checked, new candidates come out red and MarkNewCandidatesRed
        // is saved as true.
        pre.ColourBox(2)->setChecked(true);
        // Only Ann's and Kim's games: the filter is the dialog's, not the preferences'.
        EXPECT_FALSE(pre.FilterGroup()->button(1)->isEnabled()) << "no name, no colour to choose";
        // The name matches "Ann" regardless of letter case, and typing it enables the filter's
        // second button.
        pre.PlayerEdit()->setText("ann");
        pre.FilterGroup()->button(1)->click();
        SaveScreenshot(pre, "PrePGNImportDialog");
        return true;
    });
    itsCommands->ImportGames();
    EXPECT_EQ(itsCommands->itsDialogs, QStringList{"PrePGNImportDialog"});
    // Only Ann's game came in, cut to one ply: e4, marked red.
    EXPECT_EQ(Candidates(""), std::vector<std::string>{"e4r"});
    EXPECT_EQ(Candidates("e4"), std::vector<std::string>{}) << "one ply per game";
    EXPECT_EQ(Settings().PgnImportPlies(), 1);
    EXPECT_TRUE(Settings().MarkNewCandidatesRed());
    EXPECT_EQ(Settings().GamesFolder(), (itsFolder / "games") + "/");
    EXPECT_EQ(itsUi.Texts().back(), "1 games were imported from \r" + file + " into Book.");

    // No filter now: the FEN game asks how to name its start, once.
    itsCommands->itsAnswers.push_back([](QDialog& dialog) {
        // A limit of 500 plies is enough to read every game here in full.
        dynamic_cast<TPrePGNImportDialog&>(dialog).PliesBox()->setValue(500);
        return true;
    });
    itsCommands->itsAnswers.push_back([](QDialog& dialog) {
        auto& naming = dynamic_cast<TFENNamingInstructionsDialog&>(dialog);
        // Style 4 names the start from the players, and the prefix edit is disabled.
        naming.StyleGroup()->button(4)->click();
        EXPECT_EQ(naming.Preview(), "Kim-Lee");
        EXPECT_FALSE(naming.PrefixEdit()->isEnabled());
        // Style 1 uses the prefix with the number padded to three digits, so 12 becomes
        // "Study-012".
        naming.StyleGroup()->button(1)->click();
        naming.PrefixEdit()->setText("Study");
        naming.NumberBox()->setValue(12);
        EXPECT_EQ(naming.Preview(), "Study-012");
        SaveScreenshot(naming, "FENNamingInstructionsDialog");
        return true;
    });
    itsCommands->ImportFile(QString::fromStdString(file));
    EXPECT_EQ(itsCommands->itsDialogs.last(), "FENNamingInstructionsDialog");
    TPackedPosition named;
    // The FEN game's start is now in the book under the chosen name.
    EXPECT_TRUE(itsWindow->Book().GetBoardForThisName("Study-012", named));
    EXPECT_EQ(Settings().PgnImportSequentialName(), "Study");
    // Ann's game, read in full this time, adds e5 below e4. Bob's game adds d4 beside it.
    EXPECT_EQ(Candidates("e4"), std::vector<std::string>{"e5r"});
    EXPECT_EQ(Candidates(""), (std::vector<std::string>{"e4r", "d4r"}));
}

TEST_F(PGNCommandsTest, CancelImportsNothingAndStopEndsTheImportBetweenGames) {
    const std::string file = itsFolder / "three.pgn";
    WriteWholeFile(file,
                   "[Round \"1\"]\n1. e4 e5 *\n\n[Round \"2\"]\n1. d4 d5 *\n\n[Round \"3\"]\n1. c4 c5 *\n");
    // With no answer queued, the dialog counts as cancelled and nothing is imported.
    itsCommands->ImportFile(QString::fromStdString(file));
    EXPECT_EQ(Candidates(""), std::vector<std::string>{});

    itsCommands->itsAnswers.push_back([](QDialog&) { return true; });
    // The first event the import lets through presses Stop: the game being read is finished,
    // no further one is begun.
    QTimer::singleShot(0, itsForm.get(), [this] {
        // The progress dialog is a child of the form, so it can be found while the import runs.
        auto* progress = itsForm->findChild<TProgressDialog*>();
        ASSERT_NE(progress, nullptr);
        EXPECT_TRUE(progress->isVisible());
        EXPECT_EQ(progress->windowTitle(), "Import PGN");
        SaveScreenshot(*progress, "PGNImportProgress");
        progress->StopButton()->click();
    });
    itsCommands->ImportFile(QString::fromStdString(file));
    // Only the first game was read. Its move is marked yellow, with the dialog's boxes left as
    // they were.
    EXPECT_EQ(Candidates(""), std::vector<std::string>{"e4y"});
    EXPECT_EQ(itsUi.Texts().back(), "1 games were imported from \r" + file + " into Book.");
}

TEST_F(PGNCommandsTest, ClipboardGamesAreImportedAndTheWindowFollowsTheLastNewLine) {
    // An empty clipboard gives no text, so nothing is shown or imported.
    QApplication::clipboard()->clear();
    itsCommands->GrabClipboard();
    EXPECT_TRUE(itsCommands->itsDialogs.isEmpty()) << "no text, no dialog";

    const QString games = "[Round \"1\"]\n1. e4 e5 *\n\n[Round \"2\"]\n1. d4 d5 2. c4 *\n";
    QApplication::clipboard()->setText(games);
    itsCommands->itsAnswers.push_back([](QDialog& dialog) {
        auto& pre = dynamic_cast<TPrePGNClipboardImportDialog&>(dialog);
        // The clipboard version of the dialog has no player filter edit.
        EXPECT_EQ(pre.PlayerEdit(), nullptr);
        SaveScreenshot(pre, "PrePGNClipboardImportDialog");
        return true;
    });
    itsCommands->GrabClipboard();
    EXPECT_EQ(itsCommands->itsDialogs, QStringList{"PrePGNClipboardImportDialog"});
    // The window follows the last line that was new to the book: 1. d4 from the second game.
    EXPECT_EQ(itsWindow->PlyCount(), 1) << "on the first move new to the book: 1. d4";
    EXPECT_EQ(itsWindow->LineMoveText(1).substr(0, 2), "d4");
    // The import's work file is gone with it.
    for (const auto& entry : std::filesystem::directory_iterator(itsFolder.Path()))
        EXPECT_FALSE(entry.path().filename().string().starts_with("CLIPBRD")) << entry.path();
}

TEST_F(PGNCommandsTest, TheExportDialogKeepsItsValuesAndWritesTheLine) {
    itsWindow->EnterTypedMove("e4");
    itsWindow->EnterTypedMove("c5");
    const std::string file = itsFolder / "out.pgn";
    // Result 2 presets the result box with "0-1".
    Settings().SetPgnExportFile(file);
    Settings().SetPgnExportResult(2);
    // The comment goes on the current position after 1...c5, and the export writes it there.
    itsWindow->Comment().AppendLine("Sicilian, Najdorf");
    itsCommands->itsAnswers.push_back([](QDialog& dialog) {
        auto& pre = dynamic_cast<TPrePGNExportDialog&>(dialog);
        EXPECT_TRUE(
            pre.findChild<QPlainTextEdit*>("CommentView")->toPlainText().contains("Sicilian, Najdorf"));
        EXPECT_EQ(pre.ResultBox()->currentText(), "0-1");
        EXPECT_TRUE(pre.CommentsBox()->isVisibleTo(&pre));
        pre.Field("White")->setText("Me");
        // Entered month first and written in PGN's order, so it becomes "1999.07.04".
        pre.Field("Date")->setText("07/04/1999");
        pre.ResultBox()->setCurrentText("Draw");
        pre.EraseButton()->setChecked(true);
        // Copy from the focused field, Paste into the next one focused.
        pre.show();
        pre.Field("White")->setFocus();
        // Makes the dialog active, so the focus changes on its fields take effect offscreen.
        QApplication::setActiveWindow(&pre);
        pre.CopyField();
        pre.Field("Black")->setFocus();
        pre.PasteField();
        SaveScreenshot(pre, "PrePGNExportDialog");
        return true;
    });
    itsCommands->ExportLine();
    EXPECT_EQ(Settings().PgnExportWhite(), "Me");
    // Choosing "Draw" saves result 3.
    EXPECT_EQ(Settings().PgnExportResult(), 3);
    const std::string text = ReadWholeFile(file);
    EXPECT_NE(text.find("[Date \"1999.07.04\"]"), std::string::npos) << text;
    // Black was filled by pasting White's copied "Me".
    EXPECT_NE(text.find("[White \"Me\"]\n[Black \"Me\"]"), std::string::npos) << text;
    EXPECT_NE(text.find("\n1. e4 c5 {Sicilian, Najdorf} 1/2-1/2\n"), std::string::npos) << text;

    // The tree below the position shown, with Cancel in place of Stop.
    itsCommands->itsAnswers.push_back([](QDialog& dialog) {
        // Exporting the tree shows no comments box.
        EXPECT_FALSE(dynamic_cast<TPrePGNExportDialog&>(dialog).CommentsBox()->isVisibleTo(&dialog));
        return true;
    });
    // Back one ply to the position after 1. e4. The tree below it starts with c5 and still carries
    // the comment.
    itsWindow->BackOnePly();
    itsCommands->ExportTree();
    EXPECT_NE(ReadWholeFile(file).find("\nc5 {Sicilian, Najdorf} 1/2-1/2\n"), std::string::npos)
        << ReadWholeFile(file);
}

TEST_F(PGNCommandsTest, APgnFileDroppedOnTheWindowGoesToTheImport) {
    struct TCase {
        QList<QUrl> itsUrls;
        // Each case lists the dropped URLs and the file expected back, or an empty string when
        // none is a PGN file.
        QString itsFile;
    } cases[] = {
        {{QUrl::fromLocalFile("/tmp/a.txt"), QUrl::fromLocalFile("/tmp/Games.PGN")}, "/tmp/Games.PGN"},
        {{QUrl::fromLocalFile("/tmp/a.txt")}, ""},
        {{QUrl("https://example.org/a.pgn")}, ""},
    };
    for (const TCase& c : cases) {
        QMimeData data;
        data.setUrls(c.itsUrls);
        // The first URL ending in .pgn, in any letter case, is picked. A text file or a non-local
        // URL gives nothing.
        EXPECT_EQ(TPGNDropFilter::DroppedPgnFile(&data), c.itsFile);
    }

    // The drop filter is installed on the form, which accepts drops.
    auto* filter = itsForm->findChild<TPGNDropFilter*>();
    ASSERT_NE(filter, nullptr);
    EXPECT_TRUE(itsForm->acceptDrops());
    QString imported;
    // Replaces the real import, so the dropped path can be captured instead of read.
    filter->itsImport = [&imported](const QString& file) { imported = file; };
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile("/tmp/Games.pgn")});
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(itsForm.get(), &enter);
    // A drag carrying a PGN file is accepted on entry.
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(itsForm.get(), &drop);
    EXPECT_TRUE(imported.isEmpty()) << "the import waits until the drop is over";
    // Running the queued events performs the delayed import with the dropped path.
    QCoreApplication::processEvents();
    EXPECT_EQ(imported, "/tmp/Games.pgn");

    // The menu rows, with the import's key.
    ASSERT_NE(itsForm->Action("ImportGamesItem"), nullptr);
    EXPECT_EQ(itsForm->Action("ImportGamesItem")->shortcut(), QKeySequence("Alt+I"));
    EXPECT_EQ(itsForm->Action("GrabPgnFromClipboardItem")->text(), "Grab PG&N from Clipboard...");
}

} // namespace
} // namespace marvek::gui
