// The UCI exchange: handshake, info lines, the deferred position and the waiting watchdog.
#include "src/engines/UciSession.h"

#include <sstream>

#include "src/services/StringTable.h"

namespace marvek {

TUciSession::TUciSession(TEngineOptions options, TSink sink)
    : TEngineSession(std::move(options), std::move(sink)) {}

// A restarted engine begins again from kNotStarted, with no deferred position, pending stop
// answer, wait or reset request.
void TUciSession::Clear() {
    TEngineSession::Clear();
    itsHandshake = THandshake::kNotStarted;
    itsUciOk = itsReadyOk = false;
    itsAnalysing = false;
    itsDeferredFEN.clear();
    itsIdleBestMove.clear();
    itsStopAnswerDue = false;
    itsWaiting = false;
    itsResetWanted = false;
}

// Enabled startup commands go out before the handshake clock starts at now. HandshakeStep measures
// kHandshakeBudget from that time.
void TUciSession::Started(int64_t now) {
    if (itsOptions.itsSendStartupCommands)
        for (const std::string& command : itsOptions.itsStartupCommands)
            if (!command.empty()) Send(command);
    itsHandshake = THandshake::kWaitingForUciOk;
    itsHandshakeStart = now;
}

// Returns true once the handshake needs no more steps. Example: a start at 0 with no uciok by a
// step at 2001 sends isready and returns false. The next step only marks the pipe as looked at.
// The step after that finishes, since the time is still up.
bool TUciSession::HandshakeStep(int64_t now) {
    // Both waits share one budget from the handshake start, so a late uciok leaves less time for
    // readyok.
    const bool timeUp = now - itsHandshakeStart > kHandshakeBudget;
    switch (itsHandshake) {
    case THandshake::kNotStarted:
    case THandshake::kDone: return true;
    case THandshake::kWaitingForUciOk:
        if (itsUciOk || timeUp) {
            Send("isready");
            itsHandshake = THandshake::kWaitingForReadyOk;
            itsReadyPolled = false;
        }
        return false;
    case THandshake::kWaitingForReadyOk:
        // The engine gets at least one look at the pipe to answer, even when the time is up.
        if (itsReadyPolled && (itsReadyOk || timeUp)) itsHandshake = THandshake::kDone;
        itsReadyPolled = true;
        return itsHandshake == THandshake::kDone;
    }
    return true;
}

void TUciSession::HandleLine(const std::string& line, int64_t now) {
    // Prefixes match without regard to case. The offsets 8 and 10 skip "id name " and "id author "
    // with their trailing space.
    if (StartsWithNoCase(line, "ID NAME")) {
        TakeEngineName(line.size() > 8 ? line.substr(8) : std::string());
    } else if (StartsWithNoCase(line, "ID AUTHOR")) {
        itsDisplay.itsAuthor = line.size() > 10 ? line.substr(10) : std::string();
    } else if (StartsWithNoCase(line, "UCIOK")) {
        itsUciOk = true;
    } else if (StartsWithNoCase(line, "READYOK")) {
        itsReadyOk = true;
    } else {
        if (StartsWithNoCase(line, "BESTMOVE ")) HandleBestMove(line);
        // Until the stopped search has answered, its lines describe the old position.
        if (StartsWithNoCase(line, "INFO ") && itsAnalysing && itsDeferredFEN.empty()) HandleInfo(line, now);
    }
    // Every line, handled or not, also runs Tick. This is how the deferred position and the
    // waiting limit are checked as lines arrive.
    Tick(now);
}

void TUciSession::HandleBestMove(const std::string& line) {
    // The answer to our "stop" ends the old search (late, when the position went ahead without
    // it); a position waiting for it goes now.
    const bool answersStop = itsStopAnswerDue;
    itsStopAnswerDue = false;
    if (!itsDeferredFEN.empty()) {
        const std::string fen = itsDeferredFEN;
        // The deferred FEN is copied because AnalysePosition clears itsDeferredFEN. The search
        // start set by SetEnginePosition is kept.
        AnalysePosition(fen, itsSearchStart);
        return;
    }
    if (answersStop) return;
    // The offset 9 is the length of the matched "BESTMOVE " prefix. For example, "bestmove e2e4
    // ponder e7e5" keeps "e2e4" as itsIdleBestMove, which HandlePv puts before later pv lines.
    std::string_view move = std::string_view(line).substr(9);
    while (!move.empty() && move.front() == ' ') move.remove_prefix(1);
    itsIdleBestMove = std::string(move.substr(0, move.find(' ')));
}

void TUciSession::HandleInfo(const std::string& line, int64_t now) {
    const std::string_view text(line);
    // Each token is searched from the start of the whole line, and only its first occurrence is
    // used. rest runs to the end of the line.
    auto after = [&](std::string_view token, std::string_view& rest) {
        const auto at = text.find(token);
        if (at == std::string_view::npos) return false;
        rest = text.substr(at + token.size());
        return true;
    };
    std::string_view rest;
    int64_t value = 0;
    // The pv is handled before this line's nodes and score are read, so ShowBestLine gets the
    // values from earlier info lines.
    if (after(" pv ", rest)) HandlePv(rest, now);
    if (after(" nodes ", rest)) {
        if (ReadNumber(rest, value)) {
            itsNodeCount = value;
            itsDisplay.itsNodes = GroupDigits(value);
            itsDisplay.itsSeconds = std::to_string((now - itsSearchStart) / 1000);
        } else {
            itsNodeCount = 0;
        }
    }
    if (after(" depth ", rest)) {
        if (ReadNumber(rest, value)) {
            itsDepth = int(value);
            itsDisplay.itsDepth = GroupDigits(itsDepth);
        } else {
            itsDepth = 0;
        }
    }
    if (after(" mate ", rest)) {
        if (ReadNumber(rest, value)) {
            itsMateDistance = int(value);
            // The sign counts from the side to move. Mate 3 with Black to move means Black mates,
            // and mate -3 then means White mates. Mate 0 counts as the side not to move mating.
            const bool whiteMates = (value > 0 && itsWhiteToMove) || (value <= 0 && !itsWhiteToMove);
            itsScore = whiteMates ? kWhiteMates : kBlackMates;
            ShowMateCaption(int(value < 0 ? -value : value));
            itsDisplay.itsRateGlyph = whiteMates ? "i" : "q";
        } else {
            itsMateDistance = 9999;
            itsScore = kNoScoreYet;
            itsDisplay.itsRateGlyph.clear();
            itsDisplay.itsCaption = "???";
        }
    }
    if (after(" cp ", rest)) {
        if (ReadNumber(rest, value))
            ShowScore(ClampedScore(itsWhiteToMove ? value : -value));
        else
            ShowUnreadableScore();
    }
    if (after(" nps ", rest)) {
        itsNodesPerSecond = ReadNumber(rest, value) ? value : 0;
        itsDisplay.itsNodesPerSecond = GroupDigits(itsNodesPerSecond);
    }
}

void TUciSession::HandlePv(std::string_view text, int64_t now) {
    const int32_t keptScore = itsScore;
    const int64_t keptNodes = itsNodeCount;
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    std::string all(text);
    if (!itsIdleBestMove.empty()) all = itsIdleBestMove + " " + all;

    std::vector<std::string> tokens;
    std::istringstream words(all);
    for (std::string token; words >> token;) {
        // A token is kept when its first character is a piece letter or file and its second a rank
        // or file. For example, "e2e4" and "Nf3" pass, while "0-0" and "1." are dropped.
        const char first = token[0];
        const char second = token.size() >= 2 ? token[1] : '\0';
        const bool firstOk =
            std::string_view("BKNQR").find(first) != std::string_view::npos || (first >= 'a' && first <= 'h');
        const bool secondOk = (second >= '1' && second <= '8') || (second >= 'a' && second <= 'h');
        if (token.size() >= 2 && firstOk && secondOk) tokens.push_back(token);
    }

    // The stored position is loaded again so the parser checks the line from it, not from where an
    // earlier line left it.
    LoadFEN(itsFEN);
    std::vector<std::string> san;
    // Every move is checked on the position the ones before it lead to; the line ends at the first
    // move that does not fit, and a first move that does not fit belongs to another position.
    for (const std::string& token : tokens) {
        if (token.find('.') != std::string::npos || (token[0] >= '0' && token[0] <= '9')) continue;
        const std::string move = itsParser.CoordinateToNotation(token);
        if (move.empty()) break;
        itsParser.SetMoveText(move);
        if (!itsParser.ParseMove()) break;
        itsParser.ApplyMove();
        san.push_back(move);
    }
    // The wait clock starts at the first line with no fitting move only, so later such lines do
    // not push it back.
    if (san.empty()) {
        ShowWaiting();
        if (!itsWaiting) {
            itsWaiting = true;
            itsWaitingSince = now;
        }
        return;
    }
    itsWaiting = false;
    ShowBestLine(san, keptScore, keptNodes);
}

void TUciSession::Tick(int64_t now) {
    // Without the stop's bestmove, a deferred position goes out anyway once more than
    // kDeferredPositionDelay has passed. For example, a position deferred at 1000 is sent by a
    // Tick at 3001.
    if (!itsDeferredFEN.empty() && now - itsDeferredSince > kDeferredPositionDelay) {
        const std::string fen = itsDeferredFEN;
        AnalysePosition(fen, itsSearchStart);
    }
    // After more than kWaitingLimit with no fitting move, a reset is asked for once.
    // TakeResetRequest hands it out and clears it.
    if (itsWaiting && now - itsWaitingSince > kWaitingLimit) {
        itsWaiting = false;
        itsResetWanted = true;
    }
}

bool TUciSession::TakeResetRequest() {
    const bool wanted = itsResetWanted;
    itsResetWanted = false;
    return wanted;
}

void TUciSession::AnalysePosition(const std::string& fen, int64_t searchStart) {
    itsDeferredFEN.clear();
    itsIdleBestMove.clear();
    // The engine gets the real move number; the book keeps no count of quiet moves.
    Send("position fen " + fen + " 0 " + std::to_string(MoveNumber()));
    itsAnalysing = true;
    Send("go infinite");
    // For a deferred position this is the time the position was set, so the seconds shown count
    // from then.
    itsSearchStart = searchStart;
}

void TUciSession::Stop() {
    Send("stop");
    // When itsIdleBestMove is set, the engine has already given its bestmove, so no answer to this
    // stop is awaited.
    if (itsAnalysing && itsIdleBestMove.empty()) itsStopAnswerDue = true;
    itsAnalysing = false;
}

void TUciSession::SetEnginePosition(const std::string& fen, int plyCount, bool onlyIfChanged, int64_t now) {
    // Without onlyIfChanged, even the same FEN clears the display and starts the analysis again.
    if (onlyIfChanged && fen == itsFEN) return;
    itsDisplay.itsLine.clear();
    itsDisplay.itsPreviousLine.clear();
    itsBestLine.clear();
    itsBestMove.clear();
    itsDisplayLine.clear();
    itsPlyCount = plyCount;
    itsNodeCount = 0;
    itsDepth = 0;
    itsFEN = fen;
    itsWaiting = false;
    // A FEN the loader rejects is still kept in itsFEN, but nothing is sent to the engine.
    if (!LoadFEN(fen)) return;
    // A finished game stops the search instead of starting one.
    if (ShowGameOver()) {
        Stop();
        return;
    }
    if (itsAnalysing && itsIdleBestMove.empty()) {
        // The engine must give up the old search first; its "bestmove" says it has.
        Send("stop");
        itsStopAnswerDue = true;
        itsDeferredFEN = fen;
        itsDeferredSince = now;
    } else {
        AnalysePosition(fen, now);
    }
    // The search start is set to now in both branches, after AnalysePosition has also set it.
    itsSearchStart = now;
}

} // namespace marvek
