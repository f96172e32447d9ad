/*
 * Checks the console versions of dialog boxes and progress display over string streams, so the
 * text the program shows or reads can be compared exactly. Each object takes an output stream and
 * a flag saying whether a terminal is attached. The interface also takes an answer policy and an
 * input stream. The terminal flag decides whether a question reads input and whether progress is
 * drawn.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <sstream>

#include "src/services/ConsoleUserInterface.h"

namespace marvek {
namespace {

TEST(ConsoleUserInterface, BoxesBecomeLinesOnTheStream) {
    std::ostringstream out;
    std::istringstream in;
    TConsoleUserInterface console(TAnswerPolicy::kAsk, out, in, false);
    // The carriage return inside the box text comes out as a newline, and the expected output
    // shows that neither the title nor the number 5010 is written.
    console.ShowInformationBox("Title", "first line\rsecond line", 5010);
    console.ShowMessage("plain");
    console.ShowError("Assertion failure (Book.cpp, line 12)");
    console.Beep(); // no terminal: silent
    EXPECT_EQ(out.str(), "first line\nsecond line\nplain\nAssertion failure (Book.cpp, line 12)\n");
}

TEST(ConsoleUserInterface, QuestionsFollowThePolicyAndNeverWaitWithoutATerminal) {
    struct TCase {
        TAnswerPolicy itsPolicy;
        bool itsInteractive;
        const char* itsInput;
        TButtons itsButtons;
        TAnswer itsAnswer;
    };
    // The policy overrides the input: kNo answers no even with a terminal and "y" waiting. "maybe"
    // is rejected and asked again. Empty input reaches end of input, which counts as cancel.
    const TCase cases[] = {
        {TAnswerPolicy::kYes, false, "", TButtons::kYesNo, TAnswer::kYes},
        {TAnswerPolicy::kNo, true, "y\n", TButtons::kYesNoCancel, TAnswer::kNo},
        // No terminal: the safe answer, without reading anything.
        {TAnswerPolicy::kAsk, false, "y\n", TButtons::kYesNo, TAnswer::kNo},
        {TAnswerPolicy::kAsk, false, "y\n", TButtons::kYesNoCancel, TAnswer::kCancel},
        // A terminal: the user's answer, asked again until it is one.
        {TAnswerPolicy::kAsk, true, "Yes\n", TButtons::kYesNo, TAnswer::kYes},
        {TAnswerPolicy::kAsk, true, "maybe\nn\n", TButtons::kYesNo, TAnswer::kNo},
        {TAnswerPolicy::kAsk, true, "c\n", TButtons::kYesNoCancel, TAnswer::kCancel},
        {TAnswerPolicy::kAsk, true, "", TButtons::kYesNoCancel, TAnswer::kCancel}, // end of input
    };
    for (const TCase& c : cases) {
        std::ostringstream out;
        std::istringstream in(c.itsInput);
        TConsoleUserInterface console(c.itsPolicy, out, in, c.itsInteractive);
        EXPECT_EQ(console.Ask("Rebuild?", c.itsButtons, TBoxKind::kConfirmation, 0), c.itsAnswer)
            << c.itsInput << " " << out.str();
        // rfind at position 0 checks that the output starts with the prompt in every row, so the
        // question is printed even when the policy answers it.
        EXPECT_EQ(out.str().rfind("Rebuild? [y/n", 0), 0u) << out.str();
    }
}

TEST(ConsoleUserInterface, ProgressLineAndInterrupt) {
    std::ostringstream out;
    {
        TConsoleProgress progress(out, true);
        progress.Start("Import PGN");
        progress.SetText(0, "games.pgn");
        progress.SetCounter("Lines Read:", 10);
        progress.SetCounter("Games Imported:", 1);
        progress.SetCounter("Lines Read:", 20);
        // 150 is shown as 100%. "Lines Read:", set twice, keeps its first place in the line with
        // the newer value 20.
        progress.SetPercent(150);
        EXPECT_EQ(progress.Line(), "Import PGN  games.pgn  Lines Read: 20  Games Imported: 1  100%");
        EXPECT_FALSE(progress.ProcessMessages());
        // Ctrl+C while the operation runs asks it to stop instead of ending the process.
        std::raise(SIGINT);
        // After SIGINT, ProcessMessages returns true so the loop running the operation can stop.
        EXPECT_TRUE(progress.ProcessMessages());
        progress.Finish();
    }
    EXPECT_NE(out.str().find("Games Imported: 1"), std::string::npos);
    // Finish ends the drawn line with a newline.
    EXPECT_EQ(out.str().back(), '\n');

    std::ostringstream quiet;
    TConsoleProgress logged(quiet, false);
    logged.Start("Import PGN");
    logged.SetCounter("Games Imported:", 3);
    EXPECT_FALSE(logged.ProcessMessages());
    logged.Finish();
    // Nothing at all is drawn without a terminal, not even the title.
    EXPECT_EQ(quiet.str(), ""); // no terminal, no progress line
}

} // namespace
} // namespace marvek
