// TEngineButton: start, show or stop the chosen engine; other buttons change its settings first.
#include "src/engines/EngineButton.h"

#include "src/engines/WinboardSession.h"
#include "src/platform/File.h"

namespace marvek {

TEngineButton::TEngineButton(TEngineButtonHost& host, TEngineRunner& uci, TEngineRunner& winboard)
    : itsHost(host), itsUci(uci), itsWinboard(winboard) {
    // The observers capture this; the destructor clears them, so a runner never calls back into a
    // destroyed button.
    itsUci.SetStartObserver([this](bool running) { StartEnded(TEngineProtocol::kUci, running); });
    itsWinboard.SetStartObserver([this](bool running) { StartEnded(TEngineProtocol::kWinboard, running); });
}

TEngineButton::~TEngineButton() {
    itsUci.SetStartObserver(nullptr);
    itsWinboard.SetStartObserver(nullptr);
}

void TEngineButton::LeftClick() {
    const TEngineProtocol protocol = itsHost.ChosenProtocol();
    TEngineRunner& runner = Runner(protocol);
    if (runner.IsStarting()) return;
    if (runner.IsEngineRunning()) {
        // A visible window makes the click a stop; a hidden one is shown again with the play
        // buttons.
        if (itsHost.IsEngineWindowVisible(protocol)) {
            runner.StopEngine();
            itsHost.ShowEngineWindow(protocol, false);
            itsHost.ShowPlayButtons(false);
        } else {
            itsHost.ShowEngineWindow(protocol, true);
            itsHost.ShowPlayButtons(true);
        }
        return;
    }
    if (protocol == TEngineProtocol::kWinboard) {
        const std::string folder = itsHost.TablebaseFolder();
        if (!folder.empty()) {
            // The slash is added only for the probe path; the start arguments get the folder as
            // the setting holds it.
            std::string withSlash = folder.back() == '/' ? folder : folder + "/";
            // A missing probe file only shows a message; the engine is started all the same.
            if (!FileExists(withSlash + "kbk.nbb.emd"))
                itsHost.ShowMessage("The Nalimov tablebase files were not found in \"" + folder + "\"");
        }
        // BeginStart returns before the engine has answered; showing the window is left to
        // StartEnded through the start observer.
        runner.BeginStart(itsHost.EngineCommand(protocol), TWinboardSession::StartArguments(folder));
    } else {
        runner.BeginStart(itsHost.EngineCommand(protocol));
    }
}

void TEngineButton::StartEnded(TEngineProtocol protocol, bool running) {
    if (!running) {
        // A failed restart (Reset) leaves the play buttons to the engine that still runs.
        EngineWindowClosed();
        return;
    }
    // Window and buttons are shown before AnalysisStarted, so the book window sends its position
    // to an engine that is visible.
    itsHost.ShowEngineWindow(protocol, true);
    itsHost.ShowPlayButtons(true);
    itsHost.AnalysisStarted();
}

void TEngineButton::EngineWindowClosed() {
    // The buttons stay while either runner still reports a running engine.
    itsHost.ShowPlayButtons(itsUci.IsEngineRunning() || itsWinboard.IsEngineRunning());
}

void TEngineButton::OtherClick() {
    itsHost.RunEngineSettingsDialog();
    // Every running engine is stopped between the dialog and the click, whichever kind the dialog
    // left chosen.
    if (itsUci.IsEngineRunning()) itsUci.StopEngine();
    if (itsWinboard.IsEngineRunning()) itsWinboard.StopEngine();
    LeftClick();
}

} // namespace marvek
