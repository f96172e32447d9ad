// TEngineWindowController: the behaviour of one engine window — its session and runner, the poll,
// the loading form, Reset, Send, the node-count box and the window's stored place — drawn by a view.
#pragma once

#include <memory>
#include <string>

#include "src/engines/EngineRunner.h"

namespace marvek {

class TSettings;

// What an engine window shows: its title, the rate sign and the session's texts.
struct TEngineWindowContent {
    std::string itsTitle;
    std::string itsRateSign;
    TEngineDisplay itsDisplay;
};

// Where an engine window sits: left and top of its frame, width and height of the window.
struct TEngineWindowBounds {
    int itsLeft = 0;
    int itsTop = 0;
    int itsWidth = 0;
    int itsHeight = 0;
};

// What the controller asks of its window. Every call has a default, so a test view overrides what
// it watches.
class TEngineWindowView {
public:
    virtual ~TEngineWindowView() = default;
    virtual void ShowContent(const TEngineWindowContent&) {}
    // The small form shown while an engine starts: its file and kind; Cancel calls CancelStart.
    virtual void ShowLoading(const std::string& /*path*/, const std::string& /*engineKind*/) {}
    virtual void HideLoading() {}
    // How often PollTick is wanted, in milliseconds.
    virtual void SetPollInterval(int) {}
    virtual void ShowAppendNodeCount(bool) {}
    // The user or the settings changed whether the engine's node count goes with its moves.
    virtual void AppendNodeCountChanged(bool) {}
};

class TEngineWindowController {
public:
    // The pipe is looked at this often; more often while an engine starts, so it answers at once.
    static constexpr int kPollInterval = 400;
    static constexpr int kStartPollInterval = 50;

    TEngineWindowController(TSettings& settings, TEngineProtocol protocol, TEngineWindowView& view);
    // The engine goes with its window: "quit", and it is ended if it does not listen.
    ~TEngineWindowController();
    TEngineWindowController(const TEngineWindowController&) = delete;
    TEngineWindowController& operator=(const TEngineWindowController&) = delete;

    TEngineRunner& Runner() { return *itsRunner; }
    TEngineSession& Session() { return *itsSession; }
    TEngineProtocol Protocol() const { return itsProtocol; }
    bool IsUci() const { return itsProtocol == TEngineProtocol::kUci; }

    // The preferences again: startup commands, thresholds, piece letters and the node-count box.
    void ApplySettings();
    // The nickname of the settings dialog: shown at once.
    void SetNickname(const std::string& nickname);
    // The nickname as the user types it in the window.
    void NicknameEdited(const std::string& nickname);
    // Keeps the user's nickname in the settings; the engine's own name is not kept.
    void StoreNickname();
    void SetAppendNodeCount(bool append);
    bool AppendNodeCount() const;

    // One tick of the poll timer: the pipe read (while the engine runs or starts), then a redraw.
    void PollTick();
    void CancelStart();
    // The Reset button (UCI): the engine stopped and started again on the same position.
    void Reset();
    // A line typed to the engine; nothing when it is empty or no engine runs.
    void Send(const std::string& text);
    // The window was closed: its engine ends (Hide Window keeps it running unseen).
    void Close();

    TEngineWindowContent Content() const;
    void Redraw();

    TEngineWindowBounds StoredBounds() const;
    void StoreBounds(const TEngineWindowBounds& bounds);

private:
    void LoadingChanged(bool loading);

    TSettings& itsSettings;
    TEngineProtocol itsProtocol;
    TEngineWindowView& itsView;
    std::unique_ptr<TEngineSession> itsSession;
    std::unique_ptr<TEngineRunner> itsRunner;
};

} // namespace marvek
