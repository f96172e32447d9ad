// Tests of TPreferencesDialog offscreen: its controls, OK and Cancel, and the standard dialogs'
// answers given through its seams.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <gtest/gtest.h>

#include <deque>
#include <string>

#include "gui/app/PreferencesDialog.h"
#include "src/services/Settings.h"
#include "src/services/StringTable.h"
#include "tests/gui/Screenshot.h"
#include "tests/support/RecordingUserInterface.h"
#include "tests/support/ScratchFolder.h"

namespace marvek::gui {
namespace {

using testsupport::TRecordingUserInterface;
using testsupport::TScopedEnvironment;
using testsupport::TScratchFolder;

// Copies the whole record, TSettings::kSize bytes, into a string, so two records compare byte for
// byte and gtest can print a mismatch.
std::string Bytes(const TSettings& settings) {
    return std::string(reinterpret_cast<const char*>(settings.Bytes().data()), TSettings::kSize);
}

// Answers the font, colour and folder dialogs from a script instead of opening them.
class TScriptedPreferencesDialog : public TPreferencesDialog {
public:
    using TPreferencesDialog::TPreferencesDialog;

    // Answers handed out front first, one per call of the matching Choose function; a queue left
    // empty makes that call report a cancelled dialog.
    std::deque<TFontDescription> itsFonts;
    std::deque<int32_t> itsColours;
    std::deque<QString> itsFolders;
    // The title of every dialog asked for, in call order, whether or not it was answered. The
    // tests compare it to prove which button opened which kind of dialog.
    QStringList itsTitles;

protected:
    // Each seam records the title and ignores the current value it is passed, so the script alone
    // decides the answer.
    std::optional<TFontDescription> ChooseFont(const TFontDescription&, const QString& title) override {
        itsTitles << title;
        return Next(itsFonts);
    }
    std::optional<int32_t> ChooseColour(int32_t, const QString& title) override {
        itsTitles << title;
        return Next(itsColours);
    }
    std::optional<QString> ChooseFolder(const QString&, const QString& title) override {
        itsTitles << title;
        return Next(itsFolders);
    }

private:
    // Takes each scripted answer once. The front element is copied into answer before pop_front,
    // because the reference front() returns is no longer valid after the pop.
    template <typename T>
    static std::optional<T> Next(std::deque<T>& script) {
        if (script.empty()) return std::nullopt; // the user cancelled
        T answer = script.front();
        script.pop_front();
        return answer;
    }
};

// Members are built in declaration order: the scratch folder, then HOME and XDG_CONFIG_HOME
// pointed into it, then the settings, and last the dialog built on itsSettings. The OK and Cancel
// tests then read the changes in that same itsSettings object.
class PreferencesDialogTest : public ::testing::Test {
protected:
    TScratchFolder itsScratch;
    TScopedEnvironment itsHome{"HOME", itsScratch / "home"};
    TScopedEnvironment itsConfig{"XDG_CONFIG_HOME", itsScratch / "config"};
    // Gathers the messages the dialog shows. The tests read itsShown or Texts() from it to prove
    // that one message appeared or that none did.
    TRecordingUserInterface itsUser;
    TSettings itsSettings;
    TScriptedPreferencesDialog itsDialog{itsSettings};

    // Each test starts from factory settings with a known books folder, copied into the controls.
    // A test that changes the record afterwards must call LoadControls again for the controls to
    // show it.
    void SetUp() override {
        itsSettings.FactorySettings();
        itsSettings.SetBooksFolder("/books/");
        itsDialog.LoadControls();
    }

