// TEngineButton: what the main window's engine button does with the engine of the chosen kind.
#pragma once

#include <string>

#include "src/engines/EngineRunner.h"

namespace marvek {

// What the button needs of the main window and the engine windows.
class TEngineButtonHost {
public:
    virtual ~TEngineButtonHost() = default;
    // The engine kind setting: Winboard or UCI.
    virtual TEngineProtocol ChosenProtocol() = 0;
    virtual std::string EngineCommand(TEngineProtocol protocol) = 0;
    virtual std::string TablebaseFolder() = 0;
    virtual bool IsEngineWindowVisible(TEngineProtocol protocol) = 0;
    virtual void ShowEngineWindow(TEngineProtocol protocol, bool visible) = 0;
    virtual void ShowPlayButtons(bool visible) = 0;
    // Tells the active book window that analysis started (it sends its position).
    virtual void AnalysisStarted() = 0;
    virtual void ShowMessage(const std::string& text) = 0;
    // The engine settings dialog, answered before it returns.
    virtual void RunEngineSettingsDialog() = 0;
};

class TEngineButton {
public:
    // Takes the runners' start observers: a start ends in StartEnded.
    TEngineButton(TEngineButtonHost& host, TEngineRunner& uci, TEngineRunner& winboard);
    ~TEngineButton();
    TEngineButton(const TEngineButton&) = delete;
    TEngineButton& operator=(const TEngineButton&) = delete;

    // Left click: start the engine, or show its window, or stop it when its window shows. A start
    // returns at once; the window and the play buttons show when the engine has answered. While
    // an engine starts, a click does nothing (its loading form has Cancel).
    void LeftClick();
    // Any other button: the settings dialog, then every running engine stopped and a left click.
    void OtherClick();
    // An engine window was closed and its engine stopped: the play buttons stay while another runs.
    void EngineWindowClosed();

private:
    void StartEnded(TEngineProtocol protocol, bool running);
    TEngineRunner& Runner(TEngineProtocol protocol) {
        return protocol == TEngineProtocol::kUci ? itsUci : itsWinboard;
    }

    TEngineButtonHost& itsHost;
    TEngineRunner& itsUci;
    TEngineRunner& itsWinboard;
};

} // namespace marvek
