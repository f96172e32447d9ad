/*
 * Adds the "book export-line" and "book export" subcommands under the "book" subcommand. Each
 * parses its options into a shared TExportOptions, copies the stored settings, and overlays the
 * tags given on the command line through ApplyTags. It then opens the book read-only while a
 * TStorageSession lives and passes a start position to an exporter that writes PGN to FILE.
 * export-line replays its move text to get English notation and optional comments, while export
 * walks the book below the position with a console progress line. The result is 0 on success and 1
 * when writing fails or the export is not complete.
 */
#include "ExportCommands.h"

#include <iostream>
#include <memory>
#include <sstream>
#include <string>

#include "Arguments.h"
#include "src/book/Book2.h"
#include "src/pgn/BookToPGNExporter.h"
#include "src/pgn/LineExporter.h"
#include "src/pgn/PGNHeader.h"
#include "src/platform/Errors.h"
#include "src/platform/File.h"
#include "src/platform/FileSystem.h"
#include "src/services/ConsoleUserInterface.h"
#include "src/services/Settings.h"
#include "src/storage/Isam.h"
#include "src/storage/StorageSession.h"

namespace marvek::cli {

namespace {

// One set of parsed option values per subcommand, held in a shared_ptr so the callback sees what
// CLI11 wrote into it; itsLine is the raw move text, split on whitespace later.
struct TExportOptions {
    std::string itsBook;
    std::string itsFile;
    std::string itsFen;
    std::string itsLine;
    bool itsErase = false;
    bool itsComments = false;
    std::string itsEvent, itsSite, itsWhite, itsBlack, itsDate, itsRound, itsResult, itsEco;
};

// Tag options that are given replace the stored export tags for this run only; the stored
// settings are not written back.
void ApplyTags(const CLI::App& cmd, const TExportOptions& o, TSettings& settings) {
    // An option counts as given when it appears on the command line, so "--event ''" still
    // replaces the stored tag with an empty one.
    auto given = [&cmd](const char* name) { return cmd.count(name) > 0; };
    if (given("--event")) settings.SetPgnExportEvent(o.itsEvent);
    if (given("--site")) settings.SetPgnExportSite(o.itsSite);
    if (given("--white")) settings.SetPgnExportWhite(o.itsWhite);
    if (given("--black")) settings.SetPgnExportBlack(o.itsBlack);
    if (given("--date")) settings.SetPgnExportDate(o.itsDate);
    if (given("--round")) settings.SetPgnExportRound(o.itsRound);
    if (given("--eco")) settings.SetPgnExportEco(o.itsEco);
    if (given("--result")) settings.SetPgnExportResult(ResultCode(o.itsResult));
    // Set whether or not --erase was given, so a stored erase setting never carries into a run
    // without the flag.
    settings.SetPgnExportErase(o.itsErase);
}

// Writes the moves of --line from --fen (or the start position) as one game.
void RunExportLine(const CLI::App& cmd, const TExportOptions& o, int& result) {
    // An empty --fen means the standard start position; "startpos" and FEN text go through
    // ReadFenArgument.
    TPackedPosition start = o.itsFen.empty() ? StartPosition() : ReadFenArgument(o.itsFen);
    // A copy, so the tag changes below reach only this exporter and never the global settings.
    TSettings settings = Settings();
    ApplyTags(cmd, o, settings);

    // Kept alive for the whole function, so it outlives every use of the book opened after it.
    TStorageSession storage;
    TBook2 book;
    OpenBookFor(book, BookArgument(o.itsBook), TBookAccess::kRead);

    // Moves are read in the user's letters and written in English ones, as PGN wants.
    TChessParser reader;
    UseSettingsLetters(reader);
    reader.LoadPosition(start);
    TChessParser writer;
    std::vector<std::string> startComment =
        o.itsComments ? TLineExporter::CommentLines(book, start) : std::vector<std::string>();
    std::vector<TLineExporter::TPly> plies;
    std::istringstream moves(o.itsLine);
    std::string move;
    while (moves >> move) {
        bool legal = false;
        // Coordinate moves are judged legal when they yield non-empty notation; other text goes
        // through the parser in the user's letters.
        if (IsCoordinateMove(move)) {
            legal = !reader.CoordinateToNotation(move).empty();
        } else {
            reader.SetMoveText(move);
            legal = reader.ParseMove();
        }
        if (!legal) throw EMarvekError("illegal move: " + move);
        // The writer must see the position before the move, so this and NotationFor come before
        // ApplyMove; after it, the move would be rendered from the wrong position.
        writer.LoadPosition(reader.CurrentPosition());
        std::string text = writer.NotationFor(reader.GetChessMove());
        reader.ApplyMove();
        // Each ply carries the comments of the position its move leads to.
        plies.push_back({text, o.itsComments ? TLineExporter::CommentLines(book, reader.CurrentPosition())
                                             : std::vector<std::string>()});
    }
    // Every comment has been read by now, so the book can close before the file is written.
    book.Close();

    TLineExporter exporter(settings);
    // A failed export gives exit status 1 with no message printed here.
    if (!exporter.Export(o.itsFile, start, startComment, plies)) {
        result = 1;
        return;
    }
    std::cout << "exported " << plies.size() << (plies.size() == 1 ? " ply to " : " plies to ") << o.itsFile
              << '\n';
    result = 0;
}

// export-line needs BOOK even without --comments, since the book is opened on every run.
void AddExportLineCommand(CLI::App& book, int& result) {
    auto o = std::make_shared<TExportOptions>();
    auto* cmd =
        book.add_subcommand("export-line", "Write a line of moves as one PGN game (appended to the file)");
    cmd->add_option("BOOK", o->itsBook, "Path of the book (for the comments)")->required();
    cmd->add_option("FILE", o->itsFile, "The PGN file")->required();
    cmd->add_option("--line", o->itsLine, "The moves, such as \"e4 e5 Nf3\"");
    cmd->add_option("--fen", o->itsFen, "The line starts from this position (FEN or startpos)");
    cmd->add_flag("--comments", o->itsComments, "Write the positions' comments");
    cmd->add_flag("--erase", o->itsErase, "Replace the file instead of appending to it");
    cmd->add_option("--event", o->itsEvent, "Tag Event");
    cmd->add_option("--site", o->itsSite, "Tag Site");
    cmd->add_option("--white", o->itsWhite, "Tag White");
    cmd->add_option("--black", o->itsBlack, "Tag Black");
    cmd->add_option("--date", o->itsDate, "Tag Date, MM/DD/YYYY or YYYY.MM.DD");
    cmd->add_option("--round", o->itsRound, "Tag Round");
    cmd->add_option("--result", o->itsResult, "Tag Result and the game's end")
        ->check(CLI::IsMember({"1-0", "0-1", "1/2-1/2", "*"}));
    cmd->add_option("--eco", o->itsEco, "Tag ECO");
    cmd->callback([o, cmd, &result] { RunExportLine(*cmd, *o, result); });
}

} // namespace

void AddExportCommands(CLI::App& app, int& result) {
    // The "book" subcommand must already be on app when this runs; the export commands are added
    // under it.
    CLI::App* book = app.get_subcommand("book");
    AddExportLineCommand(*book, result);
    auto o = std::make_shared<TExportOptions>();
    auto* cmd = book->add_subcommand(
        "export", "Write the book's tree below a position as one PGN game (appended to the file)");
    cmd->add_option("BOOK", o->itsBook, "Path of the book")->required();
    cmd->add_option("FILE", o->itsFile, "The PGN file")->required();
    auto* fen = cmd->add_option("--fen", o->itsFen, "Start from this position (FEN or startpos)");
    // --fen and --line cannot both be given; with neither, PositionArgument decides the start.
    cmd->add_option("--line", o->itsLine, "Start from the position after these moves, such as \"e4 e5\"")
        ->excludes(fen);
    cmd->add_flag("--erase", o->itsErase, "Replace the file instead of appending to it");
    cmd->add_option("--event", o->itsEvent, "Tag Event (at most 65 characters)");
    cmd->add_option("--site", o->itsSite, "Tag Site (at most 65 characters)");
    cmd->add_option("--white", o->itsWhite, "Tag White (at most 65 characters)");
    cmd->add_option("--black", o->itsBlack, "Tag Black (at most 65 characters)");
    cmd->add_option("--date", o->itsDate, "Tag Date, YYYY.MM.DD")
        ->check(CLI::Validator(
            [](std::string& text) -> std::string {
                // Only the shape is checked: ten characters with dots at offsets 4 and 7, so
                // "abcd.ef.gh" passes.
                if (text.size() != 10 || text[4] != '.' || text[7] != '.') return "the date is YYYY.MM.DD";
                return {};
            },
            "YYYY.MM.DD"));
    cmd->add_option("--round", o->itsRound, "Tag Round (at most 2 characters)")
        ->check(CLI::Validator(
            [](std::string& text) -> std::string {
                // An empty round passes; "123" is refused.
                return text.size() > 2 ? "a round has at most 2 characters" : std::string();
            },
            "ROUND"));
    cmd->add_option("--result", o->itsResult, "Tag Result and the game's end")
        ->check(CLI::IsMember({"1-0", "0-1", "1/2-1/2", "*"}));
    cmd->add_option("--eco", o->itsEco, "Tag ECO (at most 9 characters)");
    cmd->callback([o, cmd, &result] {
        // The start is either the given FEN or the position reached by playing --line.
        TPackedPosition start = PositionArgument(o->itsFen, o->itsLine);
        TSettings settings = Settings();
        ApplyTags(*cmd, *o, settings);

        TStorageSession storage;
        TBook2 book;
        OpenBookFor(book, BookArgument(o->itsBook), TBookAccess::kRead);

        TBookToPGNExporter exporter(settings);
        TConsoleProgress progress;
        bool written = exporter.Export(book, start, o->itsFile, &progress);
        // Taken before Close, since the name is printed after the book is closed.
        std::string bookName = book.ExpandedName();
        book.Close();
        if (!written) {
            result = 1;
            return;
        }
        using TOutcome = TBookToPGNExporter::TOutcome;
        // The count is printed even for a stopped or incomplete export, with the outcome added
        // after the file name.
        const int count = exporter.PositionsProcessed();
        std::cout << "exported " << count << (count == 1 ? " position from " : " positions from ") << bookName
                  << " to " << o->itsFile;
        switch (exporter.Outcome()) {
        case TOutcome::kComplete: std::cout << '\n'; break;
        case TOutcome::kStopped: std::cout << " (stopped)\n"; break;
        default: std::cout << " (incomplete)\n"; break;
        }
        // A stopped export also gives status 1, even though its partial output is on disk.
        result = exporter.Outcome() == TOutcome::kComplete ? 0 : 1;
    });
}

} // namespace marvek::cli
