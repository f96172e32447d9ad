// Chess rules throughput: reading SAN and playing it (the hot path of every PGN import), and
// LegalMoves. The SAN figure is printed beside pgn-extract's validating pass (-r) over the same
// file, in plies per second, as a ratio.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "PeerRun.h"
#include "src/chess/ChessParser.h"
#include "tests/support/FileHelpers.h"
#include "tests/support/SimplePgn.h"

namespace {

using namespace marvek;
using Clock = std::chrono::steady_clock;

// The corpus is eco.pgn repeated as many whole times as it takes to reach at least this many
// plies, so each rate rests on millions of moves rather than one copy of the file.
constexpr std::size_t kTargetPlies = 3'000'000;
// Fixed path to the peer program; when its runs do not exit normally, the comparison prints only
// Marvek's figures.
const char* const kPgnExtract = "/usr/games/pgn-extract";

struct TCorpus {
    std::string itsText;                            // eco.pgn repeated to about kTargetPlies plies
    std::vector<testsupport::TSimpleGame> itsGames; // its main lines
    // Sum of the move counts of itsGames. It is the numerator of every plies-per-second figure
    // that CompareWithPgnExtract prints.
    std::size_t itsPlies = 0;
};

// Built once, on the first call, and shared by BM_SanReadAndPlay and CompareWithPgnExtract. Both
// therefore measure the same games, and the reading and repeating of eco.pgn is never timed.
const TCorpus& Corpus() {
    static const TCorpus corpus = [] {
        TCorpus c;
        const std::string eco = testsupport::ReadWholeFile(MARVEK_ECO_PGN);
        std::size_t ecoPlies = 0;
        for (const auto& g : testsupport::ReadMainLines(eco)) ecoPlies += g.itsMoves.size();
        // An unreadable or empty eco.pgn ends the program here, which also keeps the division
        // below from dividing by zero.
        if (ecoPlies == 0) {
            std::cerr << "cannot read " << MARVEK_ECO_PGN << "\n";
            std::exit(1);
        }
        // Ceiling division: with 700,000 plies in eco.pgn, (3,000,000 + 699,999) / 700,000 = 5
        // copies and 3,500,000 plies; with exactly 750,000 plies it is 4 copies and 3,000,000
        // plies.
        const std::size_t copies = (kTargetPlies + ecoPlies - 1) / ecoPlies;
        // The newline keeps the last movetext of one copy apart from the first tag of the next.
        for (std::size_t i = 0; i < copies; ++i) c.itsText += eco + "\n";
        // The games are read again from the joined text rather than copied, so they are exactly
        // what pgn-extract is given in CompareWithPgnExtract.
        c.itsGames = testsupport::ReadMainLines(c.itsText);
        // This counts the moves read, not the moves PlayAll manages to play: a game cut short at a
        // rejected move still counts in full.
        for (const auto& g : c.itsGames) c.itsPlies += g.itsMoves.size();
        return c;
    }();
    return corpus;
}

// Reads and plays every main line; returns the plies played.
std::size_t PlayAll(const std::vector<testsupport::TSimpleGame>& games) {
    // One parser serves every game; LoadPosition resets it to the start before each one.
    TChessParser parser;
    const TPackedPosition start = StartPosition();
    std::size_t plies = 0;
    for (const auto& game : games) {
        parser.LoadPosition(start);
        for (const std::string& move : game.itsMoves) {
            parser.SetMoveText(move);
            // A move that ParseMove rejects ends that game: the rest of its moves are skipped and
            // not counted, and the next game starts from the start position.
            if (!parser.ParseMove()) break;
            parser.ApplyMove();
            ++plies;
        }
    }
    return plies;
}

void BM_SanReadAndPlay(benchmark::State& state) {
    const TCorpus& corpus = Corpus();
    std::size_t plies = 0;
    // Plies accumulate over all iterations, and the kIsRate counter divides that total by the
    // elapsed time, which gives plies per second across the whole run.
    for (auto _ : state) plies += PlayAll(corpus.itsGames);
    state.SetItemsProcessed(std::int64_t(plies));
    state.counters["plies/s"] = benchmark::Counter(double(plies), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SanReadAndPlay)->Unit(benchmark::kMillisecond);

// Positions along the eco main lines, each asked for its legal-move list.
void BM_LegalMoves(benchmark::State& state) {
    // Built once per process from a single copy of eco.pgn. Each entry is the position after a
    // move, so the starting position itself is not in the list.
    static const std::vector<TPackedPosition> positions = [] {
        std::vector<TPackedPosition> result;
        const std::string eco = testsupport::ReadWholeFile(MARVEK_ECO_PGN);
        TChessParser parser;
        for (const auto& game : testsupport::ReadMainLines(eco)) {
            parser.LoadPosition(StartPosition());
            for (const std::string& move : game.itsMoves) {
                parser.SetMoveText(move);
                if (!parser.ParseMove()) break;
                parser.ApplyMove();
                result.push_back(parser.CurrentPosition());
            }
        }
        return result;
    }();
    TChessParser parser;
    std::size_t calls = 0;
    std::size_t index = 0;
    for (auto _ : state) {
        // Positions are visited in turn, and the index wraps to 0 after the last one, so
        // successive iterations walk through the whole list.
        parser.LoadPosition(positions[index]);
        // DoNotOptimize keeps the generated move list from being discarded as unused.
        benchmark::DoNotOptimize(parser.LegalMoves());
        index = (index + 1) % positions.size();
        ++calls;
    }
    state.counters["calls/s"] = benchmark::Counter(double(calls), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LegalMoves);

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// The argument is taken by value, so sorting leaves the caller's vector unchanged; with five
// values this returns the third smallest.
double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Wall time of one pgn-extract -r run over `path`, or a negative value when it cannot run.
double TimePgnExtract(const std::string& path) {
    const bench::TPeerRun run = bench::RunPeer(kPgnExtract, {"-r", "-s", path});
    // Any run that does not exit normally gives -1, which the caller treats as a failed run.
    return run.Exited() ? run.itsSeconds : -1;
}

void CompareWithPgnExtract() {
    const TCorpus& corpus = Corpus();
    // The same bytes as corpus.itsText are written to a temporary file, because pgn-extract and
    // the reading variant both need a file.
    const std::string path = (std::filesystem::temp_directory_path() / "marvek-bench-eco.pgn").string();
    {
        std::ofstream out(path, std::ios::binary);
        out << corpus.itsText;
    }
    constexpr int kRuns = 5;
    std::vector<double> ours, oursWithReading, theirs;
    for (int run = 0; run < kRuns; ++run) {
        auto start = Clock::now();
        // Plays games already tokenized in memory, so only SAN reading and playing is timed.
        benchmark::DoNotOptimize(PlayAll(corpus.itsGames));
        ours.push_back(Seconds(Clock::now() - start));

        start = Clock::now();
        const std::string text = testsupport::ReadWholeFile(path);
        // Times reading the file, tokenizing it with the test reader, and playing the moves: the
        // same work pgn-extract does starting from the file.
        benchmark::DoNotOptimize(PlayAll(testsupport::ReadMainLines(text)));
        oursWithReading.push_back(Seconds(Clock::now() - start));

        theirs.push_back(TimePgnExtract(path));
    }
    std::filesystem::remove(path);

    const double plies = double(corpus.itsPlies);
    // Each rate is plies divided by the median seconds; for example, 3,000,000 plies with a median
    // of 1.5 s give 2,000,000 plies/s.
    const double oursRate = plies / Median(ours);
    const double readingRate = plies / Median(oursWithReading);
    std::printf("\nSAN read + play over %zu games, %.0f plies (eco.pgn x %zu), median of %d runs:\n",
                corpus.itsGames.size(), plies, corpus.itsGames.size() / 2014, kRuns);
    std::printf("  marvek SetMoveText+ParseMove+ApplyMove   %12.0f plies/s\n", oursRate);
    std::printf("  marvek incl. reading the file (test tokenizer) %6.0f plies/s\n", readingRate);
    // Failed runs record -1, so the median is not positive once three or more of the five runs
    // have failed.
    if (Median(theirs) <= 0) {
        std::printf("  pgn-extract -r: not available (%s)\n", kPgnExtract);
        return;
    }
    const double theirRate = plies / Median(theirs);
    std::printf("  pgn-extract -r (whole process)           %12.0f plies/s\n", theirRate);
    // A ratio above 1 means Marvek played more plies per second than the whole pgn-extract
    // process.
    std::printf("  ratio marvek / pgn-extract: %.2f (incl. reading: %.2f)\n", oursRate / theirRate,
                readingRate / theirRate);
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // The registered Google Benchmark cases run first; the pgn-extract comparison follows and
    // reuses the corpus they already built.
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    CompareWithPgnExtract();
    return 0;
}
