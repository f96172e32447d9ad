// The candidate list of the book window: display texts with their target information, sorting by
// rate or numeric assessment, adding, deleting, moving and marking candidates, evaluation symbols,
// the position's own assessments and the engine analysis.
#include "src/bookwindow/BookWindow.h"

#include "src/book/Book2.h"
#include "src/book/BookTrainingDatabase.h"
#include "src/book/RichTextBuffer.h"
#include "src/chess/Notation.h"
#include "src/platform/Errors.h"
#include "src/services/Settings.h"
#include "src/services/UserInterface.h"

#include <stdexcept>
#include <utility>

namespace marvek {

namespace {

// Linear membership test; an empty list gives false.
bool OneOf(int value, std::initializer_list<int> values) {
    for (int v : values)
        if (v == value) return true;
    return false;
}

} // namespace

// ---- Display texts

bool TBookWindow::InGame(const TPackedMove& move) {
    // True only when a game is attached, each ply of the line so far matches that game ply by ply,
    // and the game also has `move` at the next ply.
    if (itsGame == nullptr) return false;
    for (int ply = 1; ply <= itsPlyCount; ++ply)
        if (!itsGame->GameHasMove(ply, itsLine[std::size_t(ply)].itsMove)) return false;
    return itsGame->GameHasMove(itsPlyCount + 1, move);
}

void TBookWindow::BuildCandidateRow(int index) {
    const TCandidate& candidate = itsCurrentRecord.Candidate(index);
    TCandidateRow& row = itsRows[std::size_t(index)];
    // A separate parser plays the candidate, so the window's own parser keeps the current
    // position.
    TChessParser scratch;
    scratch.SetPieceLetters(itsParser.PieceLetters());
    scratch.LoadPosition(itsParser.CurrentPosition());
    const std::string notation = scratch.NotationFor(candidate.itsMove);
    // An empty notation means the move cannot be written in this position; BuildAllCandidateRows
    // catches this and drops the candidate.
    if (notation.empty()) throw std::invalid_argument("illegal candidate");

    // The target position is reached by parsing the candidate's own notation, so it is the
    // position that text produces.
    scratch.SetMoveText(notation);
    scratch.ParseMove();
    scratch.ApplyMove();
    // Clearing the row first keeps values from whatever candidate sat at this index before, such
    // as training counts, from carrying over.
    row = TCandidateRow{};
    row.itsMove = candidate.itsMove;
    row.itsNotation = notation;
    row.itsSymbol = TSymbolCode(candidate.itsMove.itsSymbol);
    int16_t numeric = kNoAssessment;
    const bool present = itsBook->GetPositionCodeForThisBoard(scratch.CurrentPosition(), row.itsRate,
                                                              row.itsReference, row.itsCount, numeric);
    row.itsAssessment = numeric;
    // The fallback applies only to writable books: the rate becomes the current record's
    // backsolved rate, with count 1 and no assessment. A read-only book keeps whatever the lookup
    // returned.
    if (!present && !itsBook->IsReadOnly()) {
        Tell("No target position after");
        row.itsRate = itsCurrentRecord.BacksolvedRate();
        row.itsCount = 1;
        row.itsAssessment = kNoAssessment;
    }
    // Training successes are filled only from an open training database; otherwise the field keeps
    // the row's default.
    if (itsTraining != nullptr && itsTraining->IsOpen())
        row.itsTraining = itsTraining->SuccessesForBoard(scratch.CurrentPosition());
    // Rates outside the known codes are reported once here, as the list is built.
    if (row.itsRate != kRateNone) RateFontCharacter(row.itsRate);
    row.itsGreen = candidate.itsGreen;
    row.itsYellow = candidate.itsYellow;
    row.itsRed = candidate.itsRed;
    // InGame checks the whole line played so far plus this move against the attached game.
    row.itsInGame = InGame(candidate.itsMove);
}

// The index advances only when a row is built. A database problem removes this candidate and every
// later one and truncates the rows, which ends the loop. An illegal move removes only candidate i,
// and the same i is tried again with the next candidate shifted down. Example: candidates A, B, C
// with B illegal gives A at 0, B removed, C rebuilt at 1, two rows in all.
void TBookWindow::BuildAllCandidateRows() {
    itsRows.assign(std::size_t(itsCurrentRecord.CandidateCount()), TCandidateRow{});
    for (int i = 0; i < itsCurrentRecord.CandidateCount();) {
        try {
            BuildCandidateRow(i);
            ++i;
        } catch (const EDatabaseProblem& problem) {
            Tell(problem.what());
            while (itsCurrentRecord.CandidateCount() > i) itsCurrentRecord.RemoveCandidate(i);
            itsRows.resize(std::size_t(i));
        } catch (const std::invalid_argument&) {
            Tell("GBSIFC() has an illegal move!");
            itsCurrentRecord.RemoveCandidate(i);
            itsRows.erase(itsRows.begin() + i);
        }
    }
}

void TBookWindow::ShowCandidateList(int highlight) {
    View().ShowCandidates(itsRows);
    // The index passes through SetHighlightedCandidate's range check, so a stale or out-of-range
    // index ends as no highlight.
    itsHighlighted = -1;
    SetHighlightedCandidate(highlight);
}

void TBookWindow::SetHighlightedCandidate(int index) {
    // Any index outside 0..count-1 becomes -1. For example, with no candidates left, index -1
    // stays -1 and the view shows no highlight.
    itsHighlighted = index >= 0 && index < itsCurrentRecord.CandidateCount() ? index : -1;
    View().HighlightCandidate(itsHighlighted);
}

void TBookWindow::CandidateClicked(int index) {
    // During training the list cannot be used to play moves. Otherwise a click highlights the
    // candidate and plays it one ply forward.
    if (itsTrainingActive) {
        Tell("You cannot use the candidates while training. (That would be cheating!)");
        return;
    }
    SetHighlightedCandidate(index);
    ForwardOnePly();
}

// ---- Sorting

int TBookWindow::BetterRate(int a, int b, bool whiteToMove, bool favorUnclear) {
    // Returns which of rates a and b the side to move prefers; a is the default whenever b is not
    // one of the listed codes. With favorUnclear, the pair 3 and 4 gives 4 for either side. For
    // White, b 9 always wins, b 10 beats only 6 to 8, and any b from 0 to 8 gives the smaller
    // code, e.g. a=5, b=2 gives 2. For Black the codes are tested in a fixed order, e.g. a=2, b=5
    // gives 5.
    if (favorUnclear && ((a == 3 && b == 4) || (a == 4 && b == 3))) return 4;
    if (whiteToMove) {
        if (b == 9) return 9;
        if (b == 10) return OneOf(a, {6, 7, 8}) ? 10 : a;
        if (b >= 0 && b <= 8) return std::min(a, b);
        return a;
    }
    if (b == 3) return OneOf(a, {0, 1, 2, 4, 5}) ? 3 : a;
    if (b == 4) return OneOf(a, {0, 1, 2, 5}) ? 4 : a;
    if (b == 5) return OneOf(a, {0, 1, 2}) ? 5 : a;
    if (b == 9) return 9;
    if (b == 10) return OneOf(a, {0, 1, 2}) ? 10 : a;
    if (OneOf(b, {0, 1, 2, 6, 7, 8})) return std::max(a, b);
    return a;
}

// True when row j should come before row i. By assessment, White puts the higher value first and
// Black the lower, e.g. White with 20 at i and 35 at j gives true, so 35 moves up. By rate, equal
// rates put the larger count first; otherwise j wins when BetterRate picks j's rate.
bool TBookWindow::CandidateBetter(int i, int j, int sort, bool whiteToMove, bool favorUnclear) const {
    const TCandidateRow& a = itsRows[std::size_t(i)];
    const TCandidateRow& b = itsRows[std::size_t(j)];
    if (sort == kSortByAssessment) {
        if (a.itsAssessment == b.itsAssessment) return false;
        return whiteToMove ? a.itsAssessment < b.itsAssessment : b.itsAssessment < a.itsAssessment;
    }
    if (a.itsRate == b.itsRate) return b.itsCount > a.itsCount;
    return BetterRate(a.itsRate, b.itsRate, whiteToMove, favorUnclear) == b.itsRate;
}

void TBookWindow::SwapCandidates(int i, int j) {
    // Every reorder goes through here, so candidate k of the record and row k always describe the
    // same move.
    std::swap(itsCurrentRecord.Candidate(i), itsCurrentRecord.Candidate(j));
    std::swap(itsRows[std::size_t(i)], itsRows[std::size_t(j)]);
}

// Exchange sort: each position i is compared with every later j and swapped whenever j is better.
// The candidate count is bounded by kMaxCandidates. Nothing moves with kSortNone or fewer than two
// candidates, and the side to move comes from the window's parser.
void TBookWindow::SortCandidates() {
    const int sort = Settings().SortCandidates();
    const int n = itsCurrentRecord.CandidateCount();
    if (sort == kSortNone || n < 2) return;
    const bool white = itsParser.WhiteToMove();
    const bool favorUnclear = Settings().BacksolveFavorUnclear();
    for (int i = 0; i < n - 1; ++i)
        for (int j = i + 1; j < n; ++j)
            if (CandidateBetter(i, j, sort, white, favorUnclear)) SwapCandidates(i, j);
}

// ---- Candidate edits

bool TBookWindow::AddCandidate(const TPackedMove& code, const std::string& text) {
    // The record is saved first, before the candidate list changes.
    SaveCurrentRecord();
    if (itsCurrentRecord.CandidateCount() >= TPositionRecord::kMaxCandidates) {
        Tell("No more candidates can be added.");
        return false;
    }
    TPackedMove move = code;
    // The record may refuse the move, in which case nothing else changes.
    if (!itsCurrentRecord.AddCandidate(move)) return false;
    const int index = itsCurrentRecord.CandidateCount() - 1;
    itsCurrentRecord.Candidate(index).SetMarkByte(0);
    // The row vector grows with the record so BuildCandidateRow can write itsRows[index].
    itsRows.resize(std::size_t(itsCurrentRecord.CandidateCount()));

    TChessParser scratch;
    scratch.SetPieceLetters(itsParser.PieceLetters());
    scratch.LoadPosition(itsParser.CurrentPosition());
    scratch.SetMoveText(text);
    if (!scratch.ParseMove()) {
        Tell("AddCandidate() has an illegal move!");
        return false;
    }
    scratch.ApplyMove();
    // A target missing from the book is seeded with a new record. It copies the current record's
    // rates, opening code and certainty, with backsolved count 1 and no assessment, so the row
    // lookup below finds it. The seed is written only when the book is writable.
    if (!itsBook->IsInBook(scratch.CurrentPosition())) {
        TPositionRecord target;
        target.SetPosition(scratch.CurrentPosition());
        target.SetInformantRate(itsCurrentRecord.InformantRate());
        target.SetBacksolvedRate(itsCurrentRecord.BacksolvedRate());
        target.SetOpeningCode(itsCurrentRecord.OpeningCode());
        target.SetCertainty(itsCurrentRecord.Certainty());
        target.SetBacksolvedCount(1);
        target.SetAssessment(kNoAssessment);
        if (!itsBook->IsReadOnly()) itsBook->UpdateEverything(target, nullptr);
    }
    try {
        BuildCandidateRow(index);
    } catch (const std::invalid_argument&) {
        Tell("AddCandidate() has an illegal move!");
        return false;
    }
    // With always-solve on, the rates shown are refreshed to include the new candidate.
    if (Settings().BacksolveAlwaysSolve()) ShowRates();
    View().ShowCandidates(itsRows);
    View().HighlightCandidate(itsHighlighted);
    return true;
}

// True only for a highlighted index inside the current candidate list; otherwise the user is told.
bool TBookWindow::RequireHighlight() const {
    if (itsHighlighted >= 0 && itsHighlighted < itsCurrentRecord.CandidateCount()) return true;
    Tell("No candidate is highlighted.");
    return false;
}

// The candidate leaves the record and the rows together. The highlight stays at the same index, or
// moves to the new last one, e.g. deleting index 2 of 3 highlights index 1. With none left it
// becomes -1.
void TBookWindow::DeleteCandidate() {
    if (!RequireHighlight()) return;
    const int index = itsHighlighted;
    itsCurrentRecord.RemoveCandidate(index);
    itsRows.erase(itsRows.begin() + index);
    itsRecordDirty = true;
    const int count = itsCurrentRecord.CandidateCount();
    ShowCandidateList(index < count ? index : count - 1);
    ShowRates();
}

// After the swap the rows are rebuilt and, if a sort setting is active, re-sorted. The highlight
// is set to the position index-1, which may then hold a different candidate.
void TBookWindow::MoveCandidateUp() {
    if (!RequireHighlight()) return;
    if (itsHighlighted == 0) {
        Tell("Candidate is already at the top.");
        return;
    }
    const int index = itsHighlighted;
    SwapCandidates(index, index - 1);
    BuildAllCandidateRows();
    SortCandidates();
    ShowCandidateList(index - 1);
    itsRecordDirty = true;
}

void TBookWindow::MoveCandidateDown() {
    if (!RequireHighlight()) return;
    // The last candidate cannot move down; otherwise the steps mirror MoveCandidateUp.
    if (itsHighlighted == itsCurrentRecord.CandidateCount() - 1) {
        Tell("Candidate is already at the bottom.");
        return;
    }
    const int index = itsHighlighted;
    SwapCandidates(index, index + 1);
    BuildAllCandidateRows();
    SortCandidates();
    ShowCandidateList(index + 1);
    itsRecordDirty = true;
}

void TBookWindow::ToggleCandidateMark(TCandidateColour colour) {
    if (!RequireHighlight()) return;
    const int index = itsHighlighted;
    // Flips one colour mark on the record's candidate. Rebuilding the rows copies the new mark
    // into them.
    bool& mark = itsCurrentRecord.Candidate(index).Mark(colour);
    mark = !mark;
    BuildAllCandidateRows();
    SortCandidates();
    ShowCandidateList(index);
    itsRecordDirty = true;
}

void TBookWindow::SetEvaluationSymbol(TSymbolCode symbol) {
    // Read-only is checked before whether a book is open.
    if (ReadOnly()) {
        Tell("This book was opened \"read only.\"");
        return;
    }
    if (!BookOpen()) return;
    itsRecordDirty = true;
    // A highlighted candidate takes the symbol in the current record. Otherwise the symbol goes to
    // the last move played.
    if (itsHighlighted >= 0 && itsHighlighted < itsCurrentRecord.CandidateCount()) {
        const int index = itsHighlighted;
        itsCurrentRecord.Candidate(index).itsMove.itsSymbol = std::uint8_t(symbol);
        BuildCandidateRow(index);
        View().ShowCandidates(itsRows);
        SetHighlightedCandidate(index);
        return;
    }
    // At the line's start there is no last move to mark.
    if (itsPlyCount == 0) return;
    // The symbol belongs to the last move played, stored in the previous position's record.
    SaveCurrentRecord();
    TPositionRecord previous;
    previous.SetPosition(itsLine[std::size_t(itsPlyCount - 1)].itsBoard);
    TRichTextBuffer comment;
    // The previous position's record is read with its comment, which is written back with it only
    // when it holds text.
    itsBook->FillInEverything(previous, &comment);
    TLinePly& last = itsLine[std::size_t(itsPlyCount)];
    const int index = previous.FindCandidate(last.itsMove);
    // If the move is not among that record's candidates, only the line's copy gets the symbol.
    if (index >= 0) {
        previous.Candidate(index).itsMove.itsSymbol = std::uint8_t(symbol);
        itsBook->UpdateEverything(previous, comment.HoldsText() ? &comment : nullptr);
    }
    last.itsMove.itsSymbol = std::uint8_t(symbol);
    TChessParser scratch;
    scratch.SetPieceLetters(itsParser.PieceLetters());
    scratch.LoadPosition(itsLine[std::size_t(itsPlyCount - 1)].itsBoard);
    // The move's text in the grid is rebuilt from the previous board's notation plus the symbol's
    // text.
    std::string text = scratch.NotationFor(last.itsMove);
    AppendSymbolText(symbol, text);
    last.itsText = text;
    ShowGrid();
    LoadCurrentPosition();
}

void TBookWindow::SetOwnRate(int item) {
    itsCurrentRecord.SetInformantRate(item);
    ShowRates();
    itsRecordDirty = true;
}

void TBookWindow::ClearBacksolvedRate() {
    itsCurrentRecord.SetBacksolvedRate(kRateNone);
    ShowRates();
    itsRecordDirty = true;
}

void TBookWindow::SetCertainty(int certainty) {
    itsCurrentRecord.SetCertainty(certainty);
    itsRecordDirty = true;
}

void TBookWindow::EditOpeningCode(const std::string& text) {
    // Text longer than kMaxOpeningCodePane is cut; shorter text is kept whole. The opening-code
    // flag is set here rather than itsRecordDirty.
    itsOpeningCodePane = text.substr(0, kMaxOpeningCodePane);
    itsCurrentRecord.SetOpeningCode(itsOpeningCodePane);
    itsOpeningCodeModified = true;
}

// ---- Engine analysis

namespace {

// Builds "pv <line> <score> <nickname>", adding the node count when asked and the analysis allows
// it. std::to_string never writes '+', so a non-negative score gets one, e.g. 35 gives "+35", 0
// gives "+0" and -12 stays "-12".
std::string AnalysisLine(const TEngineAnalysis& analysis, bool withNodes) {
    const std::string score = std::to_string(analysis.itsScore);
    std::string line = "pv " + analysis.itsLine + " " + (score[0] == '-' || score[0] == '+' ? "" : "+") +
                       score + " " + analysis.itsNickname;
    if (withNodes && analysis.itsAppendNodeCount) line += " " + std::to_string(analysis.itsNodes);
    return line;
}

} // namespace

void TBookWindow::GrabEngineAnalysis() {
    if (itsEngines == nullptr || !itsEngines->AnyRunning()) {
        Tell("No engine is connected.");
        return;
    }
    for (const TEngineAnalysis& analysis : itsEngines->Analyses()) {
        // Only scores from -9999 to 9999 set the position's assessment; each one overwrites the
        // last, so the final in-range analysis is the one kept. Every analysis is still inserted
        // as a comment paragraph.
        if (analysis.itsScore >= -9999 && analysis.itsScore <= 9999) {
            itsCurrentRecord.SetAssessment(analysis.itsScore);
            ShowRates();
        }
        View().InsertCommentParagraph(AnalysisLine(analysis, true));
    }
}

void TBookWindow::CopyEngineAnalysis() {
    if (itsEngines == nullptr || !itsEngines->AnyRunning()) {
        Tell("No engine is connected.");
        return;
    }
    const std::vector<TEngineAnalysis> analyses = itsEngines->Analyses();
    // Only the last analysis is copied, without its node count.
    if (!analyses.empty()) View().CopyToClipboard(AnalysisLine(analyses.back(), false));
}

} // namespace marvek
