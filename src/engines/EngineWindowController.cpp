// The engine window's behaviour: session and runner of one protocol, polled by the window's timer.
#include "src/engines/EngineWindowController.h"

#include "src/engines/EngineSettings.h"
#include "src/engines/UciSession.h"
#include "src/engines/WinboardSession.h"
#include "src/services/MessageNumbers.h"
#include "src/services/Settings.h"
#include "src/services/StringTable.h"

namespace marvek {

TEngineWindowController::TEngineWindowController(TSettings& settings, TEngineProtocol protocol,
                                                 TEngineWindowView& view)
    : itsSettings(settings), itsProtocol(protocol), itsView(view) {
    const TEngineOptions options = EngineOptionsFromSettings(settings, IsUci());
    if (IsUci())
        itsSession = std::make_unique<TUciSession>(options, nullptr);
    else
        itsSession = std::make_unique<TWinboardSession>(options, nullptr);
    // The runner holds a reference to the session. itsSession is declared before itsRunner, so the
    // runner is destroyed first.
    itsRunner = std::make_unique<TEngineRunner>(*itsSession, protocol);
    // The observer captures this. The destructor clears it before StopEngine, so LoadingChanged is
    // not reached during destruction.
    itsRunner->SetLoadingObserver([this](bool loading) { LoadingChanged(loading); });
    // Besides passing the options again, this sets the piece letters and tells the view about the
    // node-count box.
    ApplySettings();
}

TEngineWindowController::~TEngineWindowController() {
    itsRunner->SetLoadingObserver(nullptr);
    itsRunner->StopEngine();
}

void TEngineWindowController::ApplySettings() {
    itsSession->SetOptions(EngineOptionsFromSettings(itsSettings, IsUci()));
    // The best line is written with the user's piece letters, as typed moves are read.
    itsSession->SetEnginePieceLetters(itsSettings.KingLetter(), itsSettings.QueenLetter(),
                                      itsSettings.RookLetter(), itsSettings.BishopLetter(),
                                      itsSettings.KnightLetter());
    const bool append = AppendNodeCount();
    // Both the box and the listener are told, since here the settings, not the user, set the
    // value.
    itsView.ShowAppendNodeCount(append);
    itsView.AppendNodeCountChanged(append);
    Redraw();
}

void TEngineWindowController::SetNickname(const std::string& nickname) {
    itsSession->SetEngineNickname(nickname);
    Redraw();
}

void TEngineWindowController::NicknameEdited(const std::string& nickname) {
    itsSession->SetEngineNickname(nickname);
}

void TEngineWindowController::StoreNickname() {
    // When the session reports the nickname as the engine's own, nothing is written, and the
    // stored setting keeps its earlier value.
    if (itsSession->NicknameIsEngines()) return;
    if (IsUci())
        itsSettings.SetUciEngineName(itsSession->EngineNickname());
    else
        itsSettings.SetWinboardEngineName(itsSession->EngineNickname());
}

bool TEngineWindowController::AppendNodeCount() const {
    return IsUci() ? itsSettings.UciAppendNodeCount() : itsSettings.WinboardAppendNodeCount();
}

void TEngineWindowController::SetAppendNodeCount(bool append) {
    if (IsUci())
        itsSettings.SetUciAppendNodeCount(append);
    else
        itsSettings.SetWinboardAppendNodeCount(append);
    itsView.AppendNodeCountChanged(append);
}

void TEngineWindowController::PollTick() {
    // With no engine running or starting, a tick does nothing, not even a redraw.
    if (!itsRunner->IsEngineRunning() && !itsRunner->IsStarting()) return;
    itsRunner->Poll();
    Redraw();
}

void TEngineWindowController::CancelStart() {
    itsRunner->CancelStart();
    Redraw();
}

void TEngineWindowController::Reset() {
    itsRunner->ResetEngine();
    Redraw();
}

void TEngineWindowController::Send(const std::string& text) {
    if (!text.empty() && itsRunner->IsEngineRunning()) itsRunner->SendLine(text);
}

void TEngineWindowController::Close() {
    itsRunner->StopEngine();
    Redraw();
}

TEngineWindowContent TEngineWindowController::Content() const {
    TEngineWindowContent content;
    content.itsDisplay = itsSession->Display();
    // An empty caption falls back to the protocol's name from the string table.
    content.itsTitle = content.itsDisplay.itsCaption.empty()
                           ? LoadMessage(IsUci() ? kMsgUciEngine : kMsgWinboardEngine)
                           : content.itsDisplay.itsCaption;
    content.itsRateSign = RateSign(content.itsDisplay.itsRateGlyph);
    return content;
}

void TEngineWindowController::Redraw() {
    itsView.ShowContent(Content());
}

void TEngineWindowController::LoadingChanged(bool loading) {
    // PollTick is wanted every kStartPollInterval (50 ms) while an engine loads, and every
    // kPollInterval (400 ms) otherwise.
    itsView.SetPollInterval(loading ? kStartPollInterval : kPollInterval);
    Redraw();
    if (loading)
        itsView.ShowLoading(itsRunner->Path(), LoadMessage(IsUci() ? kMsgUciEngine : kMsgWinboardEngine));
    else
        itsView.HideLoading();
}

// Each protocol keeps its own window place in the settings. The values are returned as stored,
// with no check or clamp.
TEngineWindowBounds TEngineWindowController::StoredBounds() const {
    if (IsUci())
        return {itsSettings.UciWindowLeft(), itsSettings.UciWindowTop(), itsSettings.UciWindowWidth(),
                itsSettings.UciWindowHeight()};
    return {itsSettings.WinboardWindowLeft(), itsSettings.WinboardWindowTop(),
            itsSettings.WinboardWindowWidth(), itsSettings.WinboardWindowHeight()};
}

void TEngineWindowController::StoreBounds(const TEngineWindowBounds& bounds) {
    if (IsUci()) {
        itsSettings.SetUciWindowLeft(bounds.itsLeft);
        itsSettings.SetUciWindowTop(bounds.itsTop);
        itsSettings.SetUciWindowWidth(bounds.itsWidth);
        itsSettings.SetUciWindowHeight(bounds.itsHeight);
    } else {
        itsSettings.SetWinboardWindowLeft(bounds.itsLeft);
        itsSettings.SetWinboardWindowTop(bounds.itsTop);
        itsSettings.SetWinboardWindowWidth(bounds.itsWidth);
        itsSettings.SetWinboardWindowHeight(bounds.itsHeight);
    }
}

} // namespace marvek
