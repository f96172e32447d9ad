// The welcome message: its texts and what Run() reports for each way of closing it.
#include "gui/app/WelcomeDialog.h"

#include <QCheckBox>
#include <QPushButton>
#include <functional>
#include <gtest/gtest.h>

#include "AnsweredDialog.h"
#include "Screenshot.h"

namespace marvek::gui {
namespace {

// Answers with the given action instead of waiting for a user.
using TAnsweredWelcomeDialog = testsupport::TAnsweredDialog<TWelcomeDialog>;

TEST(WelcomeDialogTest, ShowsTheFirstStepsAndItsTwoChoices) {
    TAnsweredWelcomeDialog dialog;
    EXPECT_TRUE(dialog.isModal());
    EXPECT_TRUE(dialog.Text().contains("Three first steps"));
    EXPECT_TRUE(dialog.Text().contains("New Book"));
    EXPECT_EQ(dialog.DontShowAgainBox()->text(), "Don't show this message again.");
    EXPECT_EQ(dialog.HelpFileButton()->text(), "&Help File");
    EXPECT_NE(dialog.Button("OK"), nullptr);
    testsupport::SaveScreenshot(dialog, "welcome");
}

// Runs each of the four combinations of tick box and button in its own fresh dialog. Whichever
// button closes it, the dialog's result stays Accepted, so only the two returned flags tell Help
// File from OK.
TEST(WelcomeDialogTest, RunReportsTheButtonAndTheBox) {
    const struct {
        bool itsTick;
        bool itsHelpFile;
    } cases[] = {{false, false}, {true, false}, {false, true}, {true, true}};
    for (const auto& c : cases) {
        // Labels any failure with the case it came from, since all four cases share one test.
        SCOPED_TRACE(testing::Message() << "tick " << c.itsTick << ", help file " << c.itsHelpFile);
        TAnsweredWelcomeDialog dialog;
        // Acts as the user once the dialog is up: sets the tick box first, then clicks one button,
        // which closes the dialog. Capturing c by reference holds because Run() returns within the
        // same loop pass.
        dialog.itsAnswer = [&c](TAnsweredWelcomeDialog& self) {
            self.DontShowAgainBox()->setChecked(c.itsTick);
            (c.itsHelpFile ? self.HelpFileButton() : self.Button("OK"))->click();
        };
        const TWelcomeResult result = dialog.Run();
        EXPECT_EQ(result.itsHelpFilePressed, c.itsHelpFile);
        EXPECT_EQ(result.itsDontShowAgain, c.itsTick);
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
}

} // namespace
} // namespace marvek::gui
