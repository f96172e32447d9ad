/*
 * Tests TChessParser: a position is loaded, move text is set and parsed against it, and ApplyMove
 * plays the resolved move and clears it, while LegalMoves, GenerateMoves and the attack tests all
 * read that same position. The helpers load a FEN through the test support, parse one move, play a
 * series of moves asserting that each parses, and look a move up in the legal list with or without
 * a check sign. The cases cover en passant, castling rights and legality, promotion, pins and
 * check, mate and stalemate, and the exceptions for a missing king or a missing resolved move.
 * Squares are numbered rank times ten plus file, so a1 is 0, e2 is 14 and h8 is 77.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "src/chess/ChessParser.h"
#include "src/platform/Errors.h"
#include "tests/support/ChessFixtures.h"

namespace marvek {
namespace {

TPackedPosition Fen(const std::string& fen) {
    return testsupport::PackedFromFen(fen);
}

// Returned by value; the parser is copyable, as the copy taken in EnPassantForBlackAndOnlyAtOnce
// relies on.
TChessParser ParserAt(const std::string& fen) {
    TChessParser parser;
    parser.LoadPosition(Fen(fen));
    return parser;
}

// Returns whether the text resolves to a legal move in the loaded position; a resolved move stays
// with the parser for ApplyMove.
bool Parses(TChessParser& parser, std::string_view text) {
    parser.SetMoveText(text);
    return parser.ParseMove();
}

// An ASSERT inside a void helper returns only from Play, so the calling test runs on and may
// report further failures.
void Play(TChessParser& parser, std::initializer_list<std::string_view> moves) {
    for (std::string_view move : moves) {
        ASSERT_TRUE(Parses(parser, move)) << move << " in " << parser.CurrentFEN();
        parser.ApplyMove();
    }
}

// Whether the legal-move list holds `text`, with or without a check sign.
bool Lists(TChessParser& parser, const std::string& text) {
    // LegalMoves may write a check sign after a move, so both spellings are tried.
    const std::vector<std::string> moves = parser.LegalMoves();
    return std::ranges::find(moves, text) != moves.end() ||
           std::ranges::find(moves, text + "+") != moves.end();
}

// ---------------------------------------------------------------------------------------------
// Playing moves

TEST(ChessParser, ResolvedMoveIsPackedWithNoSymbol) {
    // A parser built with no position starts at the start position, where e4 parses.
    TChessParser parser;
    ASSERT_TRUE(Parses(parser, "e4"));
    // e2 is 14 and e4 is 34.
    EXPECT_EQ(parser.GetChessMove(), (TPackedMove{14, 34, 0, kSymbolNone}));
    parser.ApplyMove();
    // Applying clears both the text and the resolved move.
    EXPECT_FALSE(parser.NotationIsOK());
    EXPECT_TRUE(parser.MoveText().empty());
    EXPECT_FALSE(parser.WhiteToMove());
}

TEST(ChessParser, EnPassantSquareOnlyWithAnEnemyPawnBeside) {
    TChessParser parser;
    Play(parser, {"e4"});
    // After 1.e4 no black pawn stands beside e4, and byte 33 of the packed record is expected to
    // be zero.
    EXPECT_EQ(parser.CurrentPosition().itsBytes[33], 0);

    Play(parser, {"Nf6", "e5", "d5"});
    // EnPassantSquare holds 43, the square of the d5 pawn that can be taken, while the FEN names
    // d6, the square it passed over.
    EXPECT_EQ(parser.CurrentPosition().EnPassantSquare(), 43);
    EXPECT_EQ(parser.CurrentFEN(), "rnbqkb1r/ppp1pppp/5n2/3pP3/8/8/PPPP1PPP/RNBQKBNR w KQkq d6");

    ASSERT_TRUE(Parses(parser, "exd6"));
    EXPECT_TRUE(parser.IsCapture());
    parser.ApplyMove();
    // The captured pawn leaves d5 (43) and White's pawn stands on d6 (53).
    EXPECT_EQ(parser.PieceOnSquare(43), kEmpty);
    EXPECT_EQ(parser.PieceOnSquare(53), kWhitePawn);
    // The second squares the move changed: here the captured pawn's d5, with kNoSquare in the
    // unused slot.
    EXPECT_EQ(parser.SecondarySquares(), (std::array<int, 2>{43, kNoSquare}));
    EXPECT_EQ(parser.CurrentPosition().EnPassantSquare(), kNoEnPassant);
}

TEST(ChessParser, EnPassantForBlackAndOnlyAtOnce) {
    TChessParser parser;
    Play(parser, {"Nf3", "d5", "Nc3", "d4", "e4"});
    // 34 is e4, the square of the white pawn Black may take.
    EXPECT_EQ(parser.CurrentPosition().EnPassantSquare(), 34);
    // A copy from before the capture, used to show that the right lapses.
    TChessParser later = parser;

    ASSERT_TRUE(Parses(parser, "dxe3"));
    parser.ApplyMove();
    EXPECT_EQ(parser.PieceOnSquare(34), kEmpty);
    EXPECT_EQ(parser.PieceOnSquare(24), kBlackPawn);
    EXPECT_EQ(parser.SecondarySquares(), (std::array<int, 2>{34, kNoSquare}));

    Play(later, {"Nc6", "Nb1"});
    // Two plies later the capture on e3 is no longer possible.
    EXPECT_FALSE(Parses(later, "dxe3"));
}

// A FEN or a damaged record can name an en-passant square that no double step left behind.
TEST(ChessParser, EnPassantNeedsAnEmptyTargetAndTheEnemyPawn) {
    struct TCase {
        const char* itsFen;
        int itsStoredSquare;  // written over the record's en-passant byte, 0 to keep it
        const char* itsAfter; // after exd6; "" when exd6 is not a move
    };
    const TCase cases[] = {
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6", 0, "4k3/8/3P4/8/8/8/8/4K3 b - -"},
        {"4k3/8/3B4/3pP3/8/8/8/4K3 w - d6", 0, ""},
        {"4k3/8/3b4/3pP3/8/8/8/4K3 w - d6", 0, "4k3/8/3P4/3p4/8/8/8/4K3 b - -"},
        {"4k3/8/8/3NP3/8/8/8/4K3 w - -", 43, ""},
        {"4k3/8/8/4P3/8/8/8/4K3 w - -", 43, ""},
    };
    for (const TCase& c : cases) {
        TPackedPosition position = Fen(c.itsFen);
        // The stored square is the taken pawn's square, 43 for d5, as the FEN gives none.
        if (c.itsStoredSquare != 0) position.SetEnPassantSquare(c.itsStoredSquare);
        TChessParser parser;
        parser.LoadPosition(position);
        const std::vector<std::string> moves = parser.LegalMoves();
        const bool listed = std::ranges::find(moves, "exd6") != moves.end();
        // An empty itsAfter means exd6 must be missing from the list and refused by the parser
        // alike.
        EXPECT_EQ(listed, *c.itsAfter != '\0') << c.itsFen;
        EXPECT_EQ(Parses(parser, "exd6"), listed) << c.itsFen;
        if (!listed) continue;
        parser.ApplyMove();
        EXPECT_EQ(parser.CurrentFEN(), c.itsAfter) << c.itsFen;
    }
}

// A king move drops both of that side's rights, a rook move drops its own side's right, and
// capturing a rook on its corner drops the opponent's right on that side.
TEST(ChessParser, CastlingRightsLostByMovingOrLosingKingOrRook) {
    struct TCase {
        const char* itsFen;
        const char* itsMove;
        const char* itsAfter;
    };
    const TCase cases[] = {
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", "Rxh8", "r3k2R/8/8/8/8/8/8/R3K3 b Qq -"},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", "Rxa8", "R3k2r/8/8/8/8/8/8/4K2R b Kk -"},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", "Kf1", "r3k2r/8/8/8/8/8/8/R4K1R b kq -"},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", "Rb1", "r3k2r/8/8/8/8/8/8/1R2K2R b Kkq -"},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", "Rh2", "r3k2r/8/8/8/8/8/7R/R3K3 b Qkq -"},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq -", "Rxh1", "r3k3/8/8/8/8/8/8/R3K2r w Qq -"},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq -", "Kd7", "r6r/3k4/8/8/8/8/8/R3K2R w KQ -"},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq -", "Rb8", "1r2k2r/8/8/8/8/8/8/R3K2R w KQk -"},
    };
    for (const TCase& c : cases) {
        TChessParser parser = ParserAt(c.itsFen);
        Play(parser, {c.itsMove});
        EXPECT_EQ(parser.CurrentFEN(), c.itsAfter) << c.itsFen << " " << c.itsMove;
    }
}

TEST(ChessParser, CastlingLegality) {
    struct TCase {
        const char* itsFen;
        bool itsShort;
        bool itsLong;
    };
    const TCase cases[] = {
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", true, true},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq -", true, true},
        {"r3k2r/8/8/8/8/8/8/RN2K2R w KQkq -", true, false},   // b1 occupied
        {"rn2k2r/8/8/8/8/8/8/R3K2R b KQkq -", true, false},   // b8 occupied
        {"r3k2r/8/8/8/8/8/8/R2QK2R w KQkq -", true, false},   // d1 occupied
        {"r3k2r/8/8/8/8/8/8/R3KB1R w KQkq -", false, true},   // f1 occupied
        {"r3k2r/8/8/8/8/8/8/R3K1NR w KQkq -", false, true},   // g1 occupied
        {"r3k2r/8/8/8/4r3/8/8/R3K2R w KQkq -", false, false}, // in check
        {"r3k2r/8/8/1B6/8/8/8/R3K2R b KQkq -", false, false}, // in check
        {"r3k2r/8/8/8/5r2/8/8/R3K2R w KQkq -", false, true},  // f1 attacked
        {"r3k2r/8/8/8/3r4/8/8/R3K2R w KQkq -", true, false},  // d1 attacked
        {"r3k2r/8/8/8/6r1/8/8/R3K2R w KQkq -", false, true},  // g1 attacked
        {"r3k2r/8/8/8/2r5/8/8/R3K2R w KQkq -", true, false},  // c1 attacked
        {"r3k2r/8/8/8/1r6/8/8/R3K2R w KQkq -", true, true},   // b1 attacked: the king never crosses it
        {"r3k2r/4P3/8/8/8/8/8/R3K2R b KQkq -", false, false}, // d8 and f8 attacked by a pawn
        {"r3k2r/8/8/8/8/8/8/R3K2R w Kkq -", true, false},     // no right
        {"r3k2r/8/8/8/8/8/8/R3K2R w Qkq -", false, true},
        // Rights a FEN claims but the pieces do not back: king and rook must be at home.
        {"r3k2r/8/8/8/8/8/8/R4K1R w KQkq -", false, false},
        {"r3k2r/8/8/8/8/8/8/1R2K1R1 w KQkq -", false, false},
        {"r3k2r/8/8/8/8/8/8/n3K2R w KQkq -", true, false},
        {"r2k3r/8/8/8/8/8/8/R3K2R b KQkq -", false, false},
    };
    // Parsing and the legal list must agree in every case.
    for (const TCase& c : cases) {
        TChessParser parser = ParserAt(c.itsFen);
        EXPECT_EQ(Parses(parser, "O-O"), c.itsShort) << c.itsFen;
        EXPECT_EQ(Parses(parser, "O-O-O"), c.itsLong) << c.itsFen;
        EXPECT_EQ(Lists(parser, "O-O"), c.itsShort) << c.itsFen;
        EXPECT_EQ(Lists(parser, "O-O-O"), c.itsLong) << c.itsFen;
    }
}

// The secondary squares are the rook's two squares, lower number first: 5 and 7 are f1 and h1, 70
// and 73 are a8 and d8.
TEST(ChessParser, CastlingMovesKingAndRook) {
    struct TCase {
        const char* itsFen;
        const char* itsMove;
        const char* itsAfter;
        std::array<int, 2> itsSecondary;
    };
    const TCase cases[] = {
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", "O-O", "r3k2r/8/8/8/8/8/8/R4RK1 b kq -", {5, 7}},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", "O-O-O", "r3k2r/8/8/8/8/8/8/2KR3R b kq -", {0, 3}},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq -", "O-O", "r4rk1/8/8/8/8/8/8/R3K2R w KQ -", {75, 77}},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq -", "O-O-O", "2kr3r/8/8/8/8/8/8/R3K2R w KQ -", {70, 73}},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", "Kd1", "r3k2r/8/8/8/8/8/8/R2K3R b kq -", {kNoSquare, kNoSquare}},
    };
    for (const TCase& c : cases) {
        TChessParser parser = ParserAt(c.itsFen);
        Play(parser, {c.itsMove});
        EXPECT_EQ(parser.CurrentFEN(), c.itsAfter) << c.itsMove;
        EXPECT_EQ(parser.SecondarySquares(), c.itsSecondary) << c.itsMove;
    }
    // The king's new square is known to the attack test at once.
    TChessParser parser = ParserAt("r3k2r/8/8/8/8/8/8/R3K2R w KQkq -");
    // With the king on g1, Rg8 checks it along the g-file, so a rook move that does not block is
    // refused and Kh1 is allowed.
    Play(parser, {"O-O", "Rg8"});
    EXPECT_FALSE(Parses(parser, "Rf2"));
    EXPECT_TRUE(Parses(parser, "Kh1"));
}

// 70 is a8, 71 b8, 7 h1 and 6 g1; a promotion needs a piece letter, the = is optional, and a king
// letter is refused.
TEST(ChessParser, PromotionTakesThePieceNamedInTheText) {
    struct TCase {
        const char* itsFen;
        const char* itsMove;
        int itsSquare;
        int itsPiece; // kEmpty: the move is illegal
    };
    const char* white = "1n2k3/P7/8/8/8/8/7p/4K1N1 w - -";
    const char* black = "1n2k3/P7/8/8/8/8/7p/4K1N1 b - -";
    const TCase cases[] = {
        {white, "a8=Q", 70, kWhiteQueen},  {white, "a8=N", 70, kWhiteKnight},
        {white, "a8N", 70, kWhiteKnight},  {white, "a8=B", 70, kWhiteBishop},
        {white, "axb8=R", 71, kWhiteRook}, {white, "a8", 70, kEmpty},
        {white, "a8=K", 70, kEmpty},       {white, "axb8", 71, kEmpty},
        {black, "h1=Q", 7, kBlackQueen},   {black, "hxg1=N", 6, kBlackKnight},
        {black, "h1", 7, kEmpty},
    };
    for (const TCase& c : cases) {
        TChessParser parser = ParserAt(c.itsFen);
        const bool legal = Parses(parser, c.itsMove);
        EXPECT_EQ(legal, c.itsPiece != kEmpty) << c.itsMove;
        if (!legal) continue;
        EXPECT_EQ(parser.GetChessMove().itsPromotion, c.itsPiece) << c.itsMove;
        parser.ApplyMove();
        EXPECT_EQ(parser.PieceOnSquare(c.itsSquare), c.itsPiece) << c.itsMove;
    }
}

// In the exd6 case both pawns leaving the fifth rank opens it between the king on a5 and the queen
// on h5.
TEST(ChessParser, Legality) {
    struct TCase {
        const char* itsFen;
        const char* itsMove;
        bool itsLegal;
    };
    const TCase cases[] = {
        {"4k3/4r3/8/8/8/8/4N3/4K3 w - -", "Nc3", false}, // pinned
        {"4k3/4r3/8/8/8/8/4N3/4K3 w - -", "Kd1", true},
        {"4k3/8/8/8/8/8/3r4/4K3 w - -", "Kf2", false}, // into check
        {"4k3/8/8/8/8/8/3r4/4K3 w - -", "Kxd2", true},
        {"8/8/8/8/8/4k3/8/4K3 w - -", "Ke2", false}, // next to the other king
        {"8/8/8/8/8/4k3/8/4K3 w - -", "Kf1", true},
        {"8/8/8/K2pP2q/8/8/8/7k w - d6", "exd6", false}, // both pawns leave the fifth rank
        {"8/8/8/K2pP2q/8/8/8/7k w - d6", "e6", true},
        {"4k3/8/8/8/8/4n3/4P3/4K3 w - -", "e4", false}, // blocked
        {"4k3/8/8/8/8/4n3/4P3/4K3 w - -", "e3", false},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", "Nd2", false}, // own piece
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", "exd3", false},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", "e5", false},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", "Bc4", false},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq -", "e3", false}, // backwards
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq -", "e5", true},
    };
    for (const TCase& c : cases) {
        TChessParser parser = ParserAt(c.itsFen);
        EXPECT_EQ(Parses(parser, c.itsMove), c.itsLegal) << c.itsFen << " " << c.itsMove;
    }
}

TEST(ChessParser, TheKingIsNeverCaptured) {
    // White to move while Black's king stands attacked: a position no game reaches, but one a
    // FEN or a damaged record can give.
    TChessParser parser = ParserAt("4k3/3P4/8/8/8/8/8/4RK2 w - -");
    EXPECT_FALSE(Parses(parser, "Rxe8"));
    EXPECT_FALSE(Parses(parser, "dxe8=Q"));
    EXPECT_TRUE(Parses(parser, "d8=Q"));
    EXPECT_TRUE(Parses(parser, "Re7"));
    TPackedMove moves[TChessParser::kMaxLegalMoves];
    const int count = parser.GenerateMoves(moves);
    EXPECT_GT(count, 0);
    // 74 is e8, the black king's square: no generated move lands there.
    for (int i = 0; i < count; ++i) EXPECT_NE(moves[i].itsTo, 74);
    // The rook's e1 to e8 capture gets no notation either.
    EXPECT_TRUE(parser.NotationFor({4, 74, 0, kSymbolNone}).empty());
}

TEST(ChessParser, AttackTests) {
    struct TCase {
        const char* itsFen;
        bool itsKingAttacked; // the king of the side not to move
        bool itsInCheck;      // the king of the side to move
    };
    const TCase cases[] = {
        {"4k3/8/8/8/8/8/8/4R1K1 w - -", true, false},  {"4k3/8/8/8/8/8/8/4R1K1 b - -", false, true},
        {"4k3/8/8/8/8/8/3p4/4K3 w - -", false, true},  {"4k3/8/8/8/8/8/3P4/4K3 b - -", false, false},
        {"4k3/8/3N4/8/8/8/8/4K3 b - -", false, true},  {"4k3/8/8/8/8/8/8/4K2b w - -", false, false},
        {"4k3/8/8/8/8/8/8/4KB1r w - -", false, false}, {"4k3/8/8/8/8/8/5b2/4K3 w - -", false, true},
    };
    for (const TCase& c : cases) {
        TChessParser parser = ParserAt(c.itsFen);
        // IsKingAttacked looks at the king of the side not to move, InCheck at the king of the
        // side to move.
        EXPECT_EQ(parser.IsKingAttacked(), c.itsKingAttacked) << c.itsFen;
        EXPECT_EQ(parser.InCheck(), c.itsInCheck) << c.itsFen;
    }
}

TEST(ChessParser, CheckmateAndStalemate) {
    struct TCase {
        const char* itsFen;
        bool itsMate;
        bool itsStalemate;
    };
    const TCase cases[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", false, false},
        {"rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq -", true, false},
        {"7k/5Q2/6K1/8/8/8/8/8 b - -", false, true},
        {"k7/8/1Q6/8/8/8/8/7K b - -", false, true},
        {"4k3/8/8/8/8/8/8/4R1K1 b - -", false, false}, // check with a way out
        {"6k1/5ppp/8/8/8/8/8/R5K1 b - -", false, false},
        {"R5k1/5ppp/8/8/8/8/8/6K1 b - -", true, false},
    };
    for (const TCase& c : cases) {
        TChessParser parser = ParserAt(c.itsFen);
        EXPECT_EQ(parser.IsCheckmate(), c.itsMate) << c.itsFen;
        EXPECT_EQ(parser.IsStalemate(), c.itsStalemate) << c.itsFen;
        // The legal list is empty exactly when the position is mate or stalemate.
        EXPECT_EQ(parser.LegalMoves().empty(), c.itsMate || c.itsStalemate) << c.itsFen;
    }
}

// ---------------------------------------------------------------------------------------------
// Failures

TEST(ChessParser, PositionWithoutAKingIsADatabaseProblem) {
    // Each FEN lacks the king of the side not to move; the message names the colour missing, and
    // the help context is 5010.
    const std::pair<const char*, const char*> cases[] = {
        {"8/8/8/8/8/8/8/4K3 w - -", "TChessParser.FindKings() has a position with no black king."},
        {"4k3/8/8/8/8/8/8/8 b - -", "TChessParser.FindKings() has a position with no white king."},
    };
    for (auto [fen, message] : cases) {
        TChessParser parser;
        try {
            parser.LoadPosition(Fen(fen));
            ADD_FAILURE() << "no exception for " << fen;
        } catch (const EDatabaseProblem& e) {
            EXPECT_STREQ(e.what(), message);
            EXPECT_EQ(e.HelpContext(), 5010);
        }
        // Every later attack test raises the same.
        EXPECT_THROW(parser.InCheck(), EDatabaseProblem) << fen;
        EXPECT_THROW(parser.LegalMoves(), EDatabaseProblem) << fen;
    }
}

// A damaged record or a FEN can lack the king of the side to move. The parser and the position's
// canonical form both refuse it with one exception, each naming the operation that found it.
TEST(ChessParser, ParserAndPositionRaiseOneExceptionForAMissingKing) {
    const char* const corrupt = "TChessPosition.SquareOfKingOnMove() has a corrupt position.";
    // The parser names the white king first when both are missing, as the empty-board case shows.
    const std::pair<const char*, const char*> cases[] = {
        {"4k3/8/8/8/8/8/8/8 w - -", "TChessParser.FindKings() has a position with no white king."},
        {"8/8/8/8/8/8/8/4K3 b - -", "TChessParser.FindKings() has a position with no black king."},
        {"8/8/8/8/8/8/8/8 b - -", "TChessParser.FindKings() has a position with no white king."},
    };
    for (auto [fen, parserMessage] : cases) {
        const TPackedPosition position = Fen(fen);
        // Both paths must throw EMissingKing, which carries the default database-problem help
        // context, with their own message.
        const std::pair<std::function<void()>, const char*> paths[] = {
            {[&] { TChessParser().LoadPosition(position); }, parserMessage},
            {[&] { TChessPosition(position).CanonicalTransform(); }, corrupt},
        };
        for (const auto& [path, message] : paths) {
            try {
                path();
                ADD_FAILURE() << "no exception for " << fen;
            } catch (const EMissingKing& e) {
                EXPECT_STREQ(e.what(), message) << fen;
                EXPECT_EQ(e.HelpContext(), EDatabaseProblem::kDefaultHelpContext) << fen;
            }
        }
    }
}

// ApplyMove and GetChessMove need a resolved move: a failed parse leaves none, ApplyMove uses it
// up, and LoadPosition discards it without playing it.
TEST(ChessParser, NoResolvedMoveIsAnInternalError) {
    TChessParser parser;
    EXPECT_THROW(parser.ApplyMove(), EInternalError);
    EXPECT_THROW(parser.GetChessMove(), EInternalError);

    // White is to move, so e5 does not parse.
    EXPECT_FALSE(Parses(parser, "e5"));
    EXPECT_THROW(parser.ApplyMove(), EInternalError);

    ASSERT_TRUE(Parses(parser, "e4"));
    parser.ApplyMove();
    EXPECT_THROW(parser.ApplyMove(), EInternalError);

    ASSERT_TRUE(Parses(parser, "e5"));
    parser.LoadPosition(StartPosition());
    EXPECT_THROW(parser.GetChessMove(), EInternalError);
    // Loading the start position over a resolved e5 leaves the board unplayed.
    EXPECT_EQ(parser.CurrentPosition(), StartPosition());
}

} // namespace
} // namespace marvek
