// TBookWindow: the controller of one book window, its line, candidates, comments and marks.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "src/book/PositionRecord.h"
#include "src/bookwindow/BookWindowDialogs.h"
#include "src/bookwindow/BookWindowView.h"
#include "src/bookwindow/CandidateRow.h"
#include "src/chess/ChessParser.h"
#include "src/diagram/DiagramMenu.h"
#include "src/storage/Isam.h"

// One open book as its window holds it: the book and its training counts, the line of moves played
// from the line's start, the current position's record and its candidates, comments and marks.
// Its view shows what it says; the frame's timers call its ticks.
//
// Where it lives: the book, the saved line and the current record in BookWindow.cpp; the line and
// the moves along it in BookWindowLine.cpp and BookWindowMoves.cpp; candidate texts, sorting and
// candidate edits in BookWindowCandidates.cpp; comments and marks in BookWindowComments.cpp; names,
// jumps, mirroring and set-up in BookWindowNames.cpp; the book file commands in BookWindowFile.cpp.

namespace marvek {

class TBook2;
class TBookTrainingDatabase;
class TCommentBuffer;
class TRichTextBuffer;

// One ply of the line: the board it reached, the move that reached it, the move's text with its
// symbol and a closing ",", how to take it back, and the squares besides from and to that it changed
// (castling's rook, en passant's pawn).
struct TLinePly {
    TPackedPosition itsBoard;
    TPackedMove itsMove;
    std::string itsText;
    TTakeBack itsTakeBack;
    std::array<TSquare, 2> itsSecondarySquares{};
};

// How a book window opens its book.
struct TOpenBookOptions {
    // Create the book, replacing any book of that name.
    bool itsNew = false;
    // Write every change through at once (the Database Safety preference).
    bool itsSafeSave = false;
    bool itsReadOnly = false;
    // Rebuild the names and position files first.
    bool itsRebuild = false;
};

class TBookWindow {
public:
    static constexpr int kMaxPlies = 500;
    // Move texts of the line and the move-entry pane keep this many characters.
    static constexpr std::size_t kMaxMoveText = 40;
    static constexpr std::size_t kMaxOpeningCodePane = 9;
    // HighlightMove's from-square when nothing is to be highlighted.
    static constexpr std::uint8_t kNoHighlight = 255;
    // Sort Candidates: preference values.
    enum { kSortNone = 0, kSortByRate = 1, kSortByAssessment = 2 };

    TBookWindow();
    // Closes the book (and its training counts) when it is still open.
    ~TBookWindow();
    TBookWindow(const TBookWindow&) = delete;
    TBookWindow& operator=(const TBookWindow&) = delete;

    // ---- Collaborators (none needed: a window without them shows nothing and keeps its own comment).
    // Each must outlive the window or be taken away again with nullptr.
    void SetView(TBookWindowView* view);
    void SetCommentBuffer(TCommentBuffer* comment);
    void SetEngineLink(TBookEngineLink* engines) { itsEngines = engines; }
    void SetGameLink(TBookGameLink* game) { itsGame = game; }
    void SetDialogs(TBookWindowDialogs* dialogs) { itsDialogs = dialogs; }
    TBookWindowDialogs* Dialogs() const { return itsDialogs; }

    // ---- The book
    // Opens the book at path (folder and name, no extension, no '.') into this window. A new book
    // replaces any book of that name: its saved line is deleted and its book and training files
    // are created empty. The training counts are opened unless the book is read-only. The saved line is then
    // walked again and, for a new book, the start position written. Raises EDatabaseProblem when the book
    // cannot be created or opened; the window then holds no book.
    void OpenBook(const std::string& path, const TOpenBookOptions& options);
    // Saves the current record and the line (unless read-only) and closes the book; nothing
    // happens when none is open.
    void CloseBook();

    // What the main frame's timers and commands call on the active book window.
    void Refresh() { Activate(); }
    void DelayedRefresh();
    void TrainingStep() {}
    void ApplyPreferences();
    // The window became the active one / lost that.
    void Activate();
    void Deactivate();

