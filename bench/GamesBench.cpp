// Game-file throughput: indexing the reproducible 100,000-game collection beside pgn-extract reading
// the same file (-r), then a search for one player and one for an opening move order beside
// pgn-extract finding that player's games (-Tw), all in games per second of the file.
//
// MARVEK_BENCH_GAMES overrides the number of games (default 100,000 of 80 plies).

#include "PeerRun.h"
#include "PgnCorpus.h"

#include "src/games/GameFileList.h"
#include "src/games/GameIndex.h"
#include "src/games/GameList.h"
#include "src/games/GameSearch.h"
#include "src/games/PGN2GM2Converter.h"
#include "src/services/UserInterface.h"
#include "src/storage/StorageSession.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace marvek;
using Clock = std::chrono::steady_clock;

// Most plies per generated game; a game is shorter only when no legal move remains.
constexpr int kPlies = 80;
// Fixed path to the peer program; here a missing or failing pgn-extract ends the whole benchmark.
const char* const kPgnExtract = "/usr/games/pgn-extract";

double Seconds(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

[[noreturn]] void Die(const std::string& what) {
    std::fprintf(stderr, "games benchmark: %s\n", what.c_str());
    std::exit(1);
}

// Returns the wall time of one pgn-extract run. Failing to start and failing to exit normally give
// different messages, and either one ends the program.
double RunPgnExtract(std::vector<std::string> args) {
    const bench::TPeerRun run = bench::RunPeer(kPgnExtract, std::move(args));
    if (!run.itsStarted) Die(std::string("cannot run ") + kPgnExtract);
    if (!run.Exited()) Die("pgn-extract failed");
    return run.itsSeconds;
}

struct TSearchRun {
    double itsSeconds = 0;
    int64_t itsFound = 0;
};

// Only search.Run is timed: creating the result list and applying the criteria both happen before
// start.
TSearchRun Search(TGameFileList& files, const std::string& folder, TSearchCriteria criteria) {
    TGameList list;
    if (!list.Create(folder + "/$SEARCH$.$$$")) Die("cannot create the game list");
    TGameSearch search(files, list);
    // A true result from Apply ends the benchmark.
    if (criteria.Apply()) Die("criteria refused");
    auto start = Clock::now();
    TSearchOutcome outcome = search.Run(criteria, false, false);
    return {Seconds(start), outcome.itsAddedToList};
}

} // namespace

int main() try {
    size_t games = 100'000;
    // A value that is not a number parses as 0 and, like any count under 100, is raised to 100.
    if (const char* n = std::getenv("MARVEK_BENCH_GAMES")) games = std::strtoull(n, nullptr, 10);
    if (games < 100) games = 100;
    auto folder =
        std::filesystem::temp_directory_path() / ("marvek-games-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    std::string pgn = (folder / "corpus.pgn").string();
    {
        std::ofstream out(pgn, std::ios::binary);
        // The fixed seed gives the same collection on every run, so figures from different runs
        // can be compared.
        out << bench::MakeCorpus(games, kPlies, 20261210);
    }
    // Each rate is games in the file divided by seconds. If indexing takes 2 s and pgn-extract
    // takes 4 s on 100,000 games, the row prints 50,000, 25,000 and read / index = 2.00.
    double n = double(games);
    TStorageSession storage;

    auto start = Clock::now();
    TPGN2GM2Converter converter(nullptr, 0);
    if (!converter.BuildIndex(pgn)) Die("indexing failed");
    double index = Seconds(start);
    double read = RunPgnExtract({"-s", "-r", pgn});
    std::printf("games: %zu games of up to %d plies\n", games, kPlies);
    std::printf("  %-40s %10s %12s %8s\n", "", "Marvek", "pgn-extract", "ratio");
    std::printf("  %-40s %10.0f %12.0f %8.2f\n", "index the file (-r), games/s", n / index, n / read,
                read / index);

    TGameFileList files;
    files.Add(pgn);
    TSearchCriteria player;
    // One player of the 97 White names: about a hundredth of the games.
    player.itsWhiteFrom = "Player 17";
    // MakeCorpus names White "Player g mod 97", so with 100,000 games, 1,031 of them have the
    // index 17.
    TSearchRun found = Search(files, folder.string(), player);
    // pgn-extract writes its matches to found.pgn; its time covers the whole process scanning the
    // entire file.
    double scan = RunPgnExtract({"-s", "-TwPlayer 17", "-o", (folder / "found.pgn").string(), pgn});
    std::printf("  %-40s %10.0f %12.0f %8.2f\n", "White \"Player 17\" (-Tw), games/s", n / found.itsSeconds,
                n / scan, scan / found.itsSeconds);

    // The move order most games of the collection open with.
    TChessParser parser;
    parser.LoadPosition(StartPosition());
    std::vector<TPackedMove> moves(TChessParser::kMaxLegalMoves);
    std::vector<TPackedMove> line;
    // Taking the first generated move at every ply follows MakeCorpus, which picks the first move
    // six times in ten during its first ten plies. About 0.6^4, or 13% of games (some 13,000 of
    // 100,000), therefore open with these four plies.
    for (int ply = 0; ply < 4; ++ply) {
        parser.GenerateMoves(moves.data());
        line.push_back(moves[0]);
        // The move goes through its own notation and ParseMove/ApplyMove, the same way MakeCorpus
        // advances its parser.
        parser.SetMoveText(parser.NotationFor(moves[0]));
        parser.ParseMove();
        parser.ApplyMove();
    }
    TSearchCriteria order;
    order.itsMoveOrderSearch = true;
    // MoveString turns the four moves into the text the move-order criterion takes; the last two
    // characters of that text are left out.
    std::string text = TGameIndex::MoveString(line.data(), int(line.size()));
    order.itsMoveOrders = {text.substr(0, text.size() - 2)};
    TSearchRun opening = Search(files, folder.string(), order);
    // This row has no pgn-extract figure to compare against.
    std::printf("  %-40s %10.0f\n", "one move order of 4 plies, games/s", n / opening.itsSeconds);
    std::printf("  (player: %lld games found; move order: %lld games found)\n", (long long)found.itsFound,
                (long long)opening.itsFound);
    std::filesystem::remove_all(folder);
    return 0;
} catch (const std::exception& error) {
    // Any exception, such as a filesystem error, ends the run with Die's message and exit status
    // 1.
    Die(error.what());
}
