// The replace-book question: its texts, the shortened file name, the answers and Help.
#include "gui/services/ConfirmReplaceBookDialog.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <functional>
#include <gtest/gtest.h>

#include "AnsweredDialog.h"
#include "Screenshot.h"

namespace marvek::gui {
namespace {

// The replace question answered by the test, its help requests recorded.
class TAnsweredReplaceDialog : public testsupport::TAnsweredDialog<TConfirmReplaceBookDialog> {
public:
    // Contexts passed to OpenHelp, in call order.
    std::vector<int> itsHelpContexts;

protected:
    // Records the context instead of opening the help window.
    void OpenHelp(int context) override { itsHelpContexts.push_back(context); }
};

TEST(ConfirmReplaceBookDialogTest, AsksWithTheNumberedTexts) {
    TAnsweredReplaceDialog dialog;
    EXPECT_EQ(dialog.windowTitle(), "Caution");
    QStringList texts;
    // Gathers the text of every label in the dialog, so the check does not depend on which label
    // holds which line.
    for (const QLabel* label : dialog.findChildren<QLabel*>()) texts << label->text();
    EXPECT_TRUE(texts.contains("This book already exists."));
    EXPECT_TRUE(texts.contains("Are you sure you want to replace it?"));
    for (const char* button : {"OK", "Cancel", "Help"}) EXPECT_NE(dialog.Button(button), nullptr) << button;
}

TEST(ConfirmReplaceBookDialogTest, OkReplacesCancelKeepsAndHelpAsksForItsTopic) {
    TAnsweredReplaceDialog dialog;
    QSignalSpy helpRequests(&dialog, &TConfirmReplaceBookDialog::HelpRequested);
    // The answer runs while the dialog is up: Help leaves result() at 0, so the dialog has not
    // closed, and only OK ends it with true from Run.
    dialog.itsAnswer = [](auto& self) {
        self.HelpButton()->click(); // leaves the question open
        EXPECT_EQ(self.result(), 0);
        self.Button("OK")->click();
    };
    EXPECT_TRUE(dialog.Run("Repertoire.2MD"));
    EXPECT_EQ(dialog.ShownFileName(), "Repertoire.2MD");
    // Help reaches both the OpenHelp override and the HelpRequested signal with the same context
    // 830.
    EXPECT_EQ(dialog.itsHelpContexts, std::vector<int>{830});
    ASSERT_EQ(helpRequests.size(), 1);
    EXPECT_EQ(helpRequests[0][0].toInt(), 830);

    dialog.itsAnswer = [](auto& self) { self.Button("Cancel")->click(); };
    // The same dialog is run again; Cancel makes Run return false.
    EXPECT_FALSE(dialog.Run("Repertoire.2MD"));
}

TEST(ConfirmReplaceBookDialogTest, ALongFileNameIsShortenedInTheMiddle) {
    TAnsweredReplaceDialog dialog;
    // The name is 125 characters: 9 for "/home/me/", then 40, 1, 60, and 15 for "/Repertoire.2MD".
    const QString longName = "/home/me/" + QString(40, 'x') + "/" + QString(60, 'y') + "/Repertoire.2MD";
    dialog.itsAnswer = [](auto& self) {
        testsupport::SaveScreenshot(self, "replace-book");
        self.reject();
    };
    EXPECT_FALSE(dialog.Run(longName));
    const QString shown = dialog.ShownFileName();
    // U+2026 is the horizontal ellipsis put where the middle was cut, with both ends kept.
    EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
    EXPECT_TRUE(shown.startsWith("/home/")) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(".2MD")) << shown.toStdString();
    EXPECT_LT(shown.size(), longName.size());
}

} // namespace
} // namespace marvek::gui
