// The main window's engine button with real stockfish: start, hide-and-stop, show, settings restart.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "src/engines/EngineButton.h"
#include "src/engines/UciSession.h"
#include "src/engines/WinboardSession.h"
#include "src/platform/Clock.h"
#include "tests/support/FileHelpers.h"
#include "tests/support/RecordingUserInterface.h"
#include "tests/support/ScratchFolder.h"

#include <sys/stat.h>

#include <filesystem>

namespace marvek {
namespace {

class TFakeHost : public TEngineButtonHost {
public:
    TEngineProtocol ChosenProtocol() override { return itsProtocol; }
    std::string EngineCommand(TEngineProtocol protocol) override {
        return protocol == TEngineProtocol::kUci ? "/usr/games/stockfish" : itsWinboardCommand;
    }
    std::string TablebaseFolder() override { return itsTablebaseFolder; }
    bool IsEngineWindowVisible(TEngineProtocol) override { return itsWindowVisible; }
    void ShowEngineWindow(TEngineProtocol, bool visible) override { itsWindowVisible = visible; }
    void ShowPlayButtons(bool visible) override { itsPlayButtons = visible; }
    void AnalysisStarted() override { ++itsStarts; }
    void ShowMessage(const std::string& text) override { itsMessages.push_back(text); }
    void RunEngineSettingsDialog() override { ++itsDialogs; }

    TEngineProtocol itsProtocol = TEngineProtocol::kUci;
    std::string itsWinboardCommand = "/usr/games/fairymax";
    std::string itsTablebaseFolder;
    bool itsWindowVisible = false;
    bool itsPlayButtons = false;
    int itsStarts = 0;
    int itsDialogs = 0;
    std::vector<std::string> itsMessages;
};

// The main window's timer: polls until no start is in progress.
void FinishStarts(TEngineRunner& uci, TEngineRunner& winboard) {
    for (int i = 0; i < 400 && (uci.IsStarting() || winboard.IsStarting()); ++i) {
        Wait(50);
        uci.Poll();
        winboard.Poll();
    }
}

TEST(EngineButtonTest, LeftClickStartsShowsAndStopsOtherClickRestarts) {
    testsupport::TRecordingUserInterface ui;
    TEngineOptions options;
    options.itsStartupCommands = {"uci"};
    TUciSession uciSession(options, nullptr);
    TWinboardSession winboardSession(options, nullptr);
    TEngineRunner uci(uciSession, TEngineProtocol::kUci);
    TEngineRunner winboard(winboardSession, TEngineProtocol::kWinboard);
    TFakeHost host;
    TEngineButton button(host, uci, winboard);

    button.LeftClick();
    // Nothing shows until the engine has answered; a second click meanwhile changes nothing.
    EXPECT_TRUE(uci.IsStarting());
    button.LeftClick();
    EXPECT_FALSE(host.itsWindowVisible || host.itsPlayButtons);
    FinishStarts(uci, winboard);
    ASSERT_TRUE(uci.IsEngineRunning());
    EXPECT_TRUE(host.itsWindowVisible && host.itsPlayButtons);
    EXPECT_EQ(host.itsStarts, 1);

    host.itsWindowVisible = false; // the window was hidden: a click shows it again, the engine goes on
    button.LeftClick();
    EXPECT_TRUE(uci.IsEngineRunning() && host.itsWindowVisible && host.itsPlayButtons);

    button.LeftClick(); // the window shows: the engine stops
    EXPECT_FALSE(uci.IsEngineRunning() || host.itsWindowVisible || host.itsPlayButtons);

    button.OtherClick(); // settings, then started again
    FinishStarts(uci, winboard);
    EXPECT_EQ(host.itsDialogs, 1);
    EXPECT_TRUE(uci.IsEngineRunning());
    EXPECT_EQ(host.itsStarts, 2);
    button.OtherClick(); // a running engine is stopped and started afresh
    FinishStarts(uci, winboard);
    EXPECT_TRUE(uci.IsEngineRunning());
    EXPECT_EQ(host.itsStarts, 3);
    uci.StopEngine(); // its window was closed: no engine runs, no play buttons
    button.EngineWindowClosed();
    EXPECT_FALSE(host.itsPlayButtons);
    EXPECT_TRUE(host.itsMessages.empty());
}

// The Winboard engine gets the tablebase folder as one "tbpath=" argument, spaces and all. The
// engine here is fairymax behind a script that first writes down the arguments it was given.
TEST(EngineButtonTest, ATablebaseFolderWithSpacesReachesTheWinboardEngineAsOneArgument) {
    testsupport::TRecordingUserInterface ui;
    testsupport::TScratchFolder scratch;
    const std::string arguments = scratch / "arguments";
    const std::string engine = scratch / "recording engine";
    testsupport::WriteWholeFile(engine, "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + arguments + ".new' && mv '" +
                                            arguments + ".new' '" + arguments +
                                            "'\nexec /usr/games/fairymax\n");
    ASSERT_EQ(::chmod(engine.c_str(), 0755), 0);
    const std::string folder = scratch / "Nalimov tables/3 and 4 men";
    std::filesystem::create_directories(folder);
    testsupport::WriteWholeFile(folder + "/kbk.nbb.emd", "");

    TEngineOptions options;
    options.itsStartupCommands = {"xboard", "new"};
    TUciSession uciSession(options, nullptr);
    TWinboardSession winboardSession(options, nullptr);
    TEngineRunner uci(uciSession, TEngineProtocol::kUci);
    TEngineRunner winboard(winboardSession, TEngineProtocol::kWinboard);
    TFakeHost host;
    host.itsProtocol = TEngineProtocol::kWinboard;
    host.itsWinboardCommand = engine;
    host.itsTablebaseFolder = folder;
    TEngineButton button(host, uci, winboard);

    button.LeftClick();
    FinishStarts(uci, winboard);
    ASSERT_TRUE(winboard.IsEngineRunning());
    // The script may still be on its way to the engine; a busy machine only makes it slower.
    for (int i = 0; i < 400 && !std::filesystem::exists(arguments); ++i) Wait(50);
    winboard.StopEngine();
    EXPECT_EQ(testsupport::ReadWholeFile(arguments), "tbpath=" + folder + "\n");
    EXPECT_TRUE(host.itsMessages.empty());
    EXPECT_TRUE(ui.itsShown.empty());
}

} // namespace
} // namespace marvek
