// The book window's hold on its book and its current position: opening and closing the book and
// its training counts, the saved line, loading, redrawing and saving the current record, the
// delayed refresh with the past-moves grid, activation and the preferences.
#include "src/bookwindow/BookWindow.h"

#include "src/book/Book2.h"
#include "src/book/BookTrainingDatabase.h"
#include "src/book/RichTextBuffer.h"
#include "src/platform/Errors.h"
#include "src/platform/File.h"
#include "src/services/Settings.h"
#include "src/services/UserInterface.h"

#include <algorithm>
#include <filesystem>

namespace marvek {

namespace {

// The window's stand-in view until the form gives its own.
TBookWindowView& NullView() {
    // One default-constructed view is shared by every window whose SetView was never called or was
    // given nullptr.
    static TBookWindowView view;
    return view;
}

// Kings of each side on a board, and whether every square holds a piece code and no pawn stands
// on the first or last rank.
bool CheckPosition(const TPackedPosition& position, int& whiteKings, int& blackKings) {
    // The king counts are returned even when the board fails the check, so RestoreLine can tell a
    // board missing a king from other faults.
    bool plausible = true;
    whiteKings = blackKings = 0;
    for (int rank = 0; rank < 8; ++rank)
        for (int file = 0; file < 8; ++file) {
            const int piece = position.Piece(MakeSquare(file, rank));
            if (piece > kBlackKing) plausible = false;
            // PieceKind is compared with kWhitePawn, and any pawn it maps to that kind on rank 0
            // or 7 fails the check.
            if (PieceKind(piece) == kWhitePawn && (rank == 0 || rank == 7)) plausible = false;
            whiteKings += piece == kWhiteKing;
            blackKings += piece == kBlackKing;
        }
    return plausible && whiteKings == 1 && blackKings == 1;
}

void SetParserLetters(TChessParser& parser) {
    const TSettings& settings = Settings();
    parser.SetPieceLetters(settings.KingLetter(), settings.QueenLetter(), settings.RookLetter(),
                           settings.BishopLetter(), settings.KnightLetter());
}

} // namespace

TBookWindow::TBookWindow() : itsOwnComment(std::make_unique<TRichTextBuffer>()) {
    // The window starts on its own buffer, so itsComment is never null. SetCommentBuffer with
    // nullptr returns to this buffer.
    itsComment = itsOwnComment.get();
    SetParserLetters(itsParser);
    // The parser and record are put on the start position here, so the window has a board and an
    // empty record before any book is opened.
    itsLine[0].itsBoard = StartPosition();
    itsParser.LoadPosition(itsLine[0].itsBoard);
    PresetRecord(itsLine[0].itsBoard);
}

TBookWindow::~TBookWindow() {
    try {
        CloseBook();
    } catch (...) {
        // Closing shows what went wrong; a destructor goes on regardless.
    }
}

void TBookWindow::SetView(TBookWindowView* view) {
    itsView = view;
}

void TBookWindow::SetCommentBuffer(TCommentBuffer* comment) {
    itsComment = comment != nullptr ? comment : itsOwnComment.get();
}

TBookWindowView& TBookWindow::View() {
    return itsView != nullptr ? *itsView : NullView();
}

void TBookWindow::Tell(const std::string& text) {
    UserInterface().ShowInformationBox("", text, 0);
}

std::string TBookWindow::CaptionFor(const std::string& path) {
    return std::filesystem::path(path).filename().string();
}

// ---- The book

void TBookWindow::OpenBook(const std::string& path, const TOpenBookOptions& options) {
    const bool isNew = options.itsNew;
    const bool readOnly = options.itsReadOnly;
    // Any book already open is closed first, which saves its current record and line.
    CloseBook();
    try {
        itsBook = std::make_unique<TBook2>();
        if (isNew) {
            // The line saved with an earlier book of this name would be walked in the new one.
            RemoveFile(LineMovesFile(path));
            RemoveFile(LineStartFile(path));
            // Create has shown what went wrong; this tells the frame the window holds no book.
            if (!itsBook->Create(path))
                throw EDatabaseProblem("The book \"" + path + "\" could not be created.");
            // A failure here is shown; opening the counts below makes the files afresh.
            TBookTrainingDatabase().CreateTrainingFiles(path);
        }
        itsBook->Open(path, readOnly, options.itsSafeSave, options.itsRebuild, options.itsRebuild);
        // Files the user made read-only turn the book read-only; the user hears why.
        if (itsBook->FilesAreReadOnly()) Tell(TBook2::ReadOnlyFilesMessage(path));
        // Training counts are skipped for a read-only book, including one that Open turned
        // read-only because its files were read-only.
        if (!itsBook->IsReadOnly()) {
            itsTraining = std::make_unique<TBookTrainingDatabase>();
            itsTraining->OpenTrainingFiles(path, false);
        }
        itsBookName = path;
        try {
            RestoreLine();
        } catch (const EDatabaseProblem&) {
            throw;
        } catch (...) {
            // A damaged saved line only costs the line.
            itsPlyCount = 0;
            itsLine[0].itsBoard = StartPosition();
            itsParser.LoadPosition(itsLine[0].itsBoard);
            PresetRecord(itsLine[0].itsBoard);
        }
        // The order matters: the record is filled first, RefreshPosition then reads it for marks,
        // rates and highlight, and DrawBoard draws last.
        LoadCurrentPosition();
        RefreshPosition();
        DrawBoard();
        if (isNew) {
            // A new book holds its start position from the first moment.
            itsRecordDirty = true;
            SaveCurrentRecord();
        }
    } catch (...) {
        // The pending record is dropped before closing. CloseBook still saves if the comment or
        // opening code reports an edit.
        itsRecordDirty = false;
        CloseBook();
        throw;
    }
}

void TBookWindow::CloseBook() {
    // The delayed refresh is stopped before the book goes, so DelayedRefresh finds nothing to act
    // on.
    View().StopDelayedRefresh();
    if (BookOpen()) {
        try {
            // The record and line are written while the book is still open. Failures are swallowed
            // so the files below always get closed.
            SaveCurrentRecord();
            if (!ReadOnly()) SaveLine();
        } catch (...) {
            // The window closes whatever the last save said.
        }
    }
    // Clearing the flag here keeps a stale dirty state from carrying over to the next book opened
    // in this window.
    itsRecordDirty = false;
    if (itsTraining != nullptr) itsTraining->CloseTrainingFiles();
    itsTraining.reset();
    if (itsBook != nullptr) itsBook->Close();
    itsBook.reset();
    itsBookName.clear();
}

bool TBookWindow::BookOpen() const {
    return itsBook != nullptr && itsBook->IsOpen();
}

bool TBookWindow::ReadOnly() const {
    return BookOpen() && itsBook->IsReadOnly();
}

int32_t TBookWindow::PositionCount() {
    return BookOpen() ? itsBook->PositionCount() : 0;
}

// ---- The saved line

void TBookWindow::SaveLine() {
    TFile moves;
    if (moves.Create(LineMovesFile(itsBookName)) == 0) {
        // Each ply is stored as its move code in 4 bytes, lowest byte first, for plies 1 to
        // itsPlyCount. For example, 3 plies give 12 bytes, and an empty line writes no bytes. If a
        // file cannot be created, that part is skipped without a message.
        std::vector<std::uint8_t> bytes;
        for (int ply = 1; ply <= itsPlyCount; ++ply) {
            const std::uint32_t code = itsLine[std::size_t(ply)].itsMove.ToUint32();
            for (int shift = 0; shift < 32; shift += 8) bytes.push_back(std::uint8_t(code >> shift));
        }
        moves.WriteAt(0, bytes.data(), bytes.size());
        moves.Close();
    }
    TFile start;
    if (start.Create(LineStartFile(itsBookName)) == 0) {
        // The start file holds the 34 bytes of the packed start board.
        start.WriteAt(0, itsLine[0].itsBoard.itsBytes.data(), 34);
        start.Close();
    }
}

void TBookWindow::RestoreLine() {
    TFile start;
    // A missing or short start file leaves the line as it stands.
    if (start.Open(LineStartFile(itsBookName), TFileMode::kReadOnly) != 0) return;
    TPackedPosition board;
    std::size_t done = 0;
    if (start.ReadAt(0, board.itsBytes.data(), 34, &done) != 0 || done < 34) return;
    start.Close();
    int whiteKings = 0, blackKings = 0;
    // A board that fails the check but has at least one king on each side is still used after the
    // message.
    if (!CheckPosition(board, whiteKings, blackKings)) {
        Tell("Corrupt position");
        // A board without its kings cannot even be looked up; the line then starts afresh.
        if (whiteKings == 0 || blackKings == 0) return;
    }
    SetLineStart(board);

    // At most kMaxPlies moves are read, which is 2000 bytes. Bytes beyond that are ignored.
    std::vector<std::uint8_t> bytes(std::size_t(kMaxPlies) * 4);
    TFile moves;
    done = 0;
    // Without a moves file, done stays 0 and only the start board is restored.
    if (moves.Open(LineMovesFile(itsBookName), TFileMode::kReadOnly) == 0)
        moves.ReadAt(0, bytes.data(), bytes.size(), &done);
    moves.Close();
    // A trailing partial record is ignored. For example, done = 10 walks two moves.
    for (std::size_t at = 0; at + 4 <= done; at += 4) {
        // The walk follows book moves only. It stops at a position with no candidates or at a
        // saved move that is not one of its candidates.
        if (itsCurrentRecord.CandidateCount() == 0) break;
        const TPackedMove saved =
            TPackedMove::FromUint32(std::uint32_t(bytes[at]) | std::uint32_t(bytes[at + 1]) << 8 |
                                    std::uint32_t(bytes[at + 2]) << 16 | std::uint32_t(bytes[at + 3]) << 24);
        const int index = itsCurrentRecord.FindCandidate(saved);
        if (index < 0) break;
        // The record's candidate index is used directly on itsRows.
        const TCandidateRow& row = itsRows[std::size_t(index)];
        itsParser.SetMoveText(row.LineText());
        if (!itsParser.ParseMove()) {
            Tell("ForwardToEndOfGame() was passed an illegal move!");
            break;
        }
        if (!PlayMove(row.LineText(), row.itsMove, false)) break;
        // The new position is loaded after each ply so the next saved move is looked up among its
        // candidates.
        LoadCurrentPosition();
    }
}

// ---- The current position

void TBookWindow::PresetRecord(const TPackedPosition& board) {
    // The record is set up for a board the book has not filled in: no assessment, no rates, an
    // empty opening code, a backsolved count of 1, and no candidate rows.
    itsCurrentRecord.Clear();
    itsCurrentRecord.SetPosition(board);
    itsCurrentRecord.SetAssessment(kNoAssessment);
    itsCurrentRecord.SetInformantRate(kRateNone);
    itsCurrentRecord.SetBacksolvedRate(kRateNone);
    itsCurrentRecord.SetOpeningCode("");
    itsCurrentRecord.SetBacksolvedCount(1);
    itsRows.clear();
}

void TBookWindow::LoadCurrentPosition() {
    if (!BookOpen()) return;
    itsCurrentRecord.SetPosition(itsParser.CurrentPosition());
    itsBook->FillInEverything(itsCurrentRecord, itsComment);
    // Filling in the comment would otherwise count as an edit, and SaveCurrentRecord would then
    // write an unchanged record.
    itsComment->SetModified(false);
    itsOpeningCodeModified = false;
    BuildAllCandidateRows();
    SortCandidates();
    // The first candidate is highlighted, or nothing (-1) when there are no candidates.
    ShowCandidateList(itsCurrentRecord.CandidateCount() > 0 ? 0 : -1);
}

void TBookWindow::RefreshPosition() {
    if (!BookOpen()) return;
    View().ShowDiagramMarks(MarksOf(itsCurrentRecord.ScriptList()));
    if (itsPlyCount > 0) {
        const TPackedMove& last = itsLine[std::size_t(itsPlyCount)].itsMove;
        View().ShowLastMove(last.itsFrom, last.itsTo);
    } else {
        View().ShowLastMove(kNoSquare, kNoSquare);
    }
    // The remembered highlight move is highlighted again only if it is among the current record's
    // candidates.
    if (itsHighlightMove.itsFrom != kNoHighlight && itsCurrentRecord.CandidateCount() > 0) {
        const int index = itsCurrentRecord.FindCandidate(itsHighlightMove);
        if (index >= 0) SetHighlightedCandidate(index);
    }
    // A record with two or more take-back entries is reached by more than one move, and is shown
    // as a transposition.
    View().ShowTransposition(itsCurrentRecord.TakeBackCount() >= 2);
    View().ShowSideToMove(itsParser.WhiteToMove() ? Settings().WhiteLetter() : Settings().BlackLetter());
    ShowRates();
    // The grid and opening code are only marked stale here and are drawn later by DelayedRefresh.
    // The code is marked only when the pane text differs from the record's.
    itsGridStale = true;
    if (itsOpeningCodePane != itsCurrentRecord.OpeningCode()) itsOpeningCodeStale = true;
    View().StartDelayedRefresh();
    std::string name;
    itsBook->GetNameForThisBoard(itsParser.CurrentPosition(), name);
    View().ShowPositionName(name);
    View().ClearTrainingLabels();
}

void TBookWindow::ShowRates() {
    const int own = itsCurrentRecord.InformantRate();
    // Own rates outside 0..8 are shown as 9. For example, 12 becomes 9.
    View().ShowRates(own >= 0 && own <= 8 ? own : 9, RateFontCharacter(itsCurrentRecord.BacksolvedRate()),
                     AssessmentText(itsCurrentRecord.Assessment()), itsCurrentRecord.Certainty());
}

std::string TBookWindow::AssessmentText(int assessment) {
    if (assessment == kNoAssessment) return "";
    // Positive values get a '+'. For example, 3 gives "+3", -2 gives "-2" and 0 gives "0".
    // kNoAssessment gives an empty pane.
    return (assessment > 0 ? "+" : "") + std::to_string(assessment);
}

void TBookWindow::DrawBoard() {
    View().DrawDiagram(itsParser.CurrentPosition(), MarksOf(itsCurrentRecord.ScriptList()));
}

void TBookWindow::SaveCurrentRecord() {
    if (!BookOpen() || ReadOnly()) return;
    // A comment or opening-code edit marks the record dirty even if nothing else was changed.
    if (itsComment->Modified() || itsOpeningCodeModified) itsRecordDirty = true;
    if (!itsRecordDirty) return;
    // While training is active, a pending change is dropped without being written.
    if (itsTrainingActive) {
        itsRecordDirty = false;
        return;
    }
    TViewWait wait(View());
    // The record takes the parser's current position before writing, so the write goes to the
    // board on screen.
    itsCurrentRecord.SetPosition(itsParser.CurrentPosition());
    itsBook->UpdateEverything(itsCurrentRecord, itsComment);
    itsRecordDirty = false;
    itsComment->SetModified(false);
    itsOpeningCodeModified = false;
}

// ---- Ticks, activation and preferences

void TBookWindow::DelayedRefresh() {
    // The timer is stopped first, so each StartDelayedRefresh leads to at most one run.
    View().StopDelayedRefresh();
    if (!BookOpen()) return;
    if (itsGridStale) {
        ShowGrid();
        itsGridStale = false;
    }
    if (itsOpeningCodeStale) {
        // The pane keeps at most kMaxOpeningCodePane characters. For example, a 12-character code
        // shows its first 9.
        itsOpeningCodePane = itsCurrentRecord.OpeningCode().substr(0, kMaxOpeningCodePane);
        View().ShowOpeningCode(itsOpeningCodePane);
        itsOpeningCodeStale = false;
    }
    if (itsEngines != nullptr && itsEngines->AnyRunning())
        itsEngines->SendPosition(itsParser.CurrentFEN(), itsPlyCount, itsParser.WhiteToMove());
}

void TBookWindow::Activate() {
    if (!BookOpen()) return;
    // Edits not yet written would be lost by the reload.
    SaveCurrentRecord();
    LoadCurrentPosition();
    RefreshPosition();
    DrawBoard();
}

void TBookWindow::Deactivate() {
    SaveCurrentRecord();
}

void TBookWindow::ApplyPreferences() {
    // The piece letters are updated before the rows are rebuilt, so candidate texts use the new
    // letters. The highlighted index is kept.
    SetParserLetters(itsParser);
    View().PreferencesChanged();
    if (!BookOpen()) return;
    BuildAllCandidateRows();
    SortCandidates();
    ShowCandidateList(itsHighlighted);
    itsGridStale = true;
    View().StartDelayedRefresh();
}

// ---- The past-moves grid

void TBookWindow::GridCellOfPly(int ply, int& row, int& column) const {
    // When Black starts, the first cell holds "1. ...", so every ply moves one cell on. For
    // example, with Black starting, ply 1 is row 0 column 1 and ply 2 is row 1 column 0.
    const int cell = ply - 1 + (itsLine[0].itsBoard.WhiteToMove() ? 0 : 1);
    row = cell / 2;
    column = cell % 2;
}

std::vector<TGridRow> TBookWindow::GridRows() const {
    const bool blackStarts = !itsLine[0].itsBoard.WhiteToMove();
    // The grid has at least 3 rows. For example, 5 plies give max(3, 3 + 1) = 4 rows.
    std::vector<TGridRow> rows(std::size_t(std::max(3, (itsPlyCount + 1) / 2 + 1)));
    if (blackStarts) rows[0][0] = "1. ...";
    for (int ply = 1; ply <= itsPlyCount; ++ply) {
        int row = 0, column = 0;
        GridCellOfPly(ply, row, column);
        if (std::size_t(row) >= rows.size()) rows.resize(std::size_t(row) + 1);
        const std::string& text = itsLine[std::size_t(ply)].itsText;
        // Only the text before the first ',' is shown, which drops the closing ",".
        std::string cell = text.substr(0, text.find(','));
        // White-column cells get the move number. For example, with White starting, ply 3 gives
        // "2."; with Black starting, ply 2 gives (2 + 2) / 2 = "2.".
        if (column == 0) cell = std::to_string(blackStarts ? (ply + 2) / 2 : (ply + 1) / 2) + "." + cell;
        rows[std::size_t(row)][std::size_t(column)] = cell;
    }
    return rows;
}

void TBookWindow::ShowGrid() {
    // The selected cell is the last ply's cell. With no plies it is row 0 when Black starts and no
    // row (-1) otherwise. The top row shown is two above the selection, but never below 0.
    int row = -1, column = 0;
    if (itsPlyCount > 0)
        GridCellOfPly(itsPlyCount, row, column);
    else if (!itsLine[0].itsBoard.WhiteToMove())
        row = 0;
    View().ShowGrid(GridRows(), row, column, std::max(0, row - 2));
}

void TBookWindow::GridClicked(int row, int column) {
    // A click only ever steps back. The target ply is clamped at 0, and a cell at or beyond the
    // current ply changes nothing.
    int ply = 2 * row + column - (itsLine[0].itsBoard.WhiteToMove() ? 0 : 1);
    ply = std::max(ply, 0);
    while (itsPlyCount > ply) BackOnePly();
}

} // namespace marvek
