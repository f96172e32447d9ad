// Starting, polling and stopping an engine session's process, and telling the user what failed.
#include "src/engines/EngineRunner.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include "src/platform/Clock.h"
#include "src/platform/Errors.h"
#include "src/services/MessageNumbers.h"
#include "src/services/StringTable.h"
#include "src/services/UserInterface.h"

namespace marvek {

namespace {

// Returns the path up to and including its last '/', so "/opt/engines/stockfish" gives
// "/opt/engines/"; a path with no slash gives an empty folder.
std::string FolderOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

} // namespace

// Only the first "%s" and the first "%d" are filled, in that order: "%s" takes the folder and "%d"
// takes the system's text for the error code.
std::string FillMessage(std::string text, const std::string& folder, int code) {
    if (auto at = text.find("%s"); at != std::string::npos) text.replace(at, 2, folder);
    if (auto at = text.find("%d"); at != std::string::npos) text.replace(at, 2, std::strerror(code));
    return text;
}

// Every command the session sends goes through SendLine to the engine's pipe, so the session
// writes nothing by itself.
TEngineRunner::TEngineRunner(TEngineSession& session, TEngineProtocol protocol)
    : itsSession(session), itsProtocol(protocol) {
    itsSession.SetSink([this](const std::string& line) { SendLine(line); });
}

// The observers are dropped first so that a start ended here by StopEngine does not call back into
// a window being torn down.
TEngineRunner::~TEngineRunner() {
    itsStartObserver = nullptr;
    itsLoadingObserver = nullptr;
    StopEngine();
    // The sink is left as a no-op so that a session outliving the runner never calls SendLine on a
    // destroyed object.
    itsSession.SetSink([](const std::string&) {});
}

void TEngineRunner::Tell(const std::string& text) {
    UserInterface().ShowInformationBox(LoadMessage(kMsgAnalystEngine), text, 0);
}

// Blocks the caller: kStartDeadline bounds the loop, because AdvanceStart stops an engine that is
// still starting after 15000 ms.
bool TEngineRunner::StartEngine(const std::string& path, const std::vector<std::string>& arguments) {
    if (!BeginStart(path, arguments)) return false;
    // The start-up exchange waits here, looking at the pipe every 100 ms.
    while (IsStarting()) {
        Wait(100);
        AdvanceStart();
    }
    return IsEngineRunning();
}

bool TEngineRunner::BeginStart(const std::string& path, const std::vector<std::string>& arguments) {
    MARVEK_ASSERT(itsState == TState::kStopped);
    itsSession.Clear();
    itsSplitter.Clear();
    itsPath = path;
    itsArguments = arguments;
    // Each failure kind is told at most once per start; clearing the flags lets a new start report
    // again.
    itsPeekFailureShown = itsReadFailureShown = itsWriteFailureShown = false;
    itsLastLines.clear();
    itsEndText.clear();
    if (itsLoadingObserver) itsLoadingObserver(true);

    // The child is started in the engine's own folder only for UCI engines.
    const TSpawnResult spawned = itsProcess.Start(path, arguments, itsProtocol == TEngineProtocol::kUci);
    if (!spawned.itsStarted) {
        // Message choice: a step that failed before the spawn brings its own text; otherwise
        // ENOENT names the folder, ENOMEM has its own message, and any other error names the
        // folder and the system's text.
        if (!spawned.itsFailedStep.empty())
            Tell(FillMessage(spawned.itsFailedStep, {}, spawned.itsError));
        else if (spawned.itsError == ENOENT)
            Tell(FillMessage(LoadMessage(kMsgCouldNotFindEngine), FolderOf(path), spawned.itsError));
        else if (spawned.itsError == ENOMEM)
            Tell(LoadMessage(kMsgNotEnoughMemoryForEngine));
        else
            Tell(FillMessage(LoadMessage(kMsgCouldNotRunEngine), FolderOf(path), spawned.itsError));
        // Also hides the loading form, tells the connection failure and reports false to the start
        // observer.
        FinishStart(false, true);
        return false;
    }
    itsState = TState::kStarting;
    // The start time is what AdvanceStart measures kStartDeadline from, and the session gets it
    // with its greeting.
    itsStartedAt = TickCount();
    itsSession.Started(itsStartedAt);
    return true;
}

void TEngineRunner::AdvanceStart() {
    // The read comes first so the handshake sees the newest lines. EngineEnded may stop the engine
    // or start it again, which also restarts the deadline.
    ReadWaiting();
    if (!IsStarting()) return; // the engine went away while we read
    const int64_t now = TickCount();
    if (itsSession.HandshakeStep(now)) {
        FinishStart(true, false);
    } else if (now - itsStartedAt > kStartDeadline) {
        Tell(LoadMessage(kMsgCouldNotConnectWithEngine) +
             " It did not finish the protocol's greeting within " + std::to_string(kStartDeadline / 1000) +
             " s.");
        // StopEngine(false) sends "quit" and ends the start without a second message, since this
        // one was already told.
        StopEngine(false);
    }
}

// Running or not, the loading form closes and the start observer learns the outcome last, after
// state, connection text and any pending position are set.
void TEngineRunner::FinishStart(bool running, bool tell) {
    itsState = running ? TState::kRunning : TState::kStopped;
    itsSession.Display().itsConnected = LoadMessage(running ? kMsgConnected : kMsgDisconnected);
    if (running && !itsSession.StartNote().empty())
        itsSession.Display().itsConnected += " (" + itsSession.StartNote() + ")";
    if (itsLoadingObserver) itsLoadingObserver(false);
    if (!running && tell)
        Tell(LoadMessage(kMsgCouldNotConnectWithEngine) + (itsEndText.empty() ? "" : " " + itsEndText));
    // The state is already kRunning here, so SetEnginePosition passes the position stashed during
    // the start straight to the session.
    if (running && !itsPendingFEN.empty()) SetEnginePosition(itsPendingFEN, itsPendingPly, false);
    // Cleared on failure too, so a stale position cannot reach the next start.
    itsPendingFEN.clear();
    if (itsStartObserver) itsStartObserver(running);
}

void TEngineRunner::CancelStart() {
    if (IsStarting()) StopEngine(false);
}

void TEngineRunner::StopEngine(bool withoutQuit) {
    // A second stop does nothing.
    if (itsState == TState::kStopped) return;
    const bool wasStarting = IsStarting();
    // "quit" goes out before the pipes close so the engine can exit by itself within Close's grace
    // period.
    if (!withoutQuit) SendLine("quit");
    // While itsBusy is set, Poll beeps and returns instead of reading.
    itsBusy = true;
    const int closeError = itsProcess.Close();
    itsState = TState::kStopped;
    itsBusy = false;
    if (closeError != 0)
        Tell("Could not close the pipe to the engine: " + std::string(std::strerror(closeError)));
    itsSession.Display().itsConnected = LoadMessage(kMsgDisconnected);
    // A stop ends a start in progress; an engine that died during it is worth telling.
    if (wasStarting) FinishStart(false, withoutQuit);
}

void TEngineRunner::SendLine(const std::string& text) {
    if (text.empty() || !itsProcess.IsOpen()) return;
    int wanted = 0;
    const int written = itsProcess.WriteLine(text, wanted);
    // EPIPE means the engine has gone and is never told. Other errors are told once, and the flag
    // is set for either so later failures stay quiet.
    if (written < 0) {
        // An engine that has ended cannot be written to; the next poll tells how it ended.
        if (errno != EPIPE && !itsWriteFailureShown)
            Tell("Could not write to the engine: " + std::string(std::strerror(errno)));
        itsWriteFailureShown = true;
        return;
    }
    // One write per line: a short write would leave the engine half a command.
    MARVEK_ASSERT(written == wanted);
}

// Keeps the last kLastLines non-empty lines, each cut to 200 characters, dropping the oldest, for
// the text shown when the engine ends.
void TEngineRunner::HandleLine(const std::string& line, int64_t now) {
    if (!line.empty()) {
        if (itsLastLines.size() == kLastLines) itsLastLines.erase(itsLastLines.begin());
        itsLastLines.push_back(line.substr(0, 200));
    }
    itsSession.HandleLine(line, now);
}

void TEngineRunner::ReadWaiting() {
    std::vector<char> buffer;
    const int64_t started = TickCount();
    // A poll stops after kMostBytesPerPoll bytes, after kMostMillisecondsPerPoll once something
    // was read, or when a handled line leaves the engine neither running nor starting.
    for (std::size_t total = 0; total < kMostBytesPerPoll && (IsEngineRunning() || IsStarting());) {
        // The time check waits until something has been read, so each poll reads at least one
        // piece.
        if (total > 0 && TickCount() - started > kMostMillisecondsPerPoll) return;
        const int waiting = itsProcess.BytesWaiting();
        if (waiting < 0) {
            if (!itsPeekFailureShown)
                Tell("Could not look at the engine's output: " + std::string(std::strerror(errno)));
            itsPeekFailureShown = true;
            return;
        }
        if (waiting == 0) {
            // An engine that has gone away leaves nothing to read and will never answer again.
            if (total == 0 && itsProcess.HasEnded()) {
                EngineEnded();
                return;
            }
            const int64_t now = TickCount();
            // With nothing more waiting, a partial line that has waited kLateLineMs is handed over
            // as whole.
            itsSplitter.FlushLate(now, [&](const std::string& line) { HandleLine(line, now); });
            return;
        }
        // A piece is the smaller of what is waiting and kReadPiece, for example 70000 waiting
        // gives 65536 now and the rest on the next turn.
        buffer.resize(std::size_t(std::min(waiting, kReadPiece)));
        const int got = itsProcess.Read(buffer.data(), int(buffer.size()));
        // A read of 0 also ends the poll, and it sets the flag just as a failure does.
        if (got <= 0) {
            if (got < 0 && !itsReadFailureShown)
                Tell("Could not read from the engine: " + std::string(std::strerror(errno)));
            itsReadFailureShown = true;
            return;
        }
        const int64_t now = TickCount();
        // The bytes carry their read time so FlushLate can later judge how long a trailing partial
        // line has waited.
        itsSplitter.Feed(
            std::string_view(buffer.data(), std::size_t(got)),
            [&](const std::string& line) { HandleLine(line, now); }, now);
        total += std::size_t(got);
    }
}

void TEngineRunner::EngineEnded() {
    // An engine that ended at a start-up command it refused is started again without it; the
    // position it was given goes to it again.
    if (itsSession.TakeRestartWithoutRefused()) {
        // Only a running engine's position is kept, and only when none is pending; Clear below
        // empties LastFEN, so it must be taken first.
        if (IsEngineRunning() && itsPendingFEN.empty()) {
            itsPendingFEN = itsSession.LastFEN();
            itsPendingPly = itsSession.PlyCount();
        }
        // The ended child is reaped and the old output forgotten before the same program is
        // spawned again.
        itsProcess.Close();
        itsSplitter.Clear();
        itsLastLines.clear();
        if (itsProcess.Start(itsPath, itsArguments, itsProtocol == TEngineProtocol::kUci).itsStarted) {
            itsSession.Clear();
            itsState = TState::kStarting;
            itsStartedAt = TickCount();
            itsSession.Started(itsStartedAt);
            return;
        }
        // Marking the state as starting makes StopEngine below report it through FinishStart as a
        // failed start, with itsEndText as the reason.
        itsState = TState::kStarting; // told below as a start that failed
    }
    // For example, exit status 3 with last lines "a" and "b" gives "The engine stopped (exit
    // status 3) after: a / b".
    std::string text = "The engine stopped";
    if (itsProcess.ExitStatus() >= 0)
        text += " (exit status " + std::to_string(itsProcess.ExitStatus()) + ")";
    if (itsLastLines.empty()) {
        text += " without a word.";
    } else {
        text += " after: ";
        for (std::size_t i = 0; i < itsLastLines.size(); ++i) text += (i > 0 ? " / " : "") + itsLastLines[i];
    }
    itsEndText = text;
    // Read before StopEngine changes the state: a running engine is told here, while a starting
    // one is told by FinishStart.
    const bool wasRunning = IsEngineRunning();
    // No "quit" is sent, since the process has already ended.
    StopEngine(true);
    // A start that ends so is told as a failed start, with this as its reason.
    if (wasRunning) Tell(itsEndText);
}

void TEngineRunner::Poll() {
    // During a start a poll only advances the start-up exchange.
    if (IsStarting()) {
        AdvanceStart();
        return;
    }
    if (!IsEngineRunning()) return;
    if (itsBusy) {
        UserInterface().Beep();
        return;
    }
    itsBusy = true;
    ReadWaiting();
    // Ticks only if the read did not end the engine.
    if (IsEngineRunning()) itsSession.Tick(TickCount());
    itsBusy = false;
    // The reset happens after itsBusy is cleared, since it stops and starts the engine again.
    if (IsEngineRunning() && itsSession.TakeResetRequest()) ResetEngine();
}

void TEngineRunner::SetEnginePosition(const std::string& fen, int plyCount, bool onlyIfChanged) {
    // During a start only the latest position is kept; a stopped engine drops the position.
    if (IsStarting()) {
        // Sent once the start-up exchange is over.
        itsPendingFEN = fen;
        itsPendingPly = plyCount;
        return;
    }
    if (!IsEngineRunning()) return;
    itsBusy = true;
    itsSession.SetEnginePosition(fen, plyCount, onlyIfChanged, TickCount());
    itsBusy = false;
}

void TEngineRunner::ResetEngine() {
    if (!IsEngineRunning()) return;
    // Taken before stopping because BeginStart clears the session, which empties LastFEN.
    const std::string fen = itsSession.LastFEN();
    const int ply = itsSession.PlyCount();
    StopEngine(false);
    // FinishStart sends the pending position once the new start reaches running; with an empty FEN
    // nothing is kept.
    if (BeginStart(itsPath, itsArguments) && !fen.empty()) {
        itsPendingFEN = fen;
        itsPendingPly = ply;
    }
}

} // namespace marvek
