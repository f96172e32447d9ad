// What the candidate list writes beside each move, and the one table of rate signs.
#include "src/bookwindow/CandidateRow.h"

#include <gtest/gtest.h>

#include "src/chess/RateSigns.h"

namespace marvek {
namespace {

// Counts of 0 and 1 print nothing, and from 50000 up a leading > is added. Assessments always
// carry a sign, +0 included, and kNoAssessment prints nothing.
TEST(CandidateRowTest, CountsAndAssessmentsAsTheListWritesThem) {
    const std::pair<int, const char*> counts[] = {{0, ""},          {1, ""},           {2, "2"},
                                                  {49999, "49999"}, {50000, ">50000"}, {65535, ">65535"}};
    for (const auto& [count, text] : counts) EXPECT_EQ(CandidateCountText(count), text) << count;
    const std::pair<int, const char*> assessments[] = {
        {kNoAssessment, ""}, {0, "+0"}, {35, "+35"}, {-35, "-35"}, {9999, "+9999"}};
    for (const auto& [assessment, text] : assessments) EXPECT_EQ(CandidateAssessmentText(assessment), text);

    TCandidateRow row;
    row.itsNotation = "O-O-O";
    row.itsSymbol = kSymbolDubious;
    row.itsRed = true;
    // The dubious symbol is written as ?! after the notation, and LineText adds a trailing comma.
    EXPECT_EQ(row.MoveText(), "O-O-O?!");
    EXPECT_EQ(row.LineText(), "O-O-O?!,");
    EXPECT_TRUE(row.Marked(TCandidateColour::kRed));
    EXPECT_FALSE(row.Marked(TCandidateColour::kGreen));
}

// Rates 0 to 10 map to one sign each, and rate 9 has none; rates outside that range and a blank
// letter give empty text.
TEST(CandidateRowTest, EveryRateHasOneSignInFontsADesktopHas) {
    const char* const signs[] = {"+\u2212", "\u00B1", "+=",      "=", "\u221E", "=/\u221E",
                                 "=+",      "\u2213", "\u2212+", "",  "\u25CB"};
    for (int rate = 0; rate <= 10; ++rate) {
        EXPECT_EQ(RateSign(rate), signs[rate]) << rate;
        // Rates 0 to 9 take the letters i to r, so rate 3 is 'l'; rate 10 takes 'g'.
        const char letter = rate == 10 ? 'g' : char('i' + rate);
        EXPECT_EQ(RateSignOfLetter(letter), signs[rate]) << letter;
    }
    EXPECT_EQ(RateSign(11), "");
    EXPECT_EQ(RateSign(-1), "");
    EXPECT_EQ(RateSignOfLetter(' '), "");
}

} // namespace
} // namespace marvek
