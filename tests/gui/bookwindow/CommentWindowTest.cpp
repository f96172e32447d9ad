// The comment window offscreen: stored rich text through the editor and back, the modified flag,
// the length limit, the focus-lost call, its context menu and font dialog, its place in the
// settings, and the main window showing it and saving through it.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFocusEvent>
#include <QMenu>
#include <QMimeData>
#include <QTest>
#include <QTextBlock>
#include <gtest/gtest.h>
#include <memory>

#include "gui/app/MarvekMainForm.h"
#include "gui/bookwindow/CommentWindow.h"
#include "src/book/Book2.h"
#include "src/book/PositionRecord.h"
#include "src/book/RichTextBuffer.h"
#include "src/bookwindow/BookWindow.h"
#include "src/services/Settings.h"
#include "tests/gui/Screenshot.h"
#include "tests/support/RecordingUserInterface.h"
#include "tests/support/ScratchFolder.h"

namespace marvek::gui {
namespace {

using testsupport::TRecordingUserInterface;
using testsupport::TScopedEnvironment;
using testsupport::TScratchFolder;

// Builds a format from a font name and a size in the units the stored text uses, which are twice
// the point size: a settings size of 14 comes back as 28, and a stored 24 presets the font dialog
// with 12.0 points.
TCharFormat Format(std::string font = "Arial", int size = 20) {
    TCharFormat format;
    format.itsFont = std::move(font);
    format.itsSize = size;
    return format;
}

// Takes the format by value and returns the changed copy, so the helpers nest:
// Bold(Italic(Format())) sets both flags on one format.
TCharFormat Bold(TCharFormat format) {
    format.itsBold = true;
    return format;
}

TCharFormat Italic(TCharFormat format) {
    format.itsItalic = true;
    return format;
}

// The colour is written as 0xRRGGBB here. 0xFF0000 is red, and the settings' 0x0000FF, in their
// 0x00BBGGRR order, turns up as that same 0xFF0000 in the typing test.
TCharFormat Coloured(TCharFormat format, std::uint32_t colour) {
    format.itsColour = colour;
    return format;
}

// A document from paragraphs of runs.
TRichText Document(const std::vector<std::vector<TTextRun>>& paragraphs) {
    TRichText document;
    for (const auto& runs : paragraphs) {
        // The paragraph is opened before its runs are added, so an empty inner list still gives an
        // empty paragraph, as the case with an empty paragraph between two others needs.
        document.AddParagraph();
        for (const TTextRun& run : runs) document.AddText(run.itsText, run.itsFormat);
    }
    return document;
}

// Looks at the editor's own Qt document rather than at TRichText, so underline that survived only
// in the widget is still caught.
bool AnyUnderline(const QTextDocument& document) {
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().fontUnderline()) return true;
    return false;
}

// Positions are character offsets into the editor's document, with from as the anchor. For
// example, Select(window, 6, 11) on "Hello world" covers "world".
void Select(TCommentWindow& window, int from, int to) {
    QTextCursor cursor = window.Editor()->textCursor();
    cursor.setPosition(from);
    cursor.setPosition(to, QTextCursor::KeepAnchor);
    window.Editor()->setTextCursor(cursor);
}

// Sends the event straight to the editor, so leaving can be driven offscreen without a real focus
// change. The reason passed is what decides whether the window counts it as leaving.
void FocusOut(TCommentWindow& window, Qt::FocusReason reason) {
    QFocusEvent event(QEvent::FocusOut, reason);
    QApplication::sendEvent(window.Editor(), &event);
}

// The window is built only from itsSettings. itsUi is never passed in, yet the limit test reads
// its beep count from it.
class CommentWindowTest : public testing::Test {
protected:
    TSettings itsSettings;
    TRecordingUserInterface itsUi;
};

struct TRoundTrip {
    const char* itsName;
    TRichText itsDocument;
};

TEST_F(CommentWindowTest, StoredCommentsComeBackWithTheirTextAndKeptFormats) {
    // Each case starts as stored RTF, goes into the editor and comes back out. Every view of the
    // result must equal the document the case started from.
    const TRoundTrip cases[] = {
        {"plain", Document({{{"1.e4 is best by test", Format()}}})},
        {"formats", Document({{{"Bold ", Bold(Format())},
                               {"italic ", Italic(Format("Times New Roman", 24))},
                               {"red", Coloured(Format(), 0xFF0000)},
                               {" small", Bold(Italic(Format("Courier New", 15)))}}})},
        {"paragraphs with an empty one between",
         Document({{{"first", Format()}}, {}, {{"third", Format()}}})},
        {"line break and tab in a paragraph", Document({{{"one\ntwo\tafter a tab", Format()}}})},
        {"symbol font",
         [] {
             TCharFormat symbol = Format("Symbol");
             // Charset 2 is RTF's symbol charset. The case checks that it survives with the Symbol
             // font and does not leak onto the plain run after it.
             symbol.itsCharset = 2;
             return Document({{{"ab", symbol}, {" text", Format()}}});
         }()},
        {"outside ASCII", Document({{{"Caf\u00e9 \u20ac5 \u2654 \u00bd", Format()}}})},
        {"editor colour beside explicit black",
         Document({{{"auto ", Format()}, {"black", Coloured(Format(), 0)}}})},
        {"empty", TRichText()},
    };
    // Each case gets a fresh window, so one case's text or modified flag cannot carry into the
    // next.
    for (const TRoundTrip& entry : cases) {
        SCOPED_TRACE(entry.itsName);
        TCommentWindow window(itsSettings);
        // Loading is not editing: the modified flag must stay clear afterwards.
        window.LoadRichText(WriteRtf(entry.itsDocument));
        EXPECT_FALSE(window.Modified());
        EXPECT_EQ(window.Document(), entry.itsDocument);
        EXPECT_EQ(ReadRtf(window.SaveRichText()), entry.itsDocument);
        EXPECT_EQ(window.PlainTextLines(), entry.itsDocument.PlainTextLines());
        // HoldsText is false only for the case whose document is empty.
        EXPECT_EQ(window.HoldsText(), !entry.itsDocument.Empty());
    }
}

TEST_F(CommentWindowTest, FormattingACommentCannotKeepIsDroppedAndItsTextKept) {
    struct TCase {
        const char* itsRtf;
        std::vector<std::string> itsLines;
    };
    // Each RTF carries formatting a comment does not keep: underline and strike, a stylesheet with
    // alignment and indent, highlight with a picture and an unknown destination, and superscript.
    // The lines show the text between them stays.
    const TCase cases[] = {
        {R"({\rtf1{\fonttbl{\f0 Arial;}}\f0\fs20 a \ul under\ulnone  b \strike gone\strike0\par})",
         {"a under b gone"}},
        {R"({\rtf1{\fonttbl{\f0 Arial;}}{\stylesheet{\s1 Heading;}}\pard\qc\li720 centred\par\pard more\par})",
         {"centred", "more"}},
        {R"({\rtf1{\colortbl;\red255\green0\blue0;}\highlight1\cb1 marked{\pict\pngblip 89504e47}{\*\unknown x} end\par})",
         {"marked end"}},
        {R"({\rtf1 up\super 2\nosupersub  down\par})", {"up2 down"}},
    };
    for (const TCase& entry : cases) {
        SCOPED_TRACE(entry.itsRtf);
        TCommentWindow window(itsSettings);
        window.LoadRichText(entry.itsRtf);
        EXPECT_EQ(window.PlainTextLines(), entry.itsLines);
        // Compares with the reader's own parse of the same RTF, so the editor drops exactly what
        // ReadRtf drops.
        EXPECT_EQ(window.Document(), ReadRtf(entry.itsRtf));
        EXPECT_FALSE(AnyUnderline(*window.Editor()->document()));
    }

    // Pasted HTML goes the same way: its text stays, its underline and table do not.
    TCommentWindow window(itsSettings);
    // QClipboard takes ownership of the mime data it is given, which is why it is made with new
    // and never deleted here.
    auto* mime = new QMimeData;
    mime->setHtml("<p><u>under</u> <b>bold</b></p><table><tr><td>cell</td></tr></table>");
    QApplication::clipboard()->setMimeData(mime);
    window.Paste();
    EXPECT_TRUE(window.Modified());
    EXPECT_FALSE(AnyUnderline(*window.Editor()->document()));
    const TRichText pasted = window.Document();
    // The table cell ends up as a paragraph of its own after the first one. The assertion guards
    // the indexing at [1] below.
    ASSERT_GE(pasted.Paragraphs().size(), 2u);
    EXPECT_EQ(pasted.Paragraphs()[0].Text(), "under bold");
    // The last run of the first paragraph is "bold", so bold survives while underline does not.
    EXPECT_TRUE(pasted.Paragraphs()[0].itsRuns.back().itsFormat.itsBold);
    EXPECT_EQ(pasted.Paragraphs()[1].Text(), "cell");
}

TEST_F(CommentWindowTest, TypingSetsModifiedInTheCommentFont) {
    itsSettings.SetCommentFontName("DejaVu Serif");
    itsSettings.SetCommentFontSize(14);
    // Style 2 turns up as italic in the expected format below.
    itsSettings.SetCommentFontStyle(2);
    itsSettings.SetCommentFontColour(0x0000FF); // 0x00BBGGRR: red
    TCommentWindow window(itsSettings);
    // Clear leaves an empty, unmodified comment, so the flag checked next is set only by the
    // typing.
    window.Clear();
    EXPECT_FALSE(window.Modified());
    QTest::keyClicks(window.Editor(), "Nf3");
    EXPECT_TRUE(window.Modified());
    // Size 14 doubles to 28, and the settings colour in BBGGRR order becomes red as 0xFF0000.
    TCharFormat expected = Coloured(Italic(Format("DejaVu Serif", 28)), 0xFF0000);
    EXPECT_EQ(window.Document(), Document({{{"Nf3", expected}}}));

    // Appended lines and grabbed analysis come in the same font, each a paragraph of its own.
    window.SetModified(false);
    // The newline splits the text into two paragraphs, "second" and "third".
    window.AppendLine("second\nthird");
    window.InsertParagraphAtStart("+0.25 1.e4");
    EXPECT_TRUE(window.Modified());
    EXPECT_EQ(window.PlainTextLines(), (std::vector<std::string>{"+0.25 1.e4", "Nf3", "second", "third"}));
    // Paragraph 2 is "second", one of the appended lines, and it carries the same format as the
    // typed "Nf3".
    EXPECT_EQ(window.Document().Paragraphs()[2].itsRuns[0].itsFormat, expected);
}

TEST_F(CommentWindowTest, TextPastTheLimitIsRefusedWithABeep) {
    TCommentWindow window(itsSettings);
    // kMaxLength - 2 characters leave room for exactly two more. Typing "abc" adds "a" and "b",
    // then beeps once on "c".
    window.LoadRichText(WriteRtf(Document({{{std::string(TCommentWindow::kMaxLength - 2, 'x'), Format()}}})));
    window.Editor()->moveCursor(QTextCursor::End);
    QTest::keyClicks(window.Editor(), "abc");
    EXPECT_EQ(window.Editor()->Length(), TCommentWindow::kMaxLength);
    EXPECT_EQ(itsUi.itsBeeps, 1);
    // At the limit, Return would add a paragraph break, so it is refused with a second beep.
    QTest::keyClick(window.Editor(), Qt::Key_Return);
    EXPECT_EQ(itsUi.itsBeeps, 2);

    auto* mime = new QMimeData;
    mime->setText("yz");
    QApplication::clipboard()->setMimeData(mime);
    // Two pasted characters have no room left at all, so the paste is refused with a third beep.
    window.Paste();
    EXPECT_EQ(itsUi.itsBeeps, 3);
    // In place of a selection as long, it fits.
    Select(window, 0, 2);
    // Replacing two selected characters with two pasted ones keeps the length unchanged, so no
    // beep sounds.
    window.Paste();
    EXPECT_EQ(itsUi.itsBeeps, 3);
    EXPECT_EQ(window.Editor()->Length(), TCommentWindow::kMaxLength);
    // The pasted "yz" took the place of the first two x's.
    EXPECT_EQ(window.PlainTextLines()[0].substr(0, 3), "yzx");
    // Deleting still works at the limit.
    QTest::keyClick(window.Editor(), Qt::Key_Backspace);
    // The cursor sits after the pasted text, so Backspace removes "z". Deleting is allowed even at
    // the limit.
    EXPECT_EQ(window.Editor()->Length(), TCommentWindow::kMaxLength - 1);
}

TEST_F(CommentWindowTest, LeavingTheEditorCallsTheHandlerOnlyWithModifiedText) {
    TCommentWindow window(itsSettings);
    int calls = 0;
    window.SetFocusLostHandler([&calls] { ++calls; });
    // Loading leaves the text unmodified, so the focus-out just after it must not call the
    // handler.
    window.LoadRichText("{\\rtf1 stored\\par}");
    FocusOut(window, Qt::ActiveWindowFocusReason);
    EXPECT_EQ(calls, 0);
    // Typing sets the modified flag, which the calls below depend on.
    QTest::keyClicks(window.Editor(), "more ");
    // The editor's own context menu is no leaving.
    FocusOut(window, Qt::PopupFocusReason);
    // A popup reason with modified text still makes no call.
    EXPECT_EQ(calls, 0);
    FocusOut(window, Qt::MouseFocusReason);
    // A mouse focus change with modified text calls the handler exactly once.
    EXPECT_EQ(calls, 1);
}

TEST_F(CommentWindowTest, ContextMenuActsOnTheSelection) {
    TCommentWindow window(itsSettings);
    window.LoadRichText(WriteRtf(Document({{{"Hello world", Format()}}})));
    // The menu is built without a parent and owned here through unique_ptr. Resetting the pointer
    // deletes the old menu before the lookup lambda sees the new one.
    auto menu = std::unique_ptr<QMenu>(window.MakeContextMenu(nullptr));
    // Items are found by object name, not by their visible text.
    auto item = [&menu](const char* name) { return menu->findChild<QAction*>(name); };
    QStringList texts;
    for (QAction* action : menu->actions()) texts << (action->isSeparator() ? QString("-") : action->text());
    // Separators are written as "-", so the joined string also checks where the separator sits.
    EXPECT_EQ(texts.join('|'), "Cut|Copy|Paste|Select All|Undo|-|Bold|Italic|Font...");
    // With no selection, Cut and Copy are disabled. Undo is disabled because nothing has been
    // edited since loading.
    EXPECT_FALSE(item("CutItem")->isEnabled());
    EXPECT_FALSE(item("CopyItem")->isEnabled());
    EXPECT_FALSE(item("UndoItem")->isEnabled());

    Select(window, 6, 11);
    // Rebuilt after each change, so the enabled and checked states reflect the current selection
    // and undo history.
    menu.reset(window.MakeContextMenu(nullptr));
    EXPECT_TRUE(item("CutItem")->isEnabled());
    EXPECT_FALSE(item("BoldItem")->isChecked());
    item("BoldItem")->trigger();
    item("ItalicItem")->trigger();
    EXPECT_EQ(window.Document(), Document({{{"Hello ", Format()}, {"world", Bold(Italic(Format()))}}}));
    EXPECT_TRUE(window.Modified());

    menu.reset(window.MakeContextMenu(nullptr));
    // The checked states follow the selection, which is now bold and italic "world".
    EXPECT_TRUE(item("BoldItem")->isChecked());
    EXPECT_TRUE(item("ItalicItem")->isChecked());
    EXPECT_TRUE(item("UndoItem")->isEnabled());
    // Triggering Bold again removes only bold, and the italic stays.
    item("BoldItem")->trigger();
    EXPECT_EQ(window.Document(), Document({{{"Hello ", Format()}, {"world", Italic(Format())}}}));
    // A selection only partly italic is made italic throughout.
    Select(window, 0, 11);
    // The whole selection is only partly italic, so toggling makes all of it italic rather than
    // plain.
    window.ToggleItalic();
    EXPECT_EQ(window.Document(), Document({{{"Hello world", Italic(Format())}}}));
    // One Undo reverts only the last toggle, bringing back the split runs from before.
    window.Undo();
    EXPECT_EQ(window.Document(), Document({{{"Hello ", Format()}, {"world", Italic(Format())}}}));
}

// Answers the font dialog with a fixed choice and keeps what it was preset with.
class TAnsweringCommentWindow : public TCommentWindow {
public:
    using TCommentWindow::TCommentWindow;
    // Records how the dialog was preset and returns itsAnswer. An empty optional works as a
    // cancelled dialog.
    std::optional<TCommentFont> AskFont(const TCommentFont& initial) override {
        itsInitial = initial;
        return itsAnswer;
    }
    TCommentFont itsInitial;
    std::optional<TCommentFont> itsAnswer;
};

TEST_F(CommentWindowTest, FontDialogIsPresetFromTheSelectionAndAppliesItsChoice) {
    TAnsweringCommentWindow window(itsSettings);
    window.LoadRichText(WriteRtf(Document({{{"ab", Coloured(Bold(Format("Courier New", 24)), 0x00FF00)}}})));
    // Only the first character "a" is selected, so the preset and the change concern "a" alone.
    Select(window, 0, 1);
    window.ChooseFont(); // cancelled
    EXPECT_EQ(window.itsInitial.itsFont.family(), "Courier New");
    // The stored size 24 is shown to the dialog as 12.0 points.
    EXPECT_EQ(window.itsInitial.itsFont.pointSizeF(), 12.0);
    EXPECT_TRUE(window.itsInitial.itsFont.bold());
    EXPECT_EQ(window.itsInitial.itsColour, QColor(0, 255, 0));
    // A cancelled dialog leaves the comment unmodified.
    EXPECT_FALSE(window.Modified());

    QFont chosen("DejaVu Sans");
    // A choice of 9 points is stored as 18.
    chosen.setPointSizeF(9);
    chosen.setItalic(true);
    window.itsAnswer = TCommentFont{chosen, QColor(0, 0, 255)};
    window.ChooseFont();
    // The choice applies to "a" only, while "b" keeps its Courier New bold green format.
    EXPECT_EQ(window.Document(), Document({{{"a", Coloured(Italic(Format("DejaVu Sans", 18)), 0x0000FF)},
                                            {"b", Coloured(Bold(Format("Courier New", 24)), 0x00FF00)}}}));
}

TEST_F(CommentWindowTest, PlaceComesFromAndGoesBackToTheSettings) {
    itsSettings.SetCommentWindowLeft(100);
    itsSettings.SetCommentWindowTop(120);
    itsSettings.SetCommentWindowWidth(300);
    itsSettings.SetCommentWindowHeight(150);
    TCommentWindow window(itsSettings);
    // The window's place and size come from the four settings read at construction.
    EXPECT_EQ(window.geometry(), QRect(100, 120, 300, 150));
    EXPECT_EQ(window.windowTitle(), "Comments");
    EXPECT_TRUE(window.windowFlags() & Qt::Tool);
    window.show();
    // Moving and resizing the shown window must be written back to the settings.
    window.setGeometry(140, 160, 320, 180);
    // Lets the move and resize events reach the window before the settings are read.
    QCoreApplication::processEvents();
    EXPECT_EQ(itsSettings.CommentWindowLeft(), 140);
    EXPECT_EQ(itsSettings.CommentWindowTop(), 160);
    EXPECT_EQ(itsSettings.CommentWindowWidth(), 320);
    EXPECT_EQ(itsSettings.CommentWindowHeight(), 180);
    EXPECT_EQ(itsSettings.CommentWindowState(), 0);

    // For looking at it: MARVEK_SCREENSHOTS=folder.
    window.LoadRichText(WriteRtf(
        Document({{{"1.e4 e5 2.Nf3 ", Bold(Format("DejaVu Sans", 22))},
                   {"is the main line; ", Format("DejaVu Sans", 22)},
                   {"2.f4", Coloured(Italic(Format("DejaVu Serif", 24)), 0xC00000)},
                   {" is sharper.", Format("DejaVu Sans", 22)}},
                  {},
                  {{"Engine:\t+0.30\nafter 2...Nc6", Coloured(Format("DejaVu Sans Mono", 20), 0x0000A0)}}})));
    // Sizes the window for the screenshot only; nothing is checked after it.
    window.resize(520, 174);
    testsupport::SaveScreenshot(window, "CommentWindow");
}

// The main window with the dialogs a test cannot answer answered.
class TCommentTestMainForm : public TMarvekMainForm {
public:
    // Declines any book to open, so startup does not wait on a dialog.
    std::optional<TOpenBookChoice> ChooseBookToOpen(const std::string&, const std::string&) override {
        return {};
    }
    std::optional<std::string> ChooseNewBook(const std::string&, const std::string&,
                                             const std::string&) override {
        // Returns whatever path the test set, used when File New asks where the book goes.
        return itsNewBook;
    }
    // Replacing, welcome and help are answered without showing anything.
    bool ConfirmReplaceBook(const std::string&) override { return true; }
    TWelcomeResult ShowWelcome() override { return {}; }
    void ShowHelpContext(int) override {}
    std::string itsNewBook;
};

TEST_F(CommentWindowTest, MainWindowShowsItAndTheActiveBookSavesWhenItIsLeft) {
    TScratchFolder folder;
    // Home and configuration both point into the scratch folder, so settings the form writes stay
    // inside it.
    TScopedEnvironment home("MARVEK_HOME", folder.Path() + "home");
    TScopedEnvironment config("XDG_CONFIG_HOME", folder.Path() + "config");
    TCommentTestMainForm form;
    form.show();
    // Lets queued startup work run before the comment window's state is checked.
    QTest::qWait(0);
    QCoreApplication::processEvents();
    TCommentWindow& comments = *form.CommentWindow();
    // With no book open, the comment window stays hidden.
    EXPECT_FALSE(comments.isVisible());

    // The path ChooseNewBook will return when File New is triggered.
    form.itsNewBook = folder.Path() + "Comments.2MD";
    form.Action("FileNewItem")->trigger();
    ASSERT_NE(form.Frame().ActiveBookWindow(), nullptr);
    TBookWindow& book = *form.Frame().ActiveBookWindow();
    EXPECT_TRUE(comments.isVisible());
    // The book window's comment buffer is the comment window itself.
    EXPECT_EQ(&book.Comment(), static_cast<TCommentBuffer*>(&comments));

    QTest::keyClicks(comments.Editor(), "Main line");
    // Leaving with modified text saves it into the book and clears the modified flag.
    FocusOut(comments, Qt::ActiveWindowFocusReason);
    EXPECT_FALSE(comments.Modified());
    TRichTextBuffer stored;
    TPositionRecord record;
    record.SetPosition(book.CurrentPosition());
    // Reads back what the book stored for the current position, independent of the window.
    book.Book().FillInEverything(record, &stored);
    EXPECT_EQ(stored.PlainTextLines(), std::vector<std::string>{"Main line"});

    form.Action("FileCloseItem")->trigger();
    EXPECT_FALSE(comments.isVisible());
    // Closing the book hides the window and empties it.
    EXPECT_FALSE(comments.HoldsText());
    form.close();
}

} // namespace
} // namespace marvek::gui
