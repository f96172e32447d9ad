/*
 * Registers an "import" subcommand under the "book" command, which must already be registered when
 * this runs, and carries out a PGN import into a book when that subcommand is chosen. CLI11 writes
 * the parsed values into a shared TImportArguments, and the callback passes them to RunImport.
 * RunImport lays them over the import options, marks and naming kept in the settings, opens the
 * book for writing and runs TPGNImporter with a console progress line. Games from standard input
 * are first copied to a work file, because the importer takes a path. The exit code goes back
 * through the caller's `result`.
 */
#include "PgnCommands.h"

#include <algorithm>
#include <cstring>
#include <iostream>
#include <limits>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "Arguments.h"
#include "src/book/Book2.h"
#include "src/book/RichTextBuffer.h"
#include "src/pgn/ClipboardWorkFile.h"
#include "src/pgn/PGNImporter.h"
#include "src/platform/Clock.h"
#include "src/platform/Errors.h"
#include "src/platform/File.h"
#include "src/platform/FileSystem.h"
#include "src/services/ConsoleUserInterface.h"
#include "src/services/MessageNumbers.h"
#include "src/services/Settings.h"
#include "src/services/StringTable.h"
#include "src/storage/Isam.h"
#include "src/storage/StorageSession.h"

namespace marvek::cli {

namespace {

// The console progress line with the import's speed beside its counters; the file name and the
// players are left out so that the line fits a terminal.
class TImportProgress : public TConsoleProgress {
public:
    // Records the start tick, which the games-per-second counter measures from.
    void Start(const std::string& title) override {
        TConsoleProgress::Start(title);
        itsStart = TickCount();
    }
    void SetText(int, const std::string&) override {}
    // Only the "Games Imported:" counter drives the rate, computed as value*1000/elapsed. For
    // example, 5000 games after 2000 ticks shows 2500. The elapsed > 0 test avoids a division by
    // zero when an update comes in the same tick as Start.
    void SetCounter(const std::string& caption, int64_t value) override {
        TConsoleProgress::SetCounter(caption, value);
        if (caption != "Games Imported:") return;
        int64_t elapsed = TickCount() - itsStart;
        if (elapsed > 0) TConsoleProgress::SetCounter("Games/s:", value * 1000 / elapsed);
    }

private:
    // Zero until Start runs. Counters before Start would measure from tick zero.
    int64_t itsStart = 0;
};

// Raw values that CLI11 fills in. The optionals and the two header flags tell "not given" apart
// from a given value, so the settings keep their say unless an option overrides them. When both
// header flags are false, the settings value stands.
struct TImportArguments {
    std::string itsBook;
    std::string itsFile;
    std::optional<int32_t> itsPlies;
    bool itsHeader = false;
    bool itsNoHeader = false;
    std::optional<std::string> itsMarks;
    std::string itsWhite;
    std::string itsBlack;
    std::optional<std::string> itsNaming;
    bool itsWriteLine = false;
};

// Splits on commas and turns on each named colour, so "green,red" sets two colours; repeats are
// harmless. The loop runs while start <= size, so "" or a trailing comma yields an empty word,
// which throws. The ValidationError is a CLI11 ParseError, so main exits with 2.
TNoveltyColours MarksArgument(const std::string& text) {
    TNoveltyColours colours{false, false, false};
    if (text == "none") return colours;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = std::min(text.find(',', start), text.size());
        std::string word = text.substr(start, end - start);
        if (word == "green")
            colours.itsGreen = true;
        else if (word == "yellow")
            colours.itsYellow = true;
        else if (word == "red")
            colours.itsRed = true;
        else
            throw CLI::ValidationError("--mark",
                                       "expected green, yellow and red separated by commas, or none");
        start = end + 1;
    }
    return colours;
}

// Takes a name or its index, so "white" and "2" both give TNamingStyle(2). A name's position in
// kNames is the value it is cast to.
TNamingStyle NamingArgument(const std::string& text) {
    static const char* const kNames[] = {"none", "sequential", "white", "black", "white-black", "fen"};
    for (int i = 0; i < 6; ++i)
        if (text == kNames[i] || text == std::to_string(i)) return TNamingStyle(i);
    throw CLI::ValidationError("--naming", "expected none, sequential, white, black, white-black or fen");
}

void RunImport(const TImportArguments& a, int& result) {
    TPGNImportOptions options = TPGNImportOptions::FromSettings(Settings());
    // The range check on --plies admits 0.
    if (a.itsPlies) options.itsPlyLimit = *a.itsPlies;
    if (a.itsHeader) options.itsHeaderInComment = true;
    // CLI11's excludes lets at most one of the two header flags be set, so these two lines never
    // conflict.
    if (a.itsNoHeader) options.itsHeaderInComment = false;
    if (a.itsNaming) options.itsNamingStyle = NamingArgument(*a.itsNaming);
    TNoveltyColours colours{Settings().MarkNewCandidatesGreen(), Settings().MarkNewCandidatesYellow(),
                            Settings().MarkNewCandidatesRed()};
    if (a.itsMarks) colours = MarksArgument(*a.itsMarks);
    // --white and --black exclude each other. With neither, the filter is kNone and player is
    // empty.
    TPlayerFilter filter = !a.itsWhite.empty()   ? TPlayerFilter::kWhite
                           : !a.itsBlack.empty() ? TPlayerFilter::kBlack
                                                 : TPlayerFilter::kNone;
    std::string player = !a.itsWhite.empty() ? a.itsWhite : a.itsBlack;

    std::string base = BookArgument(a.itsBook);
    if (!TBook2::Exists(base))
        throw EMarvekError("no book at " + base + " (its file " + base + ".2MD is missing)");
    // "-" reads the games from standard input; the importer reads a file, so the text goes to a
    // work file of this import's own in the program folder first.
    const bool fromInput = a.itsFile == "-";
    std::string pgnFile = a.itsFile;
    std::unique_ptr<TClipboardWorkFile> workFile;
    // All of standard input is read into memory before the import starts.
    if (fromInput) {
        std::ostringstream text;
        text << std::cin.rdbuf();
        workFile = std::make_unique<TClipboardWorkFile>(text.str());
        pgnFile = workFile->Path();
        // An empty work-file path means the text could not be written.
        if (pgnFile.empty()) throw EMarvekError("could not write the standard input to a work file");
    }
    const std::string shownName = fromInput ? std::string("standard input") : a.itsFile;
    if (!FileExists(pgnFile)) throw EMarvekError("no PGN file at " + a.itsFile);

    // The storage session is declared before the book, so it is destroyed after it and outlives
    // every book operation.
    TStorageSession storage;
    TBook2 book;
    OpenBookFor(book, base, TBookAccess::kWrite);
    TRichTextBuffer comment;
    TImportProgress progress;
    TPGNImporter importer(options, &progress);
    TPGNImportResult outcome =
        importer.Import(book, comment, player, filter, a.itsWriteLine, colours, pgnFile);

    // Names taken by a sequential naming advance the number the next import starts from.
    if (importer.Options().itsSequentialNumber != options.itsSequentialNumber) {
        Settings().SetPgnImportNextSequentialNumber(importer.Options().itsSequentialNumber);
        SavePreferences();
    }
    // Nothing found, no read error and no stop: the import reports no summary and exits with 1.
    if (outcome.itsGamesFound == 0 && outcome.itsReadError == 0 && !outcome.itsStopped) {
        std::cerr << "no game was found in " << shownName << '\n';
        result = 1;
        return;
    }
    std::string message = TPGNImporter::ImportMessage(outcome.itsGamesRead, shownName, book.BaseName());
    // Carriage returns are dropped, so the terminal receives only line feeds.
    message.erase(std::remove(message.begin(), message.end(), '\r'), message.end());
    std::cout << message << '\n';
    for (const std::string& note : TPGNImporter::ImportNotes(outcome)) std::cerr << note << '\n';
    if (outcome.itsBadFenGames > 0)
        std::cerr << outcome.itsBadFenGames << (outcome.itsBadFenGames == 1 ? " game was" : " games were")
                  << " skipped: the FEN tag is not a position that can be played\n";
    // Only one of the outcomes below sets the code, checked in this order: disk full, then read
    // error, then stop.
    result = 0;
    if (outcome.itsDiskFull) {
        std::cerr << LoadMessage(kMsgNotEnoughDiskSpace) << '\n';
        result = 1;
    } else if (outcome.itsReadError != 0) {
        std::cerr << "reading " << shownName << " failed: " << std::strerror(outcome.itsReadError)
                  << "; the games before the failure are in the book\n";
        result = 1;
    } else if (outcome.itsStopped) {
        std::cerr << "stopped; the games read so far are in the book\n";
        // 130 follows the shell convention for a run ended by an interrupt (128 + SIGINT).
        result = 130;
    }
}

} // namespace

