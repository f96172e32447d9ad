// The book window's line: its start, pushing a ply, and the Go commands that walk it (forward,
// back one ply, back to the last branch or the start, on to the next branch), and the multiple
// take-back menu.
#include "src/bookwindow/BookWindow.h"

#include "src/book/Book2.h"
#include "src/bookwindow/TakeBackEntry.h"
#include "src/services/Settings.h"
#include "src/services/UserInterface.h"

#include <algorithm>

namespace marvek {

// Starts a new line with zero plies at `board`. It clears the highlighted move, resets the parser,
// presets the record for the board, and then loads and draws it.
void TBookWindow::SetLineStart(const TPackedPosition& board) {
    itsHighlightMove = TPackedMove{kNoHighlight, 0, 0, kSymbolNone};
    itsPlyCount = 0;
    itsLine[0].itsBoard = board;
    itsParser.LoadPosition(board);
    PresetRecord(board);
    LoadCurrentPosition();
    RefreshPosition();
    DrawBoard();
}

bool TBookWindow::PlayMove(const std::string& text, const TPackedMove& code, bool animate) {
    if (itsPlyCount >= kMaxPlies) {
        Tell("No more moves can be played.");
        return false;
    }
    const std::size_t comma = text.find(',');
    // The text is cut just after its first comma, keeping the comma, e.g. "Nf3,x" becomes "Nf3,".
    const std::string cut = comma == std::string::npos ? text : text.substr(0, comma + 1);
    const TPackedPosition before = itsParser.CurrentPosition();
    itsParser.SetMoveText(cut);
    // A failed parse leaves the ply count and the line unchanged.
    if (!itsParser.ParseMove()) {
        Tell("MakeMove() has an illegal move -");
        return false;
    }
    const TPackedMove played = itsParser.GetChessMove();
    itsParser.ApplyMove();
    const std::array<TSquare, 2> secondary = itsParser.SecondarySquares();
    if (animate) {
        std::vector<TSquare> squares;
        for (TSquare square : secondary)
            if (!IsOffBoard(square)) squares.push_back(square);
        View().UpdateDiagramSquares(itsParser.CurrentPosition(), squares);
        // A sliding speed of 0 redraws the whole diagram instead of sliding the piece.
        if (Settings().SlidingPieceSpeed() == 0)
            View().DrawDiagram(itsParser.CurrentPosition(), TSquareMarks{});
        else
            View().SlideDiagramPiece(code.ToUint32());
    }
    // The ply counts only after a successful parse. The stored take-back entry is built from the
    // position before the move and the parsed move.
    ++itsPlyCount;
    const std::size_t ply = std::size_t(itsPlyCount);
    itsLine[ply] = TLinePly{itsParser.CurrentPosition(), code, cut.substr(0, kMaxMoveText),
                            MakeTakeBack(before, played, secondary), secondary};
    itsHighlightMove = TPackedMove{kNoHighlight, 0, 0, kSymbolNone};
    return true;
}

void TBookWindow::PlayHighlighted(bool animate) {
    // Callers must ensure itsHighlighted is a valid row index.
    const TCandidateRow& row = itsRows[std::size_t(itsHighlighted)];
    const TPackedMove code = row.itsMove;
    const std::string text = row.LineText();
    SaveCurrentRecord();
    if (PlayMove(text, code, animate)) LoadCurrentPosition();
}

void TBookWindow::ForwardOnePly() {
    if (!BookOpen() || itsHighlighted < 0 || itsHighlighted >= itsCurrentRecord.CandidateCount()) {
        UserInterface().Beep();
        return;
    }
    PlayHighlighted(true);
    RefreshPosition();
}

void TBookWindow::GoToStartingPosition() {
    SaveCurrentRecord();
    SetLineStart(StartPosition());
}

void TBookWindow::StepBackTo(int ply) {
    // Only the count and the parser move back; later plies stay in itsLine, so itsLine[ply+1]
    // still holds the move just taken back.
    itsPlyCount = ply;
    itsParser.LoadPosition(itsLine[std::size_t(ply)].itsBoard);
}

void TBookWindow::BackOnePly() {
    if (itsPlyCount == 0) {
        UserInterface().Beep();
        return;
    }
    SaveCurrentRecord();
    // The move being taken back becomes the highlighted candidate in the earlier position.
    itsHighlightMove = itsLine[std::size_t(itsPlyCount)].itsMove;
    StepBackTo(itsPlyCount - 1);
    LoadCurrentPosition();
    DrawBoard();
    RefreshPosition();
}

void TBookWindow::BackToLastBranch() {
    if (itsPlyCount == 0) {
        Tell("There are no moves to take back.  This button goes back to the last branch.");
        return;
    }
    SaveCurrentRecord();
    {
        TViewWait wait(View());
        const bool alwaysSolve = Settings().BacksolveAlwaysSolve();
        // Steps back at least once and keeps going while the position has exactly one candidate.
        // Example: from ply 5, with one candidate at plies 4 and 3 and two at ply 2, it stops at
        // ply 2 and highlights itsLine[3]'s move.
        do {
            StepBackTo(itsPlyCount - 1);
            LoadCurrentPosition();
            // With always-solve on, each position passed on the way is saved.
            if (alwaysSolve) SaveCurrentRecord();
        } while (itsCurrentRecord.CandidateCount() == 1 && itsPlyCount > 0);
    }
    itsHighlightMove = itsLine[std::size_t(itsPlyCount + 1)].itsMove;
    LoadCurrentPosition();
    RefreshPosition();
    DrawBoard();
}

void TBookWindow::BackToStart() {
    if (itsPlyCount == 0) {
        UserInterface().Beep();
        return;
    }
    SaveCurrentRecord();
    if (Settings().BacksolveAlwaysSolve()) {
        // Each position on the way is loaded and saved, so its backsolved values follow.
        TViewWait wait(View());
        while (itsPlyCount > 0) {
            StepBackTo(itsPlyCount - 1);
            LoadCurrentPosition();
            itsRecordDirty = true;
            SaveCurrentRecord();
        }
    }
    // The line's first move is highlighted in the starting position.
    itsHighlightMove = itsLine[1].itsMove;
    StepBackTo(0);
    LoadCurrentPosition();
    RefreshPosition();
    DrawBoard();
}

void TBookWindow::NextBranch() {
    if (itsCurrentRecord.CandidateCount() == 0) {
        Tell("There are no candidates.  This button goes to the next branch.");
        return;
    }
    {
        TViewWait wait(View());
        if (itsHighlighted < 0) {
            UserInterface().Beep();
            return;
        }
        PlayHighlighted(false);
        // True when the current position already occurred earlier in the line; this stops the loop
        // below from cycling through a repetition.
        auto seenBefore = [this] {
            for (int ply = 1; ply < itsPlyCount; ++ply)
                if (itsLine[std::size_t(ply)].itsBoard == itsParser.CurrentPosition()) return true;
            return false;
        };
        // PlayHighlighted loads each new position, so the count tested is the new position's.
        // Single-candidate moves are played until a branch, the ply limit or a repeat.
        while (itsCurrentRecord.CandidateCount() == 1 && itsPlyCount < kMaxPlies && !seenBefore()) {
            itsHighlighted = 0;
            PlayHighlighted(false);
        }
    }
    RefreshPosition();
    DrawBoard();
}

// ---- The multiple take-back menu

std::vector<std::string> TBookWindow::TakeBackMenu() const {
    std::vector<std::string> items;
    // One caption per take-back entry of the current record.
    for (int i = 0; i < itsCurrentRecord.TakeBackCount(); ++i)
        items.push_back(TakeBackCaption(itsCurrentRecord.TakeBack(i), itsParser.PieceLetters()));
    return items;
}

void TBookWindow::ChooseTakeBack(int index) {
    if (index < 0 || index >= itsCurrentRecord.TakeBackCount()) return;
    const TTakeBack entry = itsCurrentRecord.TakeBack(index);
    // If the entry matches the one stored for the last ply, a plain step back keeps the line.
    // Otherwise the line restarts at the position before that move.
    if (itsPlyCount > 0 && entry == itsLine[std::size_t(itsPlyCount)].itsTakeBack) {
        BackOnePly();
        return;
    }
    const TPackedPosition before = PositionBeforeMove(itsParser.CurrentPosition(), entry);
    SaveCurrentRecord();
    SetLineStart(before);
}

} // namespace marvek
