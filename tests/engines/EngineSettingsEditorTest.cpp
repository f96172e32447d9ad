// The engine settings dialog's rules: the type switch keeps each type's lines, OK stores the rest.
#include <gtest/gtest.h>

#include "src/engines/EngineSettingsEditor.h"
#include "src/services/Settings.h"

namespace marvek {
namespace {

// Each test starts from factory values, so the expected startup lines and thresholds below are the
// stored defaults.
TSettings Factory() {
    TSettings settings;
    settings.FactorySettings();
    return settings;
}

TEST(EngineSettingsEditorTest, TypeSwitchStoresTheLeftTypesLinesAndStandsAfterCancel) {
    TSettings settings = Factory();
    settings.SetEngineKind(kWinboardEngineType);
    TEngineSettingsEditor editor(settings, "Crafty", "Ruffian");
    EXPECT_EQ(editor.StartupLines(), (std::vector<std::string>{"xboard", "new", "noise 25000", "log off"}));

    // The Winboard memo edited, then the switch to UCI: the edits are stored at once.
    editor.SwitchType(kUciEngineType, {"xboard", "post", std::string(100, 'x')});
    // SwitchType stores the new kind at once, and writes the lines passed in to the kind being
    // left, not to the new one.
    EXPECT_EQ(settings.EngineKind(), kUciEngineType);
    EXPECT_EQ(editor.StartupLines(), std::vector<std::string>{"uci"});
    EXPECT_EQ(settings.WinboardStartupCommand(1), "post");
    // The 100-character line is stored cut to its first 80 characters.
    EXPECT_EQ(settings.WinboardStartupCommand(2), std::string(80, 'x'));
    // Only three lines were passed, so the slot after them comes back empty.
    EXPECT_EQ(settings.WinboardStartupCommand(3), "");

    // A file chosen for UCI, then Cancel (no Accept): the UCI path and memo stay as they were.
    const std::string uciPath = settings.UciEnginePath();
    // ChooseFile changes only the editor's own path; the settings keep the old path until Accept.
    editor.ChooseFile("/opt/engines/other");
    EXPECT_EQ(editor.Path(), "/opt/engines/other");
    EXPECT_EQ(settings.UciEnginePath(), uciPath);
    EXPECT_EQ(settings.UciStartupCommand(0), "uci");
}

TEST(EngineSettingsEditorTest, AcceptStoresEveryField) {
    TSettings settings = Factory();
    TEngineSettingsEditor editor(settings, "Crafty", "Ruffian");
    // Switching with the current lines makes UCI the editor's kind before the file is chosen for
    // it.
    editor.SwitchType(kUciEngineType, editor.StartupLines());
    editor.ChooseFile("/usr/games/stockfish");
    TEngineSettingsAnswer answer;
    answer.itsType = kUciEngineType;
    answer.itsStartupLines = {"uci", "setoption name Threads value 1"};
    answer.itsSendStartupCommands = false;
    answer.itsWinsThreshold = "1 50";
    answer.itsClearAdvantageThreshold = "";
    answer.itsSlightAdvantageThreshold = "abc";
    answer.itsTablebaseFolder = "/tb";
    answer.itsWinboardNickname = "Fairy";
    answer.itsUciNickname = std::string(50, 'S');
    editor.Accept(answer);
    EXPECT_EQ(settings.EngineKind(), kUciEngineType);
    EXPECT_EQ(settings.UciEnginePath(), "/usr/games/stockfish");
    EXPECT_EQ(settings.UciStartupCommand(1), "setoption name Threads value 1");
    EXPECT_FALSE(settings.SendStartupCommands());
    // Spaces inside a threshold text are dropped, so "1 50" is read as 150.
    EXPECT_EQ(settings.WinningThreshold(), 150);
    EXPECT_EQ(settings.ClearAdvantageThreshold(), 67);  // blank: the default
    EXPECT_EQ(settings.SlightAdvantageThreshold(), 34); // unreadable: the default
    EXPECT_EQ(settings.TablebaseFolder(), "/tb");
    EXPECT_EQ(settings.WinboardEngineName(), "Fairy");
    // A 50-character UCI nickname is kept as its first 40 characters, read back here through the
    // editor.
    EXPECT_EQ(editor.UciNickname(), std::string(40, 'S'));
}

TEST(EngineSettingsEditorTest, ThresholdTexts) {
    // Spaces anywhere are ignored and a minus sign is read; blank text, trailing letters and a
    // value too large for an int all give the default 67.
    const std::pair<std::string, int> cases[] = {{"133", 133}, {" 2 00 ", 200}, {"-40", -40},
                                                 {"", 67},     {"12a", 67},     {"99999999999", 67}};
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(TEngineSettingsEditor::ReadThreshold(text, 67), expected) << text;
}

} // namespace
} // namespace marvek
