// TCandidateRow: one line of the candidate list, as the book window hands it to its view: the
// move and what its target position says, each in its own field.
#pragma once

#include <cstdint>
#include <string>

#include "src/book/PositionRecord.h"
#include "src/chess/Square.h"
#include "src/storage/Isam.h"

namespace marvek {

struct TCandidateRow {
    TPackedMove itsMove;
    // As the move writer spells it in the user's piece letters, without the evaluation symbol.
    std::string itsNotation;
    TSymbolCode itsSymbol = kSymbolNone;
    // The target position's backsolved rate, count and numeric assessment; a target the book
    // lacks reads as the current position's rate with the count 1.
    int itsRate = kRateNone;
    int itsCount = 0;
    int itsAssessment = kNoAssessment;
    bool itsGreen = false;
    bool itsYellow = false;
    bool itsRed = false;
    // The game in the game window has this move here.
    bool itsInGame = false;
    // Training successes of the target position; where it lives in the book.
    std::int32_t itsTraining = 0;
    RecRef itsReference = -1;

    // The notation with its evaluation symbol ("Nf3!?").
    std::string MoveText() const;
    // The move text as the line keeps it: with the symbol and a closing ",".
    std::string LineText() const { return MoveText() + ","; }
    bool Marked(TCandidateColour colour) const;
};

// What the list draws beside the move: the count below the target ("" for 0 and 1, which are not
// worth showing, and ">" in front from 50000), and the numeric assessment ("" for none, signed,
// "+0" for 0).
std::string CandidateCountText(int count);
std::string CandidateAssessmentText(int assessment);
// What a screen reader says after the move: "rate +=, count 12, assessment +25, green and red
// marks, in the game"; the parts the row does not show are left out.
std::string CandidateDescription(const TCandidateRow& row);

} // namespace marvek
