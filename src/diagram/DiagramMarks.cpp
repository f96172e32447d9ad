// Square marks packed four to a word.
#include "src/diagram/DiagramMarks.h"

#include <algorithm>

#include "src/platform/Errors.h"

namespace marvek {
namespace {

struct TPlace {
    int itsWord;
    int itsShift;
};

TPlace PlaceOf(TSquare square) {
    MARVEK_ASSERT(!IsOffBoard(square));
    const int i = RankOf(square) * 8 + FileOf(square);
    // Example: file 5 of rank 0 gives i = 5, so word 1 at shift 8 (bits 8-11); i = 0 gives shift
    // 12.
    return {i / 4, 12 - 4 * (i % 4)};
}

} // namespace

int TSquareMarks::Mark(TSquare square) const {
    const TPlace place = PlaceOf(square);
    // The 0x0F mask keeps only this square's four bits after shifting them down.
    return (itsWords[place.itsWord] >> place.itsShift) & 0x0F;
}

void TSquareMarks::SetMark(TSquare square, int kind) {
    MARVEK_ASSERT(kind >= kNoMark && kind <= kCrossMark);
    const TPlace place = PlaceOf(square);
    std::uint16_t& word = itsWords[place.itsWord];
    // The square's four bits are cleared before the new kind is ORed in; the result is cast back
    // because the shifts are done in int.
    word = std::uint16_t((word & ~(0x0F << place.itsShift)) | (kind << place.itsShift));
}

bool TSquareMarks::Clear() {
    // Any is read before the fill so the result reports the marks as they were.
    const bool any = Any();
    itsWords.fill(0);
    return any;
}

bool TSquareMarks::Any() const {
    return std::any_of(itsWords.begin(), itsWords.end(), [](std::uint16_t w) { return w != 0; });
}

} // namespace marvek