// The arguments sit behind a shared_ptr because the callback outlives this function and CLI11
// writes into them at parse time. `result` is captured by reference, so it must live as long as
// the app.
void AddPgnCommands(CLI::App& app, int& result) {
    CLI::App* book = app.get_subcommand("book");
    auto a = std::make_shared<TImportArguments>();
    auto* cmd = book->add_subcommand("import", "Import the games of a PGN file into a book");
    cmd->add_option("BOOK", a->itsBook, "Path of the book")->required();
    cmd->add_option("FILE", a->itsFile, "The PGN file, or - for standard input")->required();
    cmd->add_option("--plies", a->itsPlies, "Main-line plies to import per game (default: the settings)")
        ->check(CLI::Range(0, std::numeric_limits<int32_t>::max()));
    auto* header =
        cmd->add_flag("--header-comment", a->itsHeader, "Put the game header in the last position's comment");
    cmd->add_flag("--no-header-comment", a->itsNoHeader, "Leave the game header out")->excludes(header);
    cmd->add_option("--mark", a->itsMarks,
                    "Marks of added candidates: green, yellow, red separated by commas, or none");
    auto* white = cmd->add_option("--white", a->itsWhite, "Import only the games this player had White in");
    cmd->add_option("--black", a->itsBlack, "Import only the games this player had Black in")
        ->excludes(white);
    cmd->add_option(
        "--naming", a->itsNaming,
        "How positions from FEN tags are named: none, sequential, white, black, white-black, fen");
    cmd->add_flag("--write-line", a->itsWriteLine,
                  "Save the line up to the first new move as the book's line, for the book window");
    cmd->callback([a, &result] { RunImport(*a, result); });
}

} // namespace marvek::cli
