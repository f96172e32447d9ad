// The engine windows offscreen: they draw what their session's display says, keep their place in
// the settings, and the settings dialog follows the type switch rules.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "gui/engines/EngineSettingsDialog.h"
#include "gui/engines/EngineWindow.h"
#include "src/engines/UciSession.h"
#include "src/engines/WinboardSession.h"
#include "src/services/Settings.h"
#include "tests/gui/AnsweredDialog.h"
#include "tests/gui/Screenshot.h"
#include "tests/support/RecordingUserInterface.h"

namespace marvek::gui {
namespace {

// FEN of the position after 1.e4 with Black to move. It has no move counters. The test passes 1 to
// SetEnginePosition, and the expected lines then begin with "1...".
const std::string kAfterE4 = "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3";

// Resets the settings to their factory values so each test starts from the same defaults. Those
// defaults include the "Ruffian" nickname and the UCI window left edge of 371 that the tests
// expect.
TSettings FactorySettings() {
    TSettings settings;
    settings.FactorySettings();
    return settings;
}

TEST(EngineWindowTest, UciWindowShowsWhatTheSessionSays) {
    testsupport::TRecordingUserInterface ui;
    TSettings settings = FactorySettings();
    TUCIEngineWindow window(settings);
    // The poll timer runs from construction, so the window refreshes without the test starting it.
    EXPECT_EQ(window.PollTimer()->interval(), 400);
    EXPECT_TRUE(window.PollTimer()->isActive());
    EXPECT_EQ(window.NicknameEdit()->text(), "Ruffian");

    TEngineSession& session = window.Session();
    // No engine process is started: lines are fed straight into the session with rising times of
    // 0, 100 and 200, which is also why the window later reads "Disconnected".
    session.HandleLine("id name Fish 16", 0);
    session.HandleLine("id author The Fish Team", 0);
    session.SetEnginePosition(kAfterE4, 1, false, 0);
    session.HandleLine("info depth 12 score cp -35 nodes 123456 nps 98000 pv e7e5 g1f3", 100);
    // The second info line becomes the current line, and the first moves to the previous-line memo
    // with its score and node count.
    session.HandleLine("info depth 13 score cp -40 nodes 200000 nps 99000 pv c7c5 g1f3", 200);
    // The labels are read only after Redraw, which brings the widgets up to the session's state.
    window.Controller().Redraw();
    window.show();
    // With Black to move, the engine's cp -40 is shown as "+40", and the earlier -35 as 35, so the
    // window gives scores from White's side.
    EXPECT_EQ(window.windowTitle(), "+40");
    EXPECT_EQ(window.RateSign()->text(), "+="); // White slightly better
    EXPECT_EQ(window.LineMemo()->toPlainText(), "1...c5 2.Nf3");
    EXPECT_EQ(window.PreviousLineMemo()->toPlainText(), "1...e5 2.Nf3 [35/123456]");
    // Node counts are shown with thousands separators: 200000 becomes "200,000".
    EXPECT_EQ(window.NodesLabel()->text(), "200,000");
    EXPECT_EQ(window.DepthLabel()->text(), "13");
    EXPECT_EQ(window.NodesPerSecondLabel()->text(), "99,000");
    EXPECT_EQ(window.ProgramNameLabel()->text(), "Fish 16");
    EXPECT_EQ(window.AuthorLabel()->text(), "The Fish Team");
    EXPECT_EQ(window.ConnectedLabel()->text(), "Disconnected");
    EXPECT_EQ(window.NodesLabel()->toolTip(), "Nodes");
    EXPECT_EQ(window.HideButton()->text(), "Hide Window");
    EXPECT_EQ(window.AppendNodeCountBox()->text(), "Append Node Count");
    // The UCI window shows the reset button and hides the version label; the Winboard test checks
    // the reverse.
    EXPECT_TRUE(window.ResetButton()->isVisible());
    EXPECT_FALSE(window.VersionLabel()->isVisible());
    EXPECT_FALSE(window.CommandEdit()->isVisible()); // hidden until wanted
    testsupport::SaveScreenshot(window, "UCIEngineWindowOffscreen");

    // A nickname typed into the window is the one the book window's analysis names.
    QTest::keyClicks(window.NicknameEdit(), "X");
    // After "id name" the edit held "Fish 16" rather than the factory "Ruffian", so the typed X is
    // appended to the engine's name.
    EXPECT_EQ(session.EngineNickname(), "Fish 16X");
    // The box is bound to its setting.
    window.AppendNodeCountBox()->setChecked(true);
    // Checking the box writes the setting at once, with no dialog or accept step in between.
    EXPECT_TRUE(settings.UciAppendNodeCount());
    QTest::mouseClick(window.HideButton(), Qt::LeftButton);
    EXPECT_FALSE(window.isVisible());
}

TEST(EngineWindowTest, WinboardWindowShowsVersionAndMateCaption) {
    testsupport::TRecordingUserInterface ui;
    TSettings settings = FactorySettings();
    TWinboardEngineWindow window(settings);
    window.show();
    TEngineSession& session = window.Session();
    session.HandleLine("version Fairy-Max 5.0b, Copyright H.G. Muller", 0);
    session.SetEnginePosition("6k1/5ppp/8/8/8/8/8/R5K1 w - -", 0, false, 0);
    // A Winboard post line: depth, score, time, nodes and the move a1a8, which is Ra8 mate on this
    // board. The expected "Mate in" title shows that a score of this size is captioned as a mate.
    session.HandleLine(" 3 32765 0 1234 a1a8", 100);
    window.Controller().Redraw();
    EXPECT_TRUE(window.VersionLabel()->isVisible());
    EXPECT_FALSE(window.ResetButton()->isVisible());
    EXPECT_EQ(window.ProgramNameLabel()->text(), "Fairy-Max");
    EXPECT_EQ(window.VersionLabel()->text(), "5.0b");
    // The Winboard nickname defaults to the program name in brackets, taken from the version line.
    EXPECT_EQ(window.NicknameEdit()->text(), "[Fairy-Max]");
    // rfind from position 0 only checks that the title starts with "Mate in".
    EXPECT_EQ(window.windowTitle().toStdString().rfind("Mate in", 0), 0u)
        << window.windowTitle().toStdString();
    EXPECT_EQ(window.LineMemo()->toPlainText().left(5), "1.Ra8");
}

TEST(EngineWindowTest, WindowTakesItsStoredPlaceAndKeepsItsNewOne) {
    testsupport::TRecordingUserInterface ui;
    TSettings settings = FactorySettings();
    settings.SetWinboardWindowLeft(50);
    settings.SetWinboardWindowTop(60);
    TWinboardEngineWindow window(settings);
    window.show();
    // The stored left and top are applied when the window is shown.
    EXPECT_EQ(window.pos(), QPoint(50, 60));
    window.move(120, 130);
    // Hiding writes the window's current place back to the Winboard settings only.
    window.hide();
    EXPECT_EQ(settings.WinboardWindowLeft(), 120);
    EXPECT_EQ(settings.WinboardWindowTop(), 130);
    EXPECT_EQ(settings.UciWindowLeft(), 371); // the other window's place is its own
}

TEST(EngineSettingsDialogTest, TypeSwitchFillsPathAndMemoAndCancelKeepsTheType) {
    TSettings settings = FactorySettings();
    settings.SetEngineKind(kWinboardEngineType);
    settings.SetWinboardEnginePath("/usr/games/fairymax");
    settings.SetUciEnginePath("/usr/games/stockfish");
    // "Fairy" and "Fish" reach the dialog as the Winboard and UCI nicknames; the Winboard edit
    // shows "Fairy". The answer function runs once the dialog is shown modally.
    testsupport::TAnsweredDialog<TEngineSettingsDialog> dialog(settings, "Fairy", "Fish");
    dialog.itsAnswer = [](TEngineSettingsDialog& shown) {
        shown.resize(520, shown.sizeHint().height());
        shown.show();
        EXPECT_TRUE(shown.WinboardButton()->isChecked());
        EXPECT_EQ(shown.PathLabel()->toolTip(), "/usr/games/fairymax");
        // The factory Winboard startup commands, one per line.
        EXPECT_EQ(shown.StartupMemo()->toPlainText(), "xboard\nnew\nnoise 25000\nlog off\n");
        EXPECT_EQ(shown.WinboardNicknameEdit()->text(), "Fairy");
        testsupport::SaveScreenshot(shown, "EngineSettingsDialog");
        shown.StartupMemo()->setPlainText("xboard\npost\n");
        // Switching type stores the Winboard memo ("xboard", "post") and loads the UCI path and
        // memo.
        shown.UciButton()->click();
        EXPECT_EQ(shown.PathLabel()->toolTip(), "/usr/games/stockfish");
        EXPECT_EQ(shown.StartupMemo()->toPlainText(), "uci\n");
        shown.StartupMemo()->setPlainText("uci\nsetoption name Hash value 16\n");
        shown.reject();
    };
    EXPECT_FALSE(dialog.Execute());
    EXPECT_EQ(settings.EngineKind(), kUciEngineType);
    EXPECT_EQ(settings.WinboardStartupCommand(1), "post");
    EXPECT_EQ(settings.UciStartupCommand(1), "");
}

// The file dialog answered by the test.
class TChoosingSettingsDialog : public TEngineSettingsDialog {
public:
    using TEngineSettingsDialog::TEngineSettingsDialog;
    // Holds the folder the dialog asked to start browsing in.
    QString itsStartFolder;

protected:
    // Returns a fixed path instead of opening a file dialog, and records the start folder.
    std::optional<std::string> ChooseEngineFile(const QString& startFolder) override {
        itsStartFolder = startFolder;
        return "/opt/engines/fish";
    }
};

TEST(EngineSettingsDialogTest, OkStoresTheFields) {
    TSettings settings = FactorySettings();
    settings.SetEngineKind(kUciEngineType);
    settings.SetUciEnginePath("/usr/games/stockfish");
    TChoosingSettingsDialog dialog(settings, "Fairy", "Fish");
    dialog.SelectEngine();
    // The browse starts in the folder of the current UCI path, "/usr/games".
    EXPECT_EQ(dialog.itsStartFolder, "/usr/games");
    dialog.ThresholdEdit(0)->clear();
    dialog.ThresholdEdit(2)->setText("4 0");
    dialog.UciNicknameEdit()->setText("Fishy");
    dialog.SendStartupBox()->setChecked(false);
    // AcceptFields is called directly, so the fields are stored without showing the dialog.
    dialog.AcceptFields();
    EXPECT_EQ(settings.UciEnginePath(), "/opt/engines/fish");
    // The cleared first edit leaves WinningThreshold at 133, and "4 0" in the third edit reads as
    // 40.
    EXPECT_EQ(settings.WinningThreshold(), 133);
    EXPECT_EQ(settings.SlightAdvantageThreshold(), 40);
    EXPECT_EQ(settings.UciEngineName(), "Fishy");
    // The editor's UCI nickname changes along with the setting.
    EXPECT_EQ(dialog.Editor().UciNickname(), "Fishy");
    EXPECT_FALSE(settings.SendStartupCommands());
}

} // namespace
} // namespace marvek::gui
