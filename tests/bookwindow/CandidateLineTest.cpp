// Candidate display texts taken apart for the list's drawing.
#include "src/bookwindow/CandidateLine.h"

#include <gtest/gtest.h>

namespace marvek {
namespace {

// One row per text: the parts and flags the parse is expected to give.
struct TCase {
    const char* itsText;
    const char* itsMove;
    char itsRate;
    const char* itsCount;
    const char* itsAssessment;
    bool itsGreen, itsYellow, itsRed, itsInGame;
};

// The cases show the layout: the move runs to the first comma, followed by a rate letter, a count
// ending at Z and an assessment ending at C (blank for none), then a, b and c for green, yellow
// and red, and a G after the second comma for a move in the game. c4, with no commas, gives only
// the move.
TEST(CandidateLineTest, TakesEveryPartApart) {
    const TCase cases[] = {
        {"e4,l1Z C,", "e4", 'l', "", "", false, false, false, false},
        {"Nf3!?,i0Z+0C,", "Nf3!?", 'i', "", "+0", false, false, false, false},
        {"d4, 2Z-35Cac,G", "d4", ' ', "2", "-35", true, false, true, true},
        {"O-O-O??,q>51234Z+1200Cabc,G", "O-O-O??", 'q', ">51234", "+1200", true, true, true, true},
        {"exd5,g17Z Cb,", "exd5", 'g', "17", "", false, true, false, false},
        {"c4", "c4", ' ', "", "", false, false, false, false},
    };
    for (const TCase& c : cases) {
        // Tags every failure in this pass with the text under test.
        SCOPED_TRACE(c.itsText);
        const TCandidateLine line = ParseCandidateLine(c.itsText);
        EXPECT_EQ(line.itsMove, c.itsMove);
        EXPECT_EQ(line.itsRate, c.itsRate);
        EXPECT_EQ(line.itsCount, c.itsCount);
        EXPECT_EQ(line.itsAssessment, c.itsAssessment);
        EXPECT_EQ(line.itsGreen, c.itsGreen);
        EXPECT_EQ(line.itsYellow, c.itsYellow);
        EXPECT_EQ(line.itsRed, c.itsRed);
        EXPECT_EQ(line.itsInGame, c.itsInGame);
    }
}

} // namespace
} // namespace marvek