    bool BookOpen() const;
    // The path the book was opened with (no extension).
    const std::string& BookName() const { return itsBookName; }
    // The file-name part of the path: the window's caption.
    std::string Caption() const { return CaptionFor(itsBookName); }
    // The caption of a window for the book at path, known before the book is open.
    static std::string CaptionFor(const std::string& path);
    bool ReadOnly() const;
    // Positions in the book; 0 when no book is open.
    int32_t PositionCount();
    TBook2& Book() { return *itsBook; }

    // ---- The current position
    void LoadCurrentPosition();
    void RefreshPosition();
    void DrawBoard();
    void SaveCurrentRecord();
    const TPositionRecord& CurrentRecord() const { return itsCurrentRecord; }
    const TPackedPosition& CurrentPosition() const { return itsParser.CurrentPosition(); }
    bool RecordDirty() const { return itsRecordDirty; }
    void SetRecordDirty() { itsRecordDirty = true; }
    bool TrainingActive() const { return itsTrainingActive; }
    void SetTrainingActive(bool on) { itsTrainingActive = on; }
    const std::string& JumpName() const { return itsJumpName; }
    // Kept whole (as the book keeps it), so the next name after it is never the name itself.
    void SetJumpName(const std::string& name);

    // ---- The line
    int PlyCount() const { return itsPlyCount; }
    // Ply 0 holds the line's start board only.
    const TLinePly& LinePly(int ply) const { return itsLine[std::size_t(ply)]; }
    const TPackedPosition& LineBoard(int ply) const { return LinePly(ply).itsBoard; }
    const TPackedMove& LineMove(int ply) const { return LinePly(ply).itsMove; }
    const std::string& LineMoveText(int ply) const { return LinePly(ply).itsText; }
    const TTakeBack& LineTakeBack(int ply) const { return LinePly(ply).itsTakeBack; }
    const TPackedMove& HighlightMove() const { return itsHighlightMove; }
    // The saved-line files of a book path.
    static std::string LineMovesFile(const std::string& path) { return path + ".2B1"; }
    static std::string LineStartFile(const std::string& path) { return path + ".2B2"; }
    // Walks the saved line of the book again (also after a clipboard import wrote its files).
    void RestoreLine();
    void SaveLine();

    void SetLineStart(const TPackedPosition& board);
    // Pushes one ply; false (with the message shown) when the line is full or the text is no move.
    bool PlayMove(const std::string& text, const TPackedMove& code, bool animate);
    // Go menu, buttons and keys.
    void GoToStartingPosition();
    void ForwardOnePly();
    void BackOnePly();
    void BackToLastBranch();
    void BackToStart();
    void NextBranch();
    // Enter in the move-entry pane; a move the diagram reports (from, to and promotion).
    void EnterTypedMove(const std::string& paneText);
    void BoardMove(const TPackedMove& move);
    // The engine buttons of the main frame.
    void PlayEnginesMove();
    void PlayBestLine();

    // Past-moves grid: its rows, the cell of the last ply, and a click on a cell.
    std::vector<TGridRow> GridRows() const;
    void GridCellOfPly(int ply, int& row, int& column) const;
    void GridClicked(int row, int column);
    // The multiple take-back menu: one caption per take-back entry of the current record.
    std::vector<std::string> TakeBackMenu() const;
    void ChooseTakeBack(int index);

    // ---- Candidates
    int HighlightedCandidate() const { return itsHighlighted; }
    // The user highlighted a line of the list (press), or clicked one (release inside the list).
    void SetHighlightedCandidate(int index);
    void CandidateClicked(int index);
    // The candidates as the list shows them, in list order.
    const std::vector<TCandidateRow>& CandidateRows() const { return itsRows; }
    const TCandidateRow& CandidateRow(int index) const { return itsRows[std::size_t(index)]; }
    // Appends a candidate (30 at most); false when it was refused.
    bool AddCandidate(const TPackedMove& code, const std::string& text);
    void DeleteCandidate();
    void MoveCandidateUp();
    void MoveCandidateDown();
    void ToggleCandidateMark(TCandidateColour colour);
    void SetEvaluationSymbol(TSymbolCode symbol);
    void SetOwnRate(int item);
    void ClearBacksolvedRate();
    void SetCertainty(int certainty);
    // A change of the opening-code pane's text; the pane keeps 9 characters.
    void EditOpeningCode(const std::string& text);
    const std::string& OpeningCodePane() const { return itsOpeningCodePane; }
    void GrabEngineAnalysis();
    void CopyEngineAnalysis();
    // Whether the Candidate menu's first five items and the seven symbol items are enabled.
    bool CandidateItemsEnabled() const { return itsCurrentRecord.CandidateCount() > 0; }
    bool SymbolItemsEnabled() const { return CandidateItemsEnabled() || itsPlyCount > 0; }
    // The better of two rates under the rule for the side to move (a the current choice).
    static int BetterRate(int a, int b, bool whiteToMove, bool favorUnclear);
    // The numeric assessment as the assessment pane shows it.
    static std::string AssessmentText(int assessment);

