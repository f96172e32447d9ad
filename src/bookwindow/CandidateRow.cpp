// The candidate list's texts beside each move.
#include "src/bookwindow/CandidateRow.h"

#include "src/chess/Notation.h"
#include "src/chess/RateSigns.h"

#include <vector>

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
    // Reached only with a colour outside the three enumerators.
    return false;
}

std::string CandidateCountText(int count) {
    if (count == 0 || count == 1) return {};
    // 50000 is drawn as ">50000" and 49999 as "49999".
    return (count >= 50000 ? ">" : "") + std::to_string(count);
}

std::string CandidateAssessmentText(int assessment) {
    if (assessment == kNoAssessment) return {};
    // Zero takes the plus sign, so 0 gives "+0" and -25 gives "-25".
    return (assessment >= 0 ? "+" : "") + std::to_string(assessment);
}

// Each part is added only when its text is not empty, always in the order rate, count, assessment,
// marks, game, and the parts are joined with ", ".
std::string CandidateDescription(const TCandidateRow& row) {
    std::vector<std::string> parts;
    if (const std::string_view rate = RateSign(row.itsRate); !rate.empty())
        parts.push_back("rate " + std::string(rate));
    if (const std::string count = CandidateCountText(row.itsCount); !count.empty())
        parts.push_back("count " + count);
    if (const std::string assessment = CandidateAssessmentText(row.itsAssessment); !assessment.empty())
        parts.push_back("assessment " + assessment);
    std::vector<std::string> marks;
    if (row.itsGreen) marks.push_back("green");
    if (row.itsYellow) marks.push_back("yellow");
    if (row.itsRed) marks.push_back("red");
    // One mark stands alone, two are joined with "and", three read "green, yellow and red"; the
    // noun is plural from two marks on.
    if (!marks.empty()) {
        std::string text = marks[0];
        for (std::size_t i = 1; i < marks.size(); ++i)
            text += (i + 1 == marks.size() ? " and " : ", ") + marks[i];
        parts.push_back(text + (marks.size() == 1 ? " mark" : " marks"));
    }
    if (row.itsInGame) parts.push_back("in the game");
    std::string description;
    // The first part gets no separator, so a row with nothing to say gives "".
    for (const std::string& part : parts) description += (description.empty() ? "" : ", ") + part;
    return description;
}

} // namespace marvek
