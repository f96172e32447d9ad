// The help window: contexts, contents, keyword search and links between pages.
#include "gui/services/HelpWindow.h"

#include <QListWidget>
#include <QTextBrowser>
#include <QTextDocument>
#include <gtest/gtest.h>

#include "Screenshot.h"

namespace marvek::gui {
namespace {

// The help window is one shared instance for every test here; its browser is its QTextBrowser
// child.
QTextBrowser& Browser() {
    return *THelpWindow::Instance().findChild<QTextBrowser*>();
}

// The page the contents list has selected.
QString SelectedContentsPage() {
    // The contents list is the QListWidget named "contents"; each item keeps its page name in
    // Qt::UserRole.
    const QListWidgetItem* item = THelpWindow::Instance().findChild<QListWidget*>("contents")->currentItem();
    // No selection gives an empty string, which matches no page.
    return item ? item->data(Qt::UserRole).toString() : QString();
}

TEST(HelpWindowTest, AContextShowsItsPageAndAnUnknownOneTheContents) {
    THelpWindow& help = THelpWindow::Instance();
    // Several contexts share a page, as 5010 and 6003 do, and 4242, which matches none, falls back
    // to index.html.
    const struct {
        int itsContext;
        const char* itsPage;
    } cases[] = {
        {5010, "book-problems.html"}, {6003, "book-problems.html"}, {6259, "welcome.html"},
        {700, "preferences.html"},    {1959, "preferences.html"},   {830, "getting-started.html"},
        {4242, "index.html"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.itsContext);
        help.ShowContext(c.itsContext);
        EXPECT_TRUE(help.isVisible());
        // Showing a context switches away from the search tab.
        EXPECT_FALSE(help.SearchTabShown());
        EXPECT_EQ(help.CurrentPage(), c.itsPage);
        // The contents list follows the page shown.
        EXPECT_EQ(SelectedContentsPage(), c.itsPage);
        // The browser's document title must equal the title the index holds for that page.
        EXPECT_EQ(Browser().documentTitle().toStdString(), help.Index().Find(c.itsPage)->itsTitle);
    }
    help.ShowHowToUseHelp();
    EXPECT_EQ(help.CurrentPage(), "using-help.html");
    help.ShowContents();
    EXPECT_EQ(help.CurrentPage(), "index.html");
    // The contents list has one title per page of the index, the contents page itself first.
    EXPECT_EQ(help.ContentsTitles().size(), static_cast<qsizetype>(help.Index().Pages().size()));
    EXPECT_EQ(help.ContentsTitles().first(), "Marvek Help: Contents");
    testsupport::SaveScreenshot(help, "help-contents");
}

TEST(HelpWindowTest, SearchListsTheKeywordsThatBeginWithTheKey) {
    THelpWindow& help = THelpWindow::Instance();
    help.ShowSearch(" ");
    EXPECT_TRUE(help.SearchTabShown());
    // The window's keyword list must have as many lines as the index's own Search returns for the
    // same key.
    const qsizetype all = help.KeywordLines().size();
    EXPECT_EQ(all, static_cast<qsizetype>(help.Index().Search(" ").size()));

    // The upper-case key finds lines starting with "rebu" in any case, and fewer than the whole
    // list.
    help.ShowSearch("REBU");
    const QStringList rebuild = help.KeywordLines();
    ASSERT_FALSE(rebuild.isEmpty());
    EXPECT_LT(rebuild.size(), all);
    for (const QString& line : rebuild)
        EXPECT_TRUE(line.startsWith("rebu", Qt::CaseInsensitive)) << line.toStdString();
    testsupport::SaveScreenshot(help, "help-search");

    help.ShowSearch("candidate menu");
    // The lower-case phrase matches exactly one keyword, "Candidate Menu".
    ASSERT_EQ(help.KeywordLines(), QStringList{"Candidate Menu"});
    // Opening the first keyword line shows its page.
    help.OpenKeywordLine(0);
    EXPECT_EQ(help.CurrentPage(), "book-window.html");
    testsupport::SaveScreenshot(help, "help-book-window");

    help.ShowSearch("no such word");
    // A key no keyword begins with leaves the list empty.
    EXPECT_TRUE(help.KeywordLines().isEmpty());
}

TEST(HelpWindowTest, LinksBetweenPagesLeadToThePages) {
    THelpWindow& help = THelpWindow::Instance();
    // Context 6259 shows welcome.html, the page the relative link below is resolved against.
    help.ShowContext(6259);
    EXPECT_TRUE(Browser().toPlainText().contains("Three first steps"));
    // What a click on a link loads: relative to the page shown.
    const QString linked =
        Browser().loadResource(QTextDocument::HtmlResource, QUrl("getting-started.html")).toString();
    EXPECT_TRUE(linked.contains("<title>Getting started</title>"));
    // A qrc URL with a fragment sets the page; CurrentPage holds the file name without
    // "#readonly".
    Browser().setSource(QUrl("qrc:/help/books.html#readonly"));
    EXPECT_EQ(help.CurrentPage(), "books.html");
    EXPECT_EQ(SelectedContentsPage(), "books.html");
    // Going back in the browser's history returns to welcome.html, and the contents selection
    // follows.
    Browser().backward();
    EXPECT_EQ(help.CurrentPage(), "welcome.html");
    EXPECT_EQ(SelectedContentsPage(), "welcome.html");
}

} // namespace
} // namespace marvek::gui
