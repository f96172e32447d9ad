// TEngineBookLink: the running engines as the book window sees them.
#include "src/app/EngineBookLink.h"

namespace marvek {

// The conditional picks which flag to assign; any protocol other than kUci sets the Winboard flag.
void TEngineBookLink::SetAppendNodeCount(TEngineProtocol protocol, bool append) {
    (protocol == TEngineProtocol::kUci ? itsUciAppendsNodes : itsWinboardAppendsNodes) = append;
}

std::vector<TEngineRunner*> TEngineBookLink::RunningInOrder() const {
    // Winboard is pushed before UCI, and that order becomes the order of BestMoves and Analyses.
    // The list is empty when neither runs.
    std::vector<TEngineRunner*> runners;
    if (Running(itsWinboard)) runners.push_back(itsWinboard);
    if (Running(itsUci)) runners.push_back(itsUci);
    return runners;
}

bool TEngineBookLink::AnyRunning() {
    return Running(itsUci) || Running(itsWinboard);
}

std::vector<std::string> TEngineBookLink::BestMoves() {
    std::vector<std::string> moves;
    for (TEngineRunner* runner : RunningInOrder()) {
        const std::string& move = runner->Session().EngineBestMove();
        // An engine with no best move yet is left out, so the list can be shorter than the number
        // of running engines.
        if (!move.empty()) moves.push_back(move);
    }
    return moves;
}

std::vector<TEngineAnalysis> TEngineBookLink::Analyses() {
    std::vector<TEngineAnalysis> analyses;
    for (TEngineRunner* runner : RunningInOrder()) {
        const TEngineSession& session = runner->Session();
        TEngineAnalysis analysis;
        analysis.itsScore = session.EngineScore();
        analysis.itsLine = session.EngineDisplayLine();
        analysis.itsNickname = session.EngineNickname();
        // The runner's pointer decides which engine window's "Append Node Count" setting applies
        // to its analysis.
        analysis.itsAppendNodeCount = runner == itsUci ? itsUciAppendsNodes : itsWinboardAppendsNodes;
        analysis.itsNodes = session.EngineNodeCount();
        analyses.push_back(std::move(analysis));
    }
    return analyses;
}

std::string TEngineBookLink::BestLine() {
    // The UCI engine's line when it runs, else the Winboard engine's.
    if (Running(itsUci)) return itsUci->Session().EngineBestLine();
    if (Running(itsWinboard)) return itsWinboard->Session().EngineBestLine();
    // When neither engine runs there is no line, and the result is an empty string.
    return {};
}

void TEngineBookLink::SendPosition(const std::string& fen, int plyCount, bool /*whiteToMove*/) {
    // The FEN carries the side to move already.
    if (fen.empty()) return;
    for (TEngineRunner* runner : RunningInOrder()) runner->SetEnginePosition(fen, plyCount, true);
}

} // namespace marvek
