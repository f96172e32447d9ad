// The legal-move list in the program's order, and perft, mate and stalemate built on it.
#include "src/chess/ChessParser.h"
#include "src/chess/Directions.h"

// The legal-move list. Moves come in the order in which the program has always listed them:
// the pieces of the side to move file by file (a1, a2, .., a8, b1, ..), each piece along its
// direction table ray by ray, pawns as +9, +10, +11, +20 (or, from the seventh rank, each
// promotion piece queen, rook, bishop, knight with +9, +10, +11), and castling where the king's
// ray passes the castling square. A move is listed exactly when its notation can be written.

namespace marvek {

void TChessParser::AddIfLegal(TSquare from, TSquare to, int promotion, TCastling castling, TPackedMove* moves,
                              int capacity, int& count) const {
    // Once the buffer is full every further move is dropped, so count never exceeds capacity. A
    // capacity of 1 turns generation into a test of whether any legal move exists.
    if (count >= capacity) return;
    TAfterMove after;
    // Castling reaches here only after CastlingIsLegal has already run its own final check, so the
    // test is skipped for it. The resulting position in `after` is not kept.
    if (castling == kNoCastling && LeavesOwnKingAttacked(from, to, promotion, castling, after)) return;
    moves[count++] = {std::uint8_t(from), std::uint8_t(to), std::uint8_t(promotion), kSymbolNone};
}

void TChessParser::GeneratePawnMoves(TSquare square, TPackedMove* moves, int capacity, int& count) const {
    const bool white = WhiteToMove();
    const int forward = PawnForward(white);
    const int rank = RankOf(square);

    // A capture needs an opposing piece other than the king, because kings are never taken, or a
    // square that IsEnPassantCapture accepts.
    auto canCapture = [&](TSquare to) {
        if (!OnBoard(to)) return false;
        int target = itsPosition.Piece(to);
        if ((white ? IsBlackPiece(target) : IsWhitePiece(target)) && PieceKind(target) != kWhiteKing)
            return true;
        return IsEnPassantCapture(itsPosition, to);
    };
    // The destination must be empty and lie on the mover's third rank or beyond. A pawn standing
    // on its own first rank, which only an edited or FEN position can hold, therefore gets no
    // pushes.
    auto canPush = [&](TSquare to) {
        if (!OnBoard(to) || itsPosition.Piece(to) != kEmpty) return false;
        const int toRank = RankOf(to);
        return white ? toRank >= kThirdRank : toRank <= RelativeRank(kThirdRank, false);
    };
    // Diagonal steps in proposal order: +9, +11 for White, -9, -11 for Black.
    const int left = white ? 9 : -9;
    // In square units of rank * 10 + file, a White +9 is one rank up and one file down, and +11 is
    // one rank up and one file up.
    const int right = white ? 11 : -11;

    // From the seventh rank every move promotes. The promotion kind is the outer loop, so all
    // queen promotions are listed before any rook promotion, each kind as capture, push, capture.
    if (rank == RelativeRank(kSeventhRank, white)) {
        for (int kind : kPromotionKinds) {
            int promotion = PieceOfColour(kind, white);
            if (canCapture(square + left))
                AddIfLegal(square, square + left, promotion, kNoCastling, moves, capacity, count);
            if (canPush(square + forward))
                AddIfLegal(square, square + forward, promotion, kNoCastling, moves, capacity, count);
            if (canCapture(square + right))
                AddIfLegal(square, square + right, promotion, kNoCastling, moves, capacity, count);
        }
        // Returning here keeps the non-promoting copies of the same moves below from being added
        // too.
        return;
    }
    if (rank == RelativeRank(kEighthRank, white)) return; // a pawn on its last rank has no moves

    if (canCapture(square + left)) AddIfLegal(square, square + left, 0, kNoCastling, moves, capacity, count);
    if (canPush(square + forward))
        AddIfLegal(square, square + forward, 0, kNoCastling, moves, capacity, count);
    if (canCapture(square + right))
        AddIfLegal(square, square + right, 0, kNoCastling, moves, capacity, count);
    // For a White pawn on e2 this is e4 (square + 20). The square in between is tested directly,
    // and canPush tests the destination.
    const TSquare doubleTo = square + 2 * forward;
    if (rank == RelativeRank(kSecondRank, white) && itsPosition.Piece(square + forward) == kEmpty &&
        canPush(doubleTo))
        AddIfLegal(square, doubleTo, 0, kNoCastling, moves, capacity, count);
}

int TChessParser::GenerateMoves(TPackedMove* moves, int capacity) {
    // The kings are checked before any square is read, so mate, stalemate, perft and the move list
    // all go through this check.
    CheckKings();
    const bool white = WhiteToMove();
    int count = 0;
    // Files form the outer loop and ranks the inner one, giving the a1, a2, .., a8, b1 order that
    // the list keeps.
    for (int file = kFileA; file <= kFileH; ++file) {
        for (int rank = kFirstRank; rank <= kEighthRank; ++rank) {
            const TSquare square = MakeSquare(file, rank);
            const int piece = itsPosition.Piece(square);
            if (!(white ? IsWhitePiece(piece) : IsBlackPiece(piece))) continue;
            const int kind = PieceKind(piece);
            if (kind == kWhitePawn) {
                GeneratePawnMoves(square, moves, capacity, count);
                continue;
            }
            const TDirections directions = DirectionsOf(kind);
            for (int d = 0; d < directions.itsCount; ++d) {
                const int step = directions.itsOffsets[d];
                // OnBoard accepts the whole range from -32 to 127 that a step can reach, so a ray
                // that runs off any edge stops here.
                for (TSquare to = square + step; OnBoard(to); to += step) {
                    const int target = itsPosition.Piece(to);
                    const bool opponent = white ? IsBlackPiece(target) : IsWhitePiece(target);
                    // Empty squares and opposing pieces other than the king are destinations. An
                    // own piece, or the opposing king, only blocks the ray.
                    if (target == kEmpty || (opponent && PieceKind(target) != kWhiteKing))
                        AddIfLegal(square, to, 0, kNoCastling, moves, capacity, count);
                    // A non-sliding piece stops after one step. A slider stops at the first
                    // occupied square, after the capture there has been tried.
                    if (!directions.itsSlides || target != kEmpty) break;
                }
                // Castling comes right after the king's step along the rank the same way.
                if (kind == kWhiteKing && (step == kKingSideStep || step == kQueenSideStep) &&
                    square == KingHome(white)) {
                    const bool longCastling = step == kQueenSideStep;
                    TAfterMove after;
                    // CastlingIsLegal fills `after` with its final king-safety test, which is why
                    // AddIfLegal does not repeat that test for castling moves.
                    if (CastlingIsLegal(longCastling, after))
                        AddIfLegal(square, CastlingSquares(white, longCastling).itsKingTo, 0,
                                   longCastling ? kLongCastling : kShortCastling, moves, capacity, count);
                }
            }
        }
    }
    return count;
}

std::vector<std::string> TChessParser::LegalMoves() {
    TPackedMove moves[kMaxLegalMoves];
    // The buffer holds kMaxLegalMoves, and AddIfLegal drops any move beyond that.
    const int count = GenerateMoves(moves, kMaxLegalMoves);
    std::vector<std::string> notations;
    notations.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i) {
        std::string text = NotationFor(moves[i]);
        // A move whose notation comes back empty is left out, so the list can be shorter than the
        // move count. Each notation is cut to kMaxMoveText characters.
        if (!text.empty()) notations.push_back(std::move(text).substr(0, kMaxMoveText));
    }
    ResetMoveState();
    return notations;
}

