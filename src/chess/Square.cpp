// Square names and coordinate move texts.
#include "src/chess/Square.h"

#include "src/platform/Errors.h"

namespace marvek {

std::string SquareName(TSquare square) {
    if (IsOffBoard(square)) return "??";
    // File and rank count from 0, so file 4, rank 3 gives e4.
    return {char('a' + FileOf(square)), char('1' + RankOf(square))};
}

TSquare SquareFromName(std::string_view name) {
    MARVEK_ASSERT(name.size() == 2);
    // Bad characters give kNoSquare; only a wrong length is a program error.
    if (!IsFileLetter(name[0]) || !IsRankDigit(name[1])) return kNoSquare;
    return MakeSquare(name[0] - 'a', name[1] - '1');
}

bool IsCoordinateMove(std::string_view text) {
    // Only the first four characters are checked, so a promotion letter or anything else may
    // follow.
    return text.size() >= 4 && IsFileLetter(text[0]) && IsRankDigit(text[1]) && IsFileLetter(text[2]) &&
           IsRankDigit(text[3]);
}

} // namespace marvek