    // ---- Comments and marks
    TCommentBuffer& Comment() { return *itsComment; }
    // The comment window lost the focus.
    void CommentFocusLost();
    // The board's mark items: the square's marks or all removed, a dot or a cross drawn.
    void DiagramMarkAction(TDiagramMarkAction action, TSquare square);
    // The marks the mark list draws, in list order.
    static TSquareMarks MarksOf(const std::vector<std::string>& script);

    // ---- Names, jumps, mirroring and set-up (Commands menu; BookWindowNames.cpp)
    void NameThisPosition();
    void JumpToPosition();
    void JumpToNext();
    void JumpToPrevious();
    void JumpToName();
    void MirrorPositionSideToMove();
    // The board's three mirror notifications (kMirrorLeftToRight, ...).
    void DiagramMirrorRequest(int notification);
    void SetupPosition();

    // ---- The book as a whole (File and Help menus; BookWindowFile.cpp)
    void RenameBook();
    void DeleteBook();
    TBookStatistics Statistics();
    void AboutThisBook();
    void ToggleWhiteAtBottom();

private:
    // BookWindowNames.cpp
    TBookWindowDialogs& UsedDialogs();
    void PrepareJumpName();
    void JumpToNeighbour(bool next);
    // Starts a new line at the named position; false (with the message shown) when it has none.
    bool StartLineAtName(const std::string& name);
    // BookWindow.cpp
    static void Tell(const std::string& text);
    void PresetRecord(const TPackedPosition& board);
    void ShowRates();
    void ShowGrid();
    // BookWindowCandidates.cpp
    void BuildCandidateRow(int index);
    void BuildAllCandidateRows();
    void SortCandidates();
    void SwapCandidates(int i, int j);
    bool CandidateBetter(int i, int j, int sort, bool whiteToMove, bool favorUnclear) const;
    void ShowCandidateList(int highlight);
    bool InGame(const TPackedMove& move);
    bool RequireHighlight() const;
    // BookWindowMoves.cpp
    void PlayHighlighted(bool animate);
    void PlayNewMove(const std::string& moveText, const TPackedMove& code, bool fromBoard);
    void RecordArrival();
    void StepBackTo(int ply);

    TBookWindowView& View();

    std::unique_ptr<TBook2> itsBook;
    std::unique_ptr<TBookTrainingDatabase> itsTraining;
    std::string itsBookName;

    TBookWindowView* itsView = nullptr;
    TCommentBuffer* itsComment = nullptr;
    std::unique_ptr<TRichTextBuffer> itsOwnComment;
    TBookEngineLink* itsEngines = nullptr;
    TBookGameLink* itsGame = nullptr;
    TBookWindowDialogs* itsDialogs = nullptr;

    TChessParser itsParser;
    TPositionRecord itsCurrentRecord;
    // One row per candidate of the current record, in the record's order.
    std::vector<TCandidateRow> itsRows;
    int itsHighlighted = -1;

    int itsPlyCount = 0;
    std::array<TLinePly, kMaxPlies + 1> itsLine{};

    TPackedMove itsHighlightMove{kNoHighlight, 0, 0, kSymbolNone};
    std::string itsJumpName;
    std::string itsOpeningCodePane;
    bool itsOpeningCodeModified = false;
    bool itsRecordDirty = false;
    bool itsGridStale = false;
    bool itsOpeningCodeStale = false;
    bool itsTrainingActive = false;
};

} // namespace marvek
