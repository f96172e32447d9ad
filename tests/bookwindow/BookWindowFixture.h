// A book window on a book in a scratch folder, with a view that keeps what it was told to show.
#pragma once

#include "src/book/Book2.h"
#include "src/bookwindow/BookWindow.h"
#include "src/services/Settings.h"
#include "src/storage/StorageSession.h"
#include "tests/support/ChessFixtures.h"
#include "tests/support/RecordingUserInterface.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <sstream>

namespace marvek::test {

// A candidate row in one line for comparing: "Nf3!? rate 3 count 12 +35 gyr G" (marks and the
// in-game "G" only when set, "none" for no assessment).
inline std::string RowSummary(const TCandidateRow& row) {
    std::string text =
        row.MoveText() + " rate " + std::to_string(row.itsRate) + " count " + std::to_string(row.itsCount) +
        " " + (row.itsAssessment == kNoAssessment ? "none" : CandidateAssessmentText(row.itsAssessment));
    // Always written in the order green, yellow, red, whatever order they were set in.
    const std::string marks =
        std::string(row.itsGreen ? "g" : "") + (row.itsYellow ? "y" : "") + (row.itsRed ? "r" : "");
    if (!marks.empty()) text += " " + marks;
    if (row.itsInGame) text += " G";
    return text;
}

// Keeps the last thing the window asked to show for each part of the view, for tests to compare.
class TRecordingBookView : public TBookWindowView {
public:
    // Keeps the rows themselves and a one-line summary of each.
    void ShowCandidates(const std::vector<TCandidateRow>& rows) override {
        itsRows = rows;
        itsCandidates.clear();
        for (const TCandidateRow& row : rows) itsCandidates.push_back(RowSummary(row));
    }
    void HighlightCandidate(int index) override { itsHighlighted = index; }
    void ShowGrid(const std::vector<TGridRow>& rows, int row, int column, int topRow) override {
        itsGrid = rows;
        itsGridRow = row;
        itsGridColumn = column;
        itsGridTop = topRow;
    }
    void ShowTransposition(bool on) override { itsTransposition = on; }
    void ShowSideToMove(char letter) override { itsSideToMove = letter; }
    void ShowRates(int own, char backsolved, const std::string& assessment, int certainty) override {
        itsOwnRate = own;
        itsBacksolved = backsolved;
        itsAssessment = assessment;
        itsCertainty = certainty;
    }
    void ShowOpeningCode(const std::string& code) override { itsOpeningCode = code; }
    void DrawDiagram(const TPackedPosition& position, const TSquareMarks& marks) override {
        itsDiagram = position;
        itsMarks = marks;
        // Counts full redraws. ShowDiagramMarks updates the marks without adding to this count.
        ++itsDraws;
    }
    void ShowDiagramMarks(const TSquareMarks& marks) override { itsMarks = marks; }
    void PutDiagramPieceBack() override { ++itsPutBacks; }
    void StartDelayedRefresh() override { itsTimerRunning = true; }
    void StopDelayedRefresh() override { itsTimerRunning = false; }
    void ShowMoveEntryNote(const std::string& text) override { itsMoveEntryNote = text; }
    void ShowLastMove(TSquare from, TSquare to) override { itsLastMove = {from, to}; }

    std::vector<TCandidateRow> itsRows;
    // The rows as RowSummary writes them.
    std::vector<std::string> itsCandidates;
    // -1 means no candidate is highlighted, which is also the state before any call.
    int itsHighlighted = -1;
    std::vector<TGridRow> itsGrid;
    int itsGridRow = -1, itsGridColumn = -1, itsGridTop = -1;
    bool itsTransposition = false;
    char itsSideToMove = 0;
    int itsOwnRate = -1;
    char itsBacksolved = 0;
    std::string itsAssessment;
    int itsCertainty = -1;
    std::string itsOpeningCode;
    TPackedPosition itsDiagram;
    TSquareMarks itsMarks;
    int itsDraws = 0;
    int itsPutBacks = 0;
    bool itsTimerRunning = false;
    std::string itsMoveEntryNote;
    // kNoSquare until a last move is shown.
    std::array<TSquare, 2> itsLastMove{kNoSquare, kNoSquare};
};

class BookWindowFixture : public ::testing::Test {
protected:
    // Copies the global settings at construction and restores them in the destructor, so settings
    // a test changes do not reach the next test.
    BookWindowFixture() { itsSaved = Settings(); }
    ~BookWindowFixture() override {
        // The window is closed before the settings are restored, so whatever it does on closing
        // still sees the test's settings.
        itsWindow.reset();
        Settings() = itsSaved;
    }
    // Each test starts on a new, writable book.
    void SetUp() override { OpenWindow(true, false); }

    std::string Path() const { return itsFolder / "Book"; }
    void OpenWindow(bool isNew, bool readOnly) {
        itsWindow = std::make_unique<TBookWindow>();
        itsWindow->SetView(&itsView);
        itsWindow->OpenBook(Path(), {.itsNew = isNew, .itsReadOnly = readOnly});
    }
    // The old window is destroyed first, so it finishes with the book before the book is opened
    // again.
    void Reopen(bool readOnly = false) {
        itsWindow.reset();
        OpenWindow(false, readOnly);
    }
    // Types each move of a line such as "e4 e5 Nf3".
    void Type(const std::string& line) {
        // The line is split on whitespace, and each token is entered as one typed move.
        std::istringstream moves(line);
        std::string move;
        while (moves >> move) itsWindow->EnterTypedMove(move);
    }
    // Only the text of each message the user interface recorded, in the order shown.
    std::vector<std::string> Texts() const {
        std::vector<std::string> texts;
        for (const auto& shown : itsUi.itsShown) texts.push_back(shown.itsText);
        return texts;
    }
    // The move texts of the candidates, with their symbols.
    std::vector<std::string> Moves() const {
        std::vector<std::string> moves;
        for (const TCandidateRow& row : itsView.itsRows) moves.push_back(row.MoveText());
        return moves;
    }
    TBookWindow& Window() { return *itsWindow; }

    testsupport::TScratchFolder itsFolder;
    // Declared after the folder, so it is destroyed before the folder.
    TStorageSession itsStorage;
    // Records the messages shown; Texts reads them from here.
    testsupport::TRecordingUserInterface itsUi;
    TRecordingBookView itsView;
    // Declared after the view it points to, so it is destroyed first. The destructor also resets
    // it explicitly.
    std::unique_ptr<TBookWindow> itsWindow;
    TSettings itsSaved;
};

} // namespace marvek::test
