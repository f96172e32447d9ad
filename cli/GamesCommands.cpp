// The "games" commands of marvek-cli: indexing PGN files, searching game files, the game-file list.
#include "GamesCommands.h"

#include <unistd.h>

#include <cerrno>

#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "src/chess/ChessParser.h"
#include "src/chess/ChessPosition.h"
#include "src/games/GameFileList.h"
#include "src/games/GameIndex.h"
#include "src/games/GameList.h"
#include "src/games/GameSearch.h"
#include "src/games/PGN2GM2Converter.h"
#include "src/platform/Errors.h"
#include "src/platform/File.h"
#include "src/platform/FileSystem.h"
#include "src/platform/Utf8.h"
#include "src/services/ConsoleUserInterface.h"
#include "src/storage/Isam.h"
#include "src/storage/StorageSession.h"

namespace marvek::cli {

namespace {

// Paths are kept absolute in the list, so that it means the same from any folder.
std::string AbsolutePath(const std::string& path) {
    // The error_code overload does not throw; on error the path is returned as given. Otherwise
    // "." and ".." are removed, so "/a/b/../c.pgn" becomes "/a/c.pgn".
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(path, error);
    return error ? path : absolute.lexically_normal().string();
}

// Indexes a PGN file with the progress line; prints what it did. False when a message ended it.
bool IndexFile(const std::string& file, int& result) {
    // Exit codes: 1 when the build fails, 130 when it was stopped after building part of the
    // index, and 0 otherwise.
    TConsoleProgress progress;
    TPGN2GM2Converter converter(&progress, 0);
    TConversionResult outcome;
    bool built = converter.BuildIndex(file, &outcome);
    // A build that failed leaves the file unindexed: its count of games would mislead.
    if (built)
        std::cout << outcome.itsGamesConverted << " games converted in " << outcome.itsSeconds << " seconds"
                  << (outcome.itsStopped ? " (stopped)" : "") << '\n';
    result = !built ? 1 : outcome.itsStopped ? 130 : 0;
    return built;
}

// Only a console user interface takes the answer policy; with any other interface the flag has no
// effect.
void UseYesPolicy(bool yes) {
    if (!yes) return;
    if (auto* console = dynamic_cast<TConsoleUserInterface*>(&UserInterface()))
        console->SetPolicy(TAnswerPolicy::kYes);
}

// The loop runs at most twice: on the first pass a damaged PGN index may be rebuilt and the file
// looked at again, and on the second a still-damaged index is only reported. GM2 files are never
// rebuilt, only reported.
void RunStatus(const std::string& file, bool yes, int& result) {
    if (!FileExists(file)) throw EMarvekError("no game file at " + file);
    UseYesPolicy(yes);
    bool pgn = TGameIndex::KindOf(file) == TGameFileKind::kPGN;
    TStorageSession storage;
    // A damaged index is built again when the user agrees, once.
    bool buildFailed = false;
    for (int attempt = 0;; ++attempt) {
        // Held while the index is looked at, so that no build is halfway through it.
        TFile held;
        // EWOULDBLOCK from the read lock means another process holds the index, and that is
        // reported as "in use".
        if (pgn && TGameIndex::LockForReading(file, held) == EWOULDBLOCK)
            throw EMarvekError(TGameIndex::InUseText(file));
        bool indexed = pgn && TGameIndex::IsIndexed(file);
        TIndexCheck check = TGameIndex::Check(file);
        if (check.itsHealth == TIndexHealth::kInUse) throw EMarvekError(TGameIndex::InUseText(file));
        bool damaged = check.itsHealth == TIndexHealth::kDamaged;
        if (damaged && pgn && attempt == 0) {
            // The read lock is released before the rebuild so the build is not blocked by this
            // process's own lock.
            held.Close();
            if (UserInterface().AskYesNo(TGameIndex::DamagedText(file, check.itsFault) +
                                         "  Rebuild it now?")) {
                int built = 0;
                // The build's exit status is dropped; only whether it failed is kept, to make the
                // final result 1.
                buildFailed = !IndexFile(file, built);
                continue;
            }
        } else if (damaged) {
            std::cerr << TGameIndex::DamagedText(file, check.itsFault) << '\n';
        }
        std::cout << "file: " << file << '\n';
        std::cout << "indexed: " << (damaged ? "damaged" : indexed ? "yes" : "no") << '\n';
        // The game count is printed only for a sound index; a damaged or in-use one has no count
        // to trust.
        if (check.itsHealth == TIndexHealth::kSound) std::cout << "games: " << check.itsGames << '\n';
        uint32_t stamp = 0;
        if (FileStamp(file, &stamp) == 0) std::cout << "stamp: " << stamp << '\n';
        std::string control;
        // At most 8 bytes are read and only a control file of exactly 4 bytes is shown. Its bytes
        // are read low byte first, so bytes 01 00 00 00 print as 1.
        if (ReadFileBytes(TGameIndex::ControlFileName(file), &control, 8) == 0 && control.size() == 4) {
            uint32_t stored = 0;
            for (int i = 3; i >= 0; --i) stored = stored << 8 | uint8_t(control[std::size_t(i)]);
            std::cout << "indexed stamp: " << stored << '\n';
        }
        result = damaged || buildFailed ? 1 : 0;
        return;
    }
}

// Search options as typed: the four range texts are split by SplitRange, itsResults is matched by
// substring, and an empty itsFiles means the saved list is used.
struct TSearchArguments {
    std::vector<std::string> itsFiles;
    std::string itsWhite, itsBlack, itsEco, itsYear, itsResults, itsMoves, itsPGN;
    bool itsJson = false;
    bool itsYes = false;
};

// "A..B" gives from "A" and to "B"; "A" gives from "A" and an empty to; "..B" gives an empty from
// and to "B".
void SplitRange(const std::string& text, std::string& from, std::string& to) {
    std::size_t dots = text.find("..");
    from = text.substr(0, dots);
    to = dots == std::string::npos ? std::string() : text.substr(dots + 2);
}

// "e4 c5 Nf3" as the move string the Moves key holds, without its line end.
std::string MoveOrderArgument(const std::string& line) {
    TChessParser parser;
    parser.SetPieceLetters(kEnglishLetters);
    parser.LoadPosition(StartPosition());
    std::vector<TPackedMove> moves;
    std::size_t at = 0;
    while ((at = line.find_first_not_of(' ', at)) != std::string::npos) {
        // find returns npos for the last word, and min clamps it to the string's end.
        std::size_t end = std::min(line.find(' ', at), line.size());
        std::string word = line.substr(at, end - at);
        at = end;
        parser.SetMoveText(word);
        if (!parser.ParseMove())
            throw CLI::ValidationError("--moves", "the move " + word + " is not legal there");
        moves.push_back(parser.GetChessMove());
        parser.ApplyMove();
    }
    std::string text = TGameIndex::MoveString(moves.data(), int(moves.size()));
    return text.substr(0, text.size() - 2);
}

void RunSearch(const TSearchArguments& a, int& result) {
    UseYesPolicy(a.itsYes);
    TSearchCriteria criteria;
    SplitRange(a.itsWhite, criteria.itsWhiteFrom, criteria.itsWhiteTo);
    SplitRange(a.itsBlack, criteria.itsBlackFrom, criteria.itsBlackTo);
    SplitRange(a.itsEco, criteria.itsEcoFrom, criteria.itsEcoTo);
    SplitRange(a.itsYear, criteria.itsYearFrom, criteria.itsYearTo);
    // Each result is found anywhere in the text, so "1-0,draw" selects two results and separators
    // are never checked. Without --result the criteria keep their own settings.
    if (!a.itsResults.empty()) {
        criteria.itsWhiteWins = a.itsResults.find("1-0") != std::string::npos;
        criteria.itsBlackWins = a.itsResults.find("0-1") != std::string::npos;
        criteria.itsDraws = a.itsResults.find("draw") != std::string::npos;
        criteria.itsUnfinished = a.itsResults.find('*') != std::string::npos ||
                                 a.itsResults.find("unfinished") != std::string::npos;
    }
    if (!a.itsMoves.empty()) {
        criteria.itsMoveOrderSearch = true;
        criteria.itsMoveOrders.push_back(MoveOrderArgument(a.itsMoves));
    }
    if (!a.itsPGN.empty()) {
        criteria.itsDestination = TGameDestination::kListAndPGNFile;
        criteria.itsPGNFile = a.itsPGN;
    }
    // Apply gives back a refusal text when the criteria cannot be used, and the search then stops
    // before any file is read.
    if (auto refusal = criteria.Apply()) throw EMarvekError(*refusal);

    TGameFileList files;
    // The saved list is read only when no FILE is given. Files given on the command line are added
    // to an empty list that is never written back.
    if (a.itsFiles.empty()) {
        files.Read();
        if (files.Empty())
            throw EMarvekError("No game files are selected.  Add them with \"games add FILE\".");
    }
    for (const std::string& file : a.itsFiles) files.Add(AbsolutePath(file));

    TStorageSession storage;
    TGameList list;
    // The list file name includes the process id, so searches run at the same time each get their
    // own file.
    std::string listPath =
        (std::filesystem::temp_directory_path() / ("marvek-search-" + std::to_string(getpid()) + ".$$$"))
            .string();
    if (!list.Create(listPath)) {
        result = 1;
        return;
    }
    TConsoleProgress progress;
    TGameSearch search(files, list);
    search.SetProgress(&progress);
    // Files that need an index are built with the same progress output as "games index"; the
    // builder reports only whether the build worked.
    search.SetIndexBuilder([](const std::string& file) {
        int status = 0;
        return IndexFile(file, status);
    });
    TSearchOutcome outcome = search.Run(criteria, false, true);

    nlohmann::json games = nlohmann::json::array();
    // Entries that cannot be read are skipped without notice, so fewer lines than Count may be
    // printed.
    for (int64_t i = 0; i < list.Count(); ++i) {
        TGameListEntry e;
        if (!list.Entry(i, e)) continue;
        // The entry's file index refers to the files list the search was given, in the same order.
        const std::string& file = files.Name(std::size_t(e.itsFileIndex));
        // Names as the file wrote them: UTF-8, or else Latin-1, PGN's own character set.
        const std::string white = AsUtf8(e.itsWhite);
        const std::string black = AsUtf8(e.itsBlack);
        const std::string site = AsUtf8(e.itsSite);
        if (a.itsJson) {
            games.push_back({{"eco", AsUtf8(e.itsECO)},
                             {"white", white},
                             {"black", black},
                             {"result", AsUtf8(e.itsResult)},
                             {"year", AsUtf8(e.itsYear)},
                             {"site", site},
                             {"file", AsUtf8(file)},
                             {"offset", e.itsOffset}});
        } else {
            // Tab-separated text output; only the names and site go through AsUtf8, and the other
            // fields are printed as stored.
            std::cout << e.itsECO << '\t' << white << '\t' << black << '\t' << e.itsResult << '\t'
                      << e.itsYear << '\t' << site << '\t' << file << '\t' << e.itsOffset << '\n';
        }
    }
    if (a.itsJson) {
        nlohmann::json out = {{"games", games},
                              {"statistics",
                               {{"white_wins", list.Results(TGameList::kWhiteWins)},
                                {"draws", list.Results(TGameList::kDraws)},
                                {"black_wins", list.Results(TGameList::kBlackWins)},
                                {"unfinished", list.Results(TGameList::kUnfinished)}}},
                              {"added_to_pgn", outcome.itsAddedToPGN},
                              {"illegal_games", outcome.itsIllegalGames},
                              {"stopped", outcome.itsStopped}};
        std::cout << out.dump(2) << '\n';
    } else {
        std::cout << "Games in this List: " << list.Count() << '\n';
        std::cout << "Statistics Win-Draw-Loss: " << list.Statistics() << '\n';
        // The PGN count is printed only when the search reports it wrote the PGN file.
        if (outcome.itsPGNWritten) std::cout << "Games Added To PGN File: " << outcome.itsAddedToPGN << '\n';
    }
    if (!outcome.itsMessage.empty()) std::cerr << outcome.itsMessage << '\n';
    // A stop gives 130 before problem files are considered; any problem file otherwise gives 1.
    result = outcome.itsStopped ? 130 : outcome.itsProblemFiles > 0 ? 1 : 0;
}

void RunList(int& result) {
    TGameFileList files;
    files.Read();
    for (const TGameFileList::TEntry& entry : files.Entries())
        std::cout << (entry.itsChecked ? "[x] " : "[ ] ") << entry.itsName << '\n';
    result = 0;
}

// Write returns an errno value, 0 on success, which is turned into a readable reason.
void SaveList(TGameFileList& files) {
    if (int error = files.Write(); error != 0)
        throw EMarvekError("The list of game files could not be written to " + TGameFileList::IniPath() +
                           ": " + std::strerror(error) + ".");
}

// Reads the saved list, makes one change, and writes it back; "remove" and "check" need the file
// to be in the list already.
void RunListChange(const std::string& what, const std::string& file, const std::string& state, int& result) {
    TGameFileList files;
    files.Read();
    std::string name = AbsolutePath(file);
    std::size_t at = files.Find(name);
    if (what == "add") {
        if (TGameIndex::KindOf(name) == TGameFileKind::kOther)
            throw EMarvekError("Game files are PGN (.pgn) or GM2 (.gm2) files: " + file);
        // Find returns Count() for an absent name; adding a file already in the list changes
        // nothing but still saves the list.
        if (at == files.Count()) files.Add(name);
    } else if (at == files.Count()) {
        throw EMarvekError("The file " + name + " is not in the list of game files.");
    } else if (what == "remove") {
        // Remove takes a set of positions, here just one.
        files.Remove({at});
    } else {
        // Any state other than "on" unchecks the file, though the command only accepts "on" and
        // "off".
        files.SetChecked(at, state == "on");
    }
    SaveList(files);
    result = 0;
}

} // namespace

void AddGamesCommands(CLI::App& app, int& result) {
    CLI::App* games = app.add_subcommand("games", "Game files: indexes, searches and the list of game files");
    games->require_subcommand(1);

    // One string serves index, status, add, remove and check; each parse runs exactly one games
    // subcommand, so they never share it at the same time.
    auto file = std::make_shared<std::string>();
    auto* index = games->add_subcommand("index", "Build the index of a PGN file");
    index->add_option("FILE", *file, "The PGN file")->required();
    index->callback([file, &result] {
        if (TGameIndex::KindOf(*file) != TGameFileKind::kPGN)
            throw EMarvekError("Only PGN files (.pgn) are indexed: " + *file);
        TStorageSession storage;
        IndexFile(*file, result);
    });

    auto* status = games->add_subcommand("status", "Whether a game file is indexed, its games and stamps");
    status->add_option("FILE", *file, "The game file")->required();
    auto statusYes = std::make_shared<bool>(false);
    status->add_flag("--yes", *statusYes, "Rebuild a damaged index without asking");
    status->callback([file, statusYes, &result] { RunStatus(*file, *statusYes, result); });

    auto a = std::make_shared<TSearchArguments>();
    auto* search =
        games->add_subcommand("search", "Search game files (default: the checked files of the list)");
    search->add_option("FILE", a->itsFiles, "Game files to search");
    search->add_option("--white", a->itsWhite,
                       "White player FROM[..TO] (a prefix finds every name it starts)");
    search->add_option("--black", a->itsBlack, "Black player FROM[..TO]");
    search->add_option("--eco", a->itsEco, "Opening code FROM[..TO]");
    search->add_option("--year", a->itsYear, "Year FROM[..TO]");
    search->add_option("--result", a->itsResults,
                       "Results to find: 1-0, 0-1, draw, * (unfinished), separated by commas");
    search->add_option("--moves", a->itsMoves, "Opening move order, such as \"e4 c5 Nf3\"");
    search->add_option("--pgn", a->itsPGN, "Append the games found to this PGN file");
    search->add_flag("--json", a->itsJson, "Machine-readable output");
    search->add_flag("--yes", a->itsYes,
                     "Index files that need it (or whose index is damaged) without asking");
    search->callback([a, &result] { RunSearch(*a, result); });

    games->add_subcommand("list", "Show the list of game files")->callback([&result] { RunList(result); });
    auto* add = games->add_subcommand("add", "Add a game file to the list, checked");
    add->add_option("FILE", *file, "The game file")->required();
    add->callback([file, &result] { RunListChange("add", *file, "", result); });
    auto* remove = games->add_subcommand("remove", "Remove a game file from the list");
    remove->add_option("FILE", *file, "The game file")->required();
    remove->callback([file, &result] { RunListChange("remove", *file, "", result); });
    auto state = std::make_shared<std::string>();
    auto* check =
        games->add_subcommand("check", "Check or uncheck a game file (only checked files are searched)");
    check->add_option("FILE", *file, "The game file")->required();
    // Only "on" or "off" get past parsing, so RunListChange never sees another state from this
    // command.
    check->add_option("STATE", *state, "on or off")->required()->check(CLI::IsMember({"on", "off"}));
    check->callback([file, state, &result] { RunListChange("check", *file, *state, result); });
}

} // namespace marvek::cli