std::uint64_t TChessParser::Perft(int depth) {
    // Depth 0 counts the position itself. At depth 1 the moves are only counted, never played.
    if (depth <= 0) return 1;
    TPackedMove moves[kMaxLegalMoves];
    const int count = GenerateMoves(moves, kMaxLegalMoves);
    if (depth == 1) return std::uint64_t(count);
    // The recursive call generates moves from itsPosition and both king fields, so all three are
    // saved here and restored after each move.
    const TPackedPosition saved = itsPosition;
    const int whiteKing = itsWhiteKing;
    const int blackKing = itsBlackKing;
    std::uint64_t nodes = 0;
    TAfterMove after;
    for (int i = 0; i < count; ++i) {
        const TPackedMove& m = moves[i];
        TCastling castling = kNoCastling;
        // Both tests read the piece on the from-square before the move is played. A king moving
        // two files right is short castling and two files left is long, since no other king move
        // covers two files.
        if (PieceKind(itsPosition.Piece(m.itsFrom)) == kWhiteKing && m.itsTo == m.itsFrom + 2)
            castling = kShortCastling;
        if (PieceKind(itsPosition.Piece(m.itsFrom)) == kWhiteKing && m.itsTo + 2 == m.itsFrom)
            castling = kLongCastling;
        PlayOnCopy(m.itsFrom, m.itsTo, m.itsPromotion, castling, after);
        itsPosition = after.itsPosition;
        itsWhiteKing = after.itsWhiteKing;
        itsBlackKing = after.itsBlackKing;
        nodes += Perft(depth - 1);
        itsPosition = saved;
        itsWhiteKing = whiteKing;
        itsBlackKing = blackKing;
    }
    return nodes;
}

bool TChessParser::IsCheckmate() {
    TPackedMove moves[1];
    // With a capacity of 1, generation stops at the first legal move. No moves while in check is
    // mate, and no moves out of check is stalemate.
    return GenerateMoves(moves, 1) == 0 && InCheck();
}

bool TChessParser::IsStalemate() {
    TPackedMove moves[1];
    return GenerateMoves(moves, 1) == 0 && !InCheck();
}

} // namespace marvek
