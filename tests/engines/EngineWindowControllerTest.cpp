// The engine window's behaviour without a window: what it is told to draw, the loading form and
// the poll rate around a start, Cancel, Send, the node-count box and the stored place per kind.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "src/engines/EngineWindowController.h"
#include "src/platform/Clock.h"
#include "src/services/Settings.h"
#include "tests/support/RecordingUserInterface.h"

namespace marvek {
namespace {

class TRecordingView : public TEngineWindowView {
public:
    void ShowContent(const TEngineWindowContent& content) override { itsContent = content; }
    void ShowLoading(const std::string& path, const std::string& kind) override {
        itsEvents.push_back("loading " + path + " (" + kind + ")");
    }
    void HideLoading() override { itsEvents.push_back("loaded"); }
    void SetPollInterval(int milliseconds) override {
        itsEvents.push_back("poll " + std::to_string(milliseconds));
    }
    void ShowAppendNodeCount(bool append) override { itsBoxShown = append; }
    void AppendNodeCountChanged(bool append) override {
        itsEvents.push_back(append ? "append" : "no append");
    }

    TEngineWindowContent itsContent;
    std::vector<std::string> itsEvents;
    bool itsBoxShown = false;
};

TSettings FactorySettings() {
    TSettings settings;
    settings.FactorySettings();
    return settings;
}

// The window's timer: ticks until the start is over, for at most 20 s.
void TickWhileStarting(TEngineWindowController& controller) {
    for (const int64_t end = TickCount() + 20000; controller.Runner().IsStarting() && TickCount() < end;) {
        Wait(TEngineWindowController::kStartPollInterval);
        controller.PollTick();
    }
}

TEST(EngineWindowControllerTest, DrawsTheSessionWithTitleAndRateSign) {
    TSettings settings = FactorySettings();
    settings.SetUciAppendNodeCount(true);
    TRecordingView view;
    TEngineWindowController controller(settings, TEngineProtocol::kUci, view);
    EXPECT_TRUE(view.itsBoxShown);
    EXPECT_EQ(view.itsEvents, std::vector<std::string>{"append"});
    EXPECT_EQ(view.itsContent.itsTitle, "UCI Engine");
    EXPECT_EQ(view.itsContent.itsDisplay.itsNickname, "Ruffian");

    TEngineSession& session = controller.Session();
    session.SetEnginePosition("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3", 1, false, 0);
    session.HandleLine("info depth 9 score cp -80 nodes 5000 pv e7e5", 100);
    controller.Redraw();
    EXPECT_EQ(view.itsContent.itsTitle, "+80");
    EXPECT_EQ(view.itsContent.itsRateSign, "\xC2\xB1"); // White clearly better
    EXPECT_EQ(view.itsContent.itsDisplay.itsLine, "1...e5");

    // The box and the nickname typed in the window.
    controller.SetAppendNodeCount(false);
    EXPECT_FALSE(settings.UciAppendNodeCount());
    EXPECT_EQ(view.itsEvents.back(), "no append");
    controller.NicknameEdited("Fish");
    EXPECT_EQ(session.EngineNickname(), "Fish");
}

TEST(EngineWindowControllerTest, AStartShowsTheLoadingFormPollsFastAndCanBeCancelled) {
    testsupport::TRecordingUserInterface ui;
    TSettings settings = FactorySettings();
    TRecordingView view;
    TEngineWindowController controller(settings, TEngineProtocol::kUci, view);
    view.itsEvents.clear();

    // cat never answers the greeting: the start ends when the handshake's budget is spent.
    ASSERT_TRUE(controller.Runner().BeginStart("/bin/cat"));
    EXPECT_EQ(view.itsEvents, (std::vector<std::string>{"poll 50", "loading /bin/cat (UCI Engine)"}));
    controller.Send(""); // nothing to send, and the engine does not run yet
    controller.Send("isready");
    TickWhileStarting(controller);
    ASSERT_TRUE(controller.Runner().IsEngineRunning());
    EXPECT_EQ(view.itsEvents,
              (std::vector<std::string>{"poll 50", "loading /bin/cat (UCI Engine)", "poll 400", "loaded"}));
    EXPECT_EQ(view.itsContent.itsDisplay.itsConnected,
              "Connected (no answer to the UCI greeting within 2 s)");
    controller.Close();
    EXPECT_FALSE(controller.Runner().IsEngineRunning());
    EXPECT_EQ(view.itsContent.itsDisplay.itsConnected, "Disconnected");

    // Cancel during the start: the form goes, the timer slows, nobody is told.
    view.itsEvents.clear();
    ASSERT_TRUE(controller.Runner().BeginStart("/bin/cat"));
    controller.PollTick();
    controller.CancelStart();
    EXPECT_FALSE(controller.Runner().IsStarting());
    EXPECT_FALSE(controller.Runner().IsEngineRunning());
    EXPECT_EQ(view.itsEvents.back(), "loaded");
    EXPECT_TRUE(ui.itsShown.empty());
}

// Without a nickname of the user's own (the factory's is none), the engine is called by the name
// it gives, and that name is not kept; a nickname the user gave stays whatever the engine says.
TEST(EngineWindowControllerTest, TheEngineNamesItselfUnlessTheUserNamedIt) {
    TSettings settings = FactorySettings();
    TRecordingView view;
    {
        TEngineWindowController uci(settings, TEngineProtocol::kUci, view);
        uci.Session().HandleLine("id name Fish 16", 0);
        EXPECT_EQ(uci.Session().EngineNickname(), "Fish 16");
        uci.StoreNickname();
        EXPECT_EQ(settings.UciEngineName(), "Ruffian");
        TEngineWindowController winboard(settings, TEngineProtocol::kWinboard, view);
        winboard.Session().HandleLine("feature setboard=1 myname=\"Fairy-Max 5.0b\" done=1", 0);
        EXPECT_EQ(winboard.Session().EngineNickname(), "Fairy-Max 5.0b");
        EXPECT_EQ(winboard.Content().itsDisplay.itsProgramName, "Fairy-Max 5.0b");
    }
    settings.SetUciEngineName("My Fish");
    TEngineWindowController uci(settings, TEngineProtocol::kUci, view);
    uci.Session().HandleLine("id name Fish 16", 0);
    EXPECT_EQ(uci.Session().EngineNickname(), "My Fish");
    uci.SetNickname("Sharper");
    uci.StoreNickname();
    EXPECT_EQ(settings.UciEngineName(), "Sharper");
}

TEST(EngineWindowControllerTest, EachKindKeepsItsOwnPlace) {
    TSettings settings = FactorySettings();
    TRecordingView view;
    TEngineWindowController uci(settings, TEngineProtocol::kUci, view);
    TEngineWindowController winboard(settings, TEngineProtocol::kWinboard, view);
    EXPECT_EQ(winboard.Content().itsTitle, "Winboard Engine");
    uci.StoreBounds({10, 20, 300, 200});
    winboard.StoreBounds({30, 40, 500, 250});
    EXPECT_EQ(settings.UciWindowLeft(), 10);
    EXPECT_EQ(settings.UciWindowHeight(), 200);
    EXPECT_EQ(settings.WinboardWindowTop(), 40);
    EXPECT_EQ(settings.WinboardWindowWidth(), 500);
    const TEngineWindowBounds bounds = uci.StoredBounds();
    EXPECT_EQ(bounds.itsLeft, 10);
    EXPECT_EQ(bounds.itsTop, 20);
    EXPECT_EQ(bounds.itsWidth, 300);
}

} // namespace
} // namespace marvek
