/*
 * Runs the command-line tool as a separate process through RunCli and checks its exit status,
 * stdout and stderr for the moves, play, perft and canonical commands. Each test passes an
 * argument list and either compares the whole output or searches it for fragments. Across these
 * tests, status 0 is success, 1 is a failure about the chess itself (an illegal move, a position
 * without a king) and 2 is a usage error. Each FEN printed has four fields and no move counters,
 * and the canonical JSON lists its keys in alphabetical order.
 */
#include <gtest/gtest.h>

#include "tests/support/RunProcess.h"

namespace marvek {
namespace {

using testsupport::RunCli;

// The twenty moves are neither sorted nor grouped by piece: the knight moves sit between the pawn
// moves of nearby files. Any change to the order in which moves are generated breaks this exact
// comparison.
TEST(Cli, MovesListsLegalMovesInProgramOrder) {
    auto r = RunCli({"moves", "startpos"});
    EXPECT_EQ(r.itsExitStatus, 0) << r.itsErr;
    EXPECT_EQ(r.itsOut,
              "a3\na4\nNc3\nNa3\nb3\nb4\nc3\nc4\nd3\nd4\ne3\ne4\nf3\nf4\nNh3\nNf3\ng3\ng4\nh3\nh4\n");

    // Black's king on e8 and rooks on a8 and h8 have nothing between them, and the rights are kq,
    // so both castlings must appear. The JSON is only searched for their two names.
    r = RunCli({"moves", "--json", "r3k2r/8/8/8/8/8/8/4K3 b kq -"});
    EXPECT_EQ(r.itsExitStatus, 0) << r.itsErr;
    EXPECT_NE(r.itsOut.find("\"O-O\""), std::string::npos) << r.itsOut;
    EXPECT_NE(r.itsOut.find("\"O-O-O\""), std::string::npos) << r.itsOut;
}

TEST(Cli, PlayPrintsNotationAndFenPerMove) {
    // The input mixes notations: SAN, coordinates (e7e5), a lower-case piece letter (nc6) and
    // zeros for castling (0-0). The first column shows each one rewritten as SAN (e5, Nc6, O-O).
    auto r = RunCli({"play", "startpos", "e4", "e7e5", "Nf3", "nc6", "Bb5", "a6", "Bxc6", "dxc6", "0-0"});
    EXPECT_EQ(r.itsExitStatus, 0) << r.itsErr;
    EXPECT_EQ(r.itsOut, "e4\trnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq -\n"
                        "e5\trnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq -\n"
                        "Nf3\trnbqkbnr/pppp1ppp/8/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq -\n"
                        "Nc6\tr1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq -\n"
                        "Bb5\tr1bqkbnr/pppp1ppp/2n5/1B2p3/4P3/5N2/PPPP1PPP/RNBQK2R b KQkq -\n"
                        "a6\tr1bqkbnr/1ppp1ppp/p1n5/1B2p3/4P3/5N2/PPPP1PPP/RNBQK2R w KQkq -\n"
                        "Bxc6\tr1bqkbnr/1ppp1ppp/p1B5/4p3/4P3/5N2/PPPP1PPP/RNBQK2R b KQkq -\n"
                        "dxc6\tr1bqkbnr/1pp2ppp/p1p5/4p3/4P3/5N2/PPPP1PPP/RNBQK2R w KQkq -\n"
                        "O-O\tr1bqkbnr/1pp2ppp/p1p5/4p3/4P3/5N2/PPPP1PPP/RNBQ1RK1 b kq -\n");

    // A trailing letter after coordinates names the promotion piece, and it comes out as b8=N.
    r = RunCli({"play", "4k3/1P6/8/8/8/8/8/4K3 w - -", "b7b8n"});
    EXPECT_EQ(r.itsExitStatus, 0) << r.itsErr;
    EXPECT_EQ(r.itsOut, "b8=N\t1N2k3/8/8/8/8/8/8/4K3 b - -\n");
}

TEST(Cli, PlayStopsAtTheFirstIllegalMove) {
    // Ke2 is refused after the first move has already printed its line. The remaining e5 is never
    // tried, so stdout holds only the e4 line.
    auto r = RunCli({"play", "startpos", "e4", "Ke2", "e5"});
    EXPECT_EQ(r.itsExitStatus, 1);
    EXPECT_EQ(r.itsOut, "e4\trnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq -\n");
    EXPECT_EQ(r.itsErr, "illegal move: Ke2\n");
}

TEST(Cli, PerftAndCanonical) {
    auto r = RunCli({"perft", "startpos", "3"});
    EXPECT_EQ(r.itsExitStatus, 0) << r.itsErr;
    EXPECT_EQ(r.itsOut, "8902\n");

    // Black to move with the king on the queen side of a pawnless board: all three transforms.
    r = RunCli({"canonical", "8/8/8/8/8/8/8/k6K b - -"});
    EXPECT_EQ(r.itsExitStatus, 0) << r.itsErr;
    EXPECT_EQ(r.itsOut,
              "8/8/8/8/8/8/8/k6K w - -\ncolours reversed: yes\nfiles mirrored: yes\nranks mirrored: yes\n");

    r = RunCli({"canonical", "--json", "startpos"});
    EXPECT_EQ(r.itsOut,
              "{\"coloursReversed\":false,\"fen\":\"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq "
              "-\",\"filesMirrored\":false,\"ranksMirrored\":false}\n");
}

TEST(Cli, BadArgumentsGiveUsageAndStatusTwo) {
    // In order: no arguments, an unknown command, a missing FEN, an unparsable FEN, a board of
    // three ranks, play with no moves, a non-numeric depth and a depth of 11.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"nonsense"},
        {"moves"},
        {"moves", "not a fen"},
        {"moves", "8/8/8 w - -"},
        {"play", "startpos"},
        {"perft", "startpos", "x"},
        {"perft", "startpos", "11"},
        {"canonical", "startpos", "extra"},
    };
    for (const auto& args : cases) {
        auto r = RunCli(args);
        std::string shown;
        for (const auto& a : args) shown += a + " ";
        EXPECT_EQ(r.itsExitStatus, 2) << shown << r.itsOut << r.itsErr;
        EXPECT_FALSE(r.itsErr.empty()) << shown;
    }
    // Asking for help is not a usage error, so it exits 0.
    EXPECT_EQ(RunCli({"--help"}).itsExitStatus, 0);
}

TEST(Cli, PositionWithoutAKingIsReportedNotCrashed) {
    // A board with only a white king fails with status 1 and a message from the parser, not with a
    // signal.
    auto r = RunCli({"moves", "8/8/8/8/8/8/8/K7 w - -"});
    EXPECT_EQ(r.itsExitStatus, 1);
    EXPECT_EQ(r.itsErr, "TChessParser.FindKings() has a position with no black king.\n");

    // With only a black king and White to move, the failure comes from the position's lookup of
    // the side to move's king.
    r = RunCli({"canonical", "8/8/8/8/8/8/8/k7 w - -"});
    EXPECT_EQ(r.itsExitStatus, 1);
    EXPECT_EQ(r.itsErr, "TChessPosition.SquareOfKingOnMove() has a corrupt position.\n");
}

} // namespace
} // namespace marvek