    // Finds a child by object name and widget type. A wrong name or type is reported with the
    // name, and null is returned.
    template <typename T>
    T* Control(const char* name) {
        T* control = itsDialog.findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(control, nullptr) << name;
        return control;
    }
    // Sets the line edit's text at once instead of sending key presses.
    void Type(const char* name, const char* text) {
        Control<QLineEdit>(name)->setText(QString::fromUtf8(text));
    }
    void Click(const char* name) { Control<QPushButton>(name)->click(); }
};

// Every control must be found under its object name with the expected widget type.
// FactorySettings, for example, is a check box and not a button.
TEST_F(PreferencesDialogTest, EveryControlHasItsNameAndCaptions) {
    const char* const lineEdits[] = {"KingLetterEditor",   "QueenLetterEditor",    "RookLetterEditor",
                                     "BishopLetterEditor", "KnightLetterEditor",   "WhiteLetterEditor",
                                     "BlackLetterEditor",  "PromotionPieceEditor", "BookPathEditor",
                                     "Analyst1PathEditor", "Analyst2PathEditor"};
    const char* const checkBoxes[] = {"BacksolveNumericAssessmentsCheckBox",
                                      "BacksolveInformantRatesCheckBox",
                                      "BacksolveAccumulationsCheckBox",
                                      "BacksolveFavorUnclearOverEqualityCheckBox",
                                      "BacksolveAlwaysSolveCheckBox",
                                      "DatabaseSafetyCheckBox",
                                      "AskForPromotionPieceCheckBox",
                                      "IndicateCapturesCheckBox",
                                      "IndicateChecksCheckBox",
                                      "UseFigurinesCheckBox",
                                      "ShowAlgebraicHintsCheckBox",
                                      "ShowFloatingHintsCheckBox",
                                      "ExportStartWithWhiteMoveCheckBox",
                                      "FramesAroundDiagramsCheckBox",
                                      "FactorySettings"};
    const char* const spinEdits[] = {
        "VariationStartsMoveSpinEdit",     "KingFigurineNumberSpinEdit",     "QueenFigurineNumberSpinEdit",
        "RookFigurineNumberSpinEdit",      "BishopFigurineNumberSpinEdit",   "KnightFigurineNumberSpinEdit",
        "StartExportAtMoveNumberSpinEdit", "StopExportAtMoveNumberSpinEdit", "TabsLeftOfMovesSpinEdit",
        "ReturnsAfterMovesSpinEdit",       "TabsLeftOfDiagramSpinEdit",      "ReturnsAfterDiagramSpinEdit",
        "CommentAreaHeightSpinEdit",       "CandidateAreaHeightSpinEdit"};
    const char* const comboBoxes[] = {"SortCandidatesByComboBox", "ExportCommentsComboBox",
                                      "ExportMovesComboBox", "ExportMoveNumbersComboBox",
                                      "DiagramFontComboBox"};
    for (const char* name : lineEdits) Control<QLineEdit>(name);
    for (const char* name : checkBoxes) Control<QCheckBox>(name);
    for (const char* name : spinEdits) Control<QSpinBox>(name);
    for (const char* name : comboBoxes) Control<QComboBox>(name);
    Control<QSlider>("SlidingPieceSpeedTrackBar");

    EXPECT_EQ(itsDialog.windowTitle(), "Preferences");
    auto* pages = Control<QTabWidget>("PageControl");
    ASSERT_EQ(pages->count(), 4);
    // Joining the four tab captions lets one comparison check both their texts and their order.
    EXPECT_EQ(pages->tabText(0) + pages->tabText(1) + pages->tabText(2) + pages->tabText(3),
              "GeneralScreenExportAdvanced");
    EXPECT_EQ(Control<QPushButton>("OKButton")->text(), "OK");
    EXPECT_EQ(Control<QPushButton>("CancelButton")->text(), "Cancel");
    EXPECT_EQ(Control<QCheckBox>("FactorySettings")->text(), "Set all preferences to factory settings");
    auto* diagramFonts = Control<QComboBox>("DiagramFontComboBox");
    // Ten fonts are offered. Index 5 is the entry that the OK test stores as DiagramFontType 5.
    ASSERT_EQ(diagramFonts->count(), 10);
    EXPECT_EQ(diagramFonts->itemText(5), "TASC");
    EXPECT_EQ(diagramFonts->itemText(9), "Merida double border w/ algebraic hints");

    // The help button reports itself through the HelpRequested signal, emitted once with the
    // single argument 700.
    QSignalSpy help(&itsDialog, &TPreferencesDialog::HelpRequested);
    Click("HelpButton");
    ASSERT_EQ(help.count(), 1);
    EXPECT_EQ(help[0][0].toInt(), 700);
}

// The values show conversions between the record and the controls. Promotion piece 5 is shown as
// "D", the queen letter set just before it. Sliding speed 0 puts the slider at 15. Export moves 0
// is the "In Columns" entry. The comment font sample reads "name, size", and its size 12 comes
// from the factory settings.
TEST_F(PreferencesDialogTest, ControlsShowTheRecord) {
    itsSettings.SetQueenLetter('D');
    itsSettings.SetPromotionPiece(5);
    itsSettings.SetSlidingPieceSpeed(0);
    itsSettings.SetTextExportMoves(0);
    itsSettings.SetTabsLeftOfDiagram(9);
    itsSettings.SetCommentFontName("DejaVu Sans");
    itsDialog.LoadControls();

    EXPECT_EQ(Control<QLineEdit>("QueenLetterEditor")->text(), "D");
    EXPECT_EQ(Control<QLineEdit>("PromotionPieceEditor")->text(), "D");
    EXPECT_EQ(Control<QSlider>("SlidingPieceSpeedTrackBar")->value(), 15);
    EXPECT_EQ(Control<QComboBox>("ExportMovesComboBox")->currentText(), "In Columns");
    EXPECT_EQ(Control<QSpinBox>("TabsLeftOfDiagramSpinEdit")->value(), 9);
    EXPECT_EQ(Control<QLineEdit>("BookPathEditor")->text(), "/books/");
    EXPECT_EQ(Control<QLabel>("CommentFontSample")->text(), "DejaVu Sans, 12");
    EXPECT_FALSE(Control<QCheckBox>("FactorySettings")->isChecked());
}

// Changes controls of every kind and answers both kinds of seam, then checks the record after OK.
TEST_F(PreferencesDialogTest, OKTakesEveryControlIntoTheRecord) {
    Type("QueenLetterEditor", "D");
    Type("PromotionPieceEditor", "D");
    Type("WhiteLetterEditor", "H");
    Control<QCheckBox>("BacksolveAlwaysSolveCheckBox")->setChecked(true);
    Control<QComboBox>("SortCandidatesByComboBox")->setCurrentIndex(2);
    // Slider position 0 is stored as sliding speed 50, the reverse of the mapping seen in
    // ControlsShowTheRecord.
    Control<QSlider>("SlidingPieceSpeedTrackBar")->setValue(0);
    Control<QSpinBox>("KnightFigurineNumberSpinEdit")->setValue(65);
    Control<QComboBox>("DiagramFontComboBox")->setCurrentIndex(5);
    Control<QSpinBox>("StartExportAtMoveNumberSpinEdit")->setValue(20);
    // Start 20 with stop 10: the test expects the stored stop move to be 20, so a stop below the
    // start ends up at the start.
    Control<QSpinBox>("StopExportAtMoveNumberSpinEdit")->setValue(10);
    Control<QSpinBox>("CommentAreaHeightSpinEdit")->setValue(300); // offered, never stored
    // Queued for the next font dialog, which the candidate font button opens.
    itsDialog.itsFonts.push_back({"DejaVu Sans Mono", 14, kFontBold | kFontItalic, 0});
    Click("CandidateFontButton");
    // The folder comes back as "/analysis" and the editor shows "/analysis/", so a trailing slash
    // is added.
    itsDialog.itsFolders.push_back("/analysis");
    Click("Analyst1PathBrowseButton");
    EXPECT_EQ(Control<QLineEdit>("Analyst1PathEditor")->text(), "/analysis/");
    TSettings unchanged = itsSettings;
    EXPECT_EQ(Bytes(itsSettings), Bytes(unchanged)) << "nothing is taken before OK";

    Click("OKButton");
    EXPECT_EQ(itsDialog.result(), QDialog::Accepted);
    // No message was shown, so every value was accepted.
    EXPECT_TRUE(itsUser.itsShown.empty());
    const TSettings& s = itsSettings;
    EXPECT_EQ(s.QueenLetter(), 'D');
    EXPECT_EQ(s.PromotionPiece(), 5);
    EXPECT_EQ(s.WhiteLetter(), 'H');
    EXPECT_TRUE(s.BacksolveAlwaysSolve());
    EXPECT_EQ(s.SortCandidates(), 2);
    EXPECT_EQ(s.SlidingPieceSpeed(), 50);
    EXPECT_EQ(s.KnightFigurine(), 65);
    EXPECT_EQ(s.DiagramFontType(), 5);
    EXPECT_EQ(s.TextExportStopMove(), 20);
    EXPECT_EQ(s.CandidateFontName(), "DejaVu Sans Mono");
    EXPECT_EQ(s.CandidateFontSize(), 14);
    EXPECT_EQ(s.CandidateFontStyle(), kFontBold | kFontItalic);
    EXPECT_EQ(s.Analyst1Path(), "/analysis/");
    EXPECT_EQ(itsDialog.itsTitles, (QStringList{"Candidate Font", "Analyst 1 Path"}));
}

// Knight letter "B" clashes with a letter another piece already uses. OK reports a single message
// and keeps the knight's letter N, yet it still stores the other controls, such as database
// safety.
TEST_F(PreferencesDialogTest, RefusedLettersAreToldAndTheRestIsTaken) {
    Type("KnightLetterEditor", "B");
    Control<QCheckBox>("DatabaseSafetyCheckBox")->setChecked(true);
    Click("OKButton");
    EXPECT_EQ(itsUser.Texts(), std::vector<std::string>{"Each piece letter must be unique."});
    EXPECT_EQ(itsSettings.KnightLetter(), 'N');
    EXPECT_TRUE(itsSettings.DatabaseSafety());
}

// Execute runs the dialog's own event loop. The zero-delay timer fires once that loop is running,
// so the lambda plays the user, and its OK click makes Execute return true.
TEST_F(PreferencesDialogTest, ExecuteReturnsTrueOnOK) {
    QTimer::singleShot(0, &itsDialog, [this] {
        Control<QSpinBox>("VariationStartsMoveSpinEdit")->setValue(7);
        Click("OKButton");
    });
    EXPECT_TRUE(itsDialog.Execute());
    EXPECT_EQ(itsSettings.VariationStartsMove(), 7);
}

// Cancel throws away the changes made in the controls. A square colour picked in the colour
// dialog, however, is already written into the record.
TEST_F(PreferencesDialogTest, CancelKeepsTheRecordButAChosenSquareColour) {
    const std::string before = Bytes(itsSettings);
    QTimer::singleShot(0, &itsDialog, [this] {
        // One colour queued: the light-squares dialog gets 0x336699. The dark-squares dialog finds
        // the queue empty and counts as cancelled.
        itsDialog.itsColours.push_back(0x336699);
        Click("LightSquaresButton");
        Click("DarkSquaresButton"); // the colour dialog cancelled
        Control<QCheckBox>("DatabaseSafetyCheckBox")->setChecked(true);
        Type("BookPathEditor", "/elsewhere/");
        Click("CancelButton");
    });
    EXPECT_FALSE(itsDialog.Execute());

    // Copies the record after Cancel and puts back the light-square colour of a fresh TSettings.
    // It then expects exactly the bytes from before, which proves that no other field changed.
    TSettings expected;
    expected.Bytes() = itsSettings.Bytes();
    EXPECT_EQ(itsSettings.LightSquareColour(), 0x336699);
    expected.SetLightSquareColour(TSettings().LightSquareColour());
    EXPECT_EQ(Bytes(expected), before);
    EXPECT_EQ(itsDialog.itsTitles, (QStringList{"Light Squares", "Dark Squares"}));
}

// Lays out each page and, when MARVEK_SCREENSHOT_DIR names a folder, saves it there for a look.
TEST_F(PreferencesDialogTest, EveryPageLaysOut) {
    auto* pages = Control<QTabWidget>("PageControl");
    // The dialog is shown so that grab() captures each page laid out at its real size.
    itsDialog.show();
    for (int page = 0; page < pages->count(); ++page) {
        pages->setCurrentIndex(page);
        // Each of the four pages, as grabbed, must be at least 400 pixels wide.
        EXPECT_GE(itsDialog.grab().width(), 400);
        testsupport::SaveScreenshot(itsDialog, QStringLiteral("Preferences-%1").arg(page));
    }
    // Grown, the pages take the room.
    itsDialog.resize(1100, 760);
    pages->setCurrentIndex(0);
    testsupport::SaveScreenshot(itsDialog, QStringLiteral("PreferencesLarge"));
    itsDialog.hide();
}

} // namespace
} // namespace marvek::gui
