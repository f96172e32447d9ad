// TEngineRunner: one engine session on a live child process — start, poll, send, stop, reset.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "src/engines/EngineProcess.h"
#include "src/engines/EngineSession.h"

namespace marvek {

enum class TEngineProtocol { kUci, kWinboard };

// The glue between a protocol session and its process. The window's 400 ms timer calls Poll.
//
// A start is two steps so that no window waits for an engine: BeginStart spawns the program and
// sends the greeting, then each Poll reads the answers and advances the session's start-up
// exchange until it is over (the engine runs) or the program has gone or kStartDeadline has passed
// (it is stopped). CancelStart gives up at any moment. StartEngine does both steps in one call,
// for the command line. Failures are told through the installed TUserInterface.
class TEngineRunner {
public:
    // Each poll reads what the engine has written since the last, in pieces of kReadPiece bytes,
    // up to kMostBytesPerPoll or kMostMillisecondsPerPoll, so that an engine flooding its pipe
    // cannot hold the window up.
    static constexpr int kReadPiece = 65536;
    static constexpr std::size_t kMostBytesPerPoll = 1u << 20;
    static constexpr int64_t kMostMillisecondsPerPoll = 100;
    // An engine that has not finished its start-up exchange by then is given up.
    static constexpr int64_t kStartDeadline = 15000;

    TEngineRunner(TEngineSession& session, TEngineProtocol protocol);
    ~TEngineRunner();
    TEngineRunner(const TEngineRunner&) = delete;
    TEngineRunner& operator=(const TEngineRunner&) = delete;

    // arguments: each one reaches the engine whole. Waits for the start-up exchange; true when
    // the engine runs.
    bool StartEngine(const std::string& path, const std::vector<std::string>& arguments = {});
    // Spawns the engine and greets it; false (told) when it could not be started. Poll goes on.
    bool BeginStart(const std::string& path, const std::vector<std::string>& arguments = {});
    // The user stopped waiting for a start: the engine is stopped and nothing is told.
    void CancelStart();
    void StopEngine(bool withoutQuit = false);
    bool IsEngineRunning() const { return itsState == TState::kRunning; }
    bool IsStarting() const { return itsState == TState::kStarting; }
    void SendLine(const std::string& text);
    // One tick of the poll timer: reads what is waiting without blocking.
    void Poll();
    void SetEnginePosition(const std::string& fen, int plyCount, bool onlyIfChanged = false);
    // Stops and starts the engine again; the last position is sent again once it runs.
    void ResetEngine();

    // Told before a start (true) and after it, whatever happened (false): the loading form.
    void SetLoadingObserver(std::function<void(bool loading)> observer) {
        itsLoadingObserver = std::move(observer);
    }
    // Told when a start ends: true when the engine runs, false when it failed or was cancelled.
    void SetStartObserver(std::function<void(bool running)> observer) {
        itsStartObserver = std::move(observer);
    }
    TEngineProtocol Protocol() const { return itsProtocol; }
    const std::string& Path() const { return itsPath; }

    TEngineSession& Session() { return itsSession; }
    pid_t Pid() const { return itsProcess.Pid(); }
    const std::string& PartialLine() const { return itsSplitter.Partial(); }
    // Why the engine ended by itself ("The engine stopped (exit status 3) after: ..."); empty
    // while it runs or when it was stopped by us.
    const std::string& EndText() const { return itsEndText; }

private:
    enum class TState { kStopped, kStarting, kRunning };

    void ReadWaiting();
    void HandleLine(const std::string& line, int64_t now);
    // The engine ended by itself: stopped, and the user told why.
    void EngineEnded();
    void AdvanceStart();
    void FinishStart(bool running, bool tell);
    void Tell(const std::string& text);

    TEngineSession& itsSession;
    TEngineProtocol itsProtocol;
    TEngineProcess itsProcess;
    TLineSplitter itsSplitter;
    std::string itsPath;
    // The engine's last lines, for saying what it said before it went.
    static constexpr std::size_t kLastLines = 3;
    std::vector<std::string> itsLastLines;
    std::string itsEndText;
    std::vector<std::string> itsArguments;
    std::function<void(bool)> itsLoadingObserver;
    std::function<void(bool)> itsStartObserver;
    TState itsState = TState::kStopped;
    int64_t itsStartedAt = 0;
    // The position a reset sends again once the engine runs.
    std::string itsPendingFEN;
    int itsPendingPly = 0;
    bool itsBusy = false;
    bool itsPeekFailureShown = false;
    bool itsReadFailureShown = false;
    bool itsWriteFailureShown = false;
};

// "%s" and "%d" of a message filled in: the folder, and what the system says the error code means.
std::string FillMessage(std::string text, const std::string& folder, int code);

} // namespace marvek
