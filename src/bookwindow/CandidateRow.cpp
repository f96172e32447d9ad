// The candidate list's texts beside each move.
#include "src/bookwindow/CandidateRow.h"

#include "src/chess/Notation.h"

namespace marvek {

std::string TCandidateRow::MoveText() const {
    return itsNotation + std::string(SymbolText(itsSymbol));
}

bool TCandidateRow::Marked(TCandidateColour colour) const {
    switch (colour) {
    case TCandidateColour::kGreen: return itsGreen;
    case TCandidateColour::kYellow: return itsYellow;
    case TCandidateColour::kRed: return itsRed;
    }
    return false;
}

std::string CandidateCountText(int count) {
    if (count == 0 || count == 1) return {};
    return (count >= 50000 ? ">" : "") + std::to_string(count);
}

std::string CandidateAssessmentText(int assessment) {
    if (assessment == kNoAssessment) return {};
    return (assessment >= 0 ? "+" : "") + std::to_string(assessment);
}

} // namespace marvek
