// Comments and square marks of the book window, and a read-only book left untouched.
#include "tests/bookwindow/BookWindowFixture.h"

#include "src/book/RichTextBuffer.h"
#include "tests/support/FileHelpers.h"

#include <filesystem>
#include <map>

namespace marvek::test {
namespace {

using testsupport::PositionAfter;

using BookWindowCommentsTest = BookWindowFixture;

// Reads the comment from the book itself through a fresh record, independent of the window's
// comment buffer.
std::vector<std::string> StoredComment(TBook2& book, const TPackedPosition& position) {
    TPositionRecord record;
    record.SetPosition(position);
    TRichTextBuffer comment;
    book.FillInEverything(record, &comment);
    return comment.PlainTextLines();
}

TEST_F(BookWindowCommentsTest, ACommentIsSavedWhenTheCommentWindowLosesTheFocus) {
    Type("e4");
    Window().SetOwnRate(2);
    Window().BackOnePly();
    Window().SetOwnRate(5); // an edit alone is not saved when the comment window lets go
    Window().CommentFocusLost();
    // The own-rate edit is still unsaved, because losing the comment focus saves only a changed
    // comment.
    EXPECT_TRUE(Window().RecordDirty());
    Window().ForwardOnePly();
    Window().Comment().AppendLine("The king's pawn.");
    Window().CommentFocusLost();
    // Saving on focus loss clears the buffer's modified flag.
    EXPECT_FALSE(Window().Comment().Modified());
    EXPECT_EQ(StoredComment(Window().Book(), PositionAfter("e4")).back(), "The king's pawn.");

    Window().BackOnePly();
    // Loading a position replaces the buffer with that position's stored comment.
    EXPECT_EQ(Window().Comment().PlainTextLines(), StoredComment(Window().Book(), StartPosition()));
    Window().ForwardOnePly();
    EXPECT_EQ(Window().Comment().PlainTextLines().back(), "The king's pawn.");
}

TEST_F(BookWindowCommentsTest, MarksFromTheDiagramAreKeptOnceAndDrawnInListOrder) {
    const TSquare e4 = 34, d5 = 43;
    Window().DiagramMarkAction(TDiagramMarkAction::kDrawDot, e4);
    // The second identical dot on e4 is not added again, so "dde4" appears once.
    Window().DiagramMarkAction(TDiagramMarkAction::kDrawDot, e4);
    // A cross on the same square is kept as a separate entry after the dot.
    Window().DiagramMarkAction(TDiagramMarkAction::kDrawCross, e4);
    Window().DiagramMarkAction(TDiagramMarkAction::kDrawDot, d5);
    EXPECT_EQ(Window().CurrentRecord().ScriptList(), (std::vector<std::string>{"dde4", "dxe4", "ddd5"}));
    EXPECT_TRUE(Window().RecordDirty());
    EXPECT_EQ(itsView.itsMarks.Mark(e4), kCrossMark) << "the later line wins";
    EXPECT_EQ(itsView.itsMarks.Mark(d5), kDotMark);

    // They come back with the position.
    Type("e4");
    Window().BackOnePly();
    EXPECT_EQ(Window().CurrentRecord().ScriptList(), (std::vector<std::string>{"dde4", "dxe4", "ddd5"}));
    EXPECT_EQ(itsView.itsMarks.Mark(d5), kDotMark);

    // Removing the mark on e4 drops both of its entries and leaves d5's.
    Window().DiagramMarkAction(TDiagramMarkAction::kRemoveMark, e4);
    EXPECT_EQ(Window().CurrentRecord().ScriptList(), std::vector<std::string>{"ddd5"});
    EXPECT_EQ(itsView.itsMarks.Mark(e4), kNoMark);
    // Removing all marks clears the whole list, whatever the square passed.
    Window().DiagramMarkAction(TDiagramMarkAction::kRemoveAllMarks, e4);
    EXPECT_TRUE(Window().CurrentRecord().ScriptList().empty());
    EXPECT_FALSE(itsView.itsMarks.Any());
}

// Maps each file name in the folder to its full contents, so two snapshots compare byte for byte.
std::map<std::string, std::string> FolderBytes(const std::string& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        files[entry.path().filename().string()] = testsupport::ReadWholeFile(entry.path().string());
    return files;
}

TEST_F(BookWindowCommentsTest, AReadOnlyBookIsNeverWritten) {
    Type("e4 e5 Nf3");
    // The window is destroyed before the snapshot, so whatever it writes on closing is already in
    // the files compared.
    itsWindow.reset();
    const auto before = FolderBytes(itsFolder.Path());

    OpenWindow(false, true);
    ASSERT_TRUE(Window().ReadOnly());
    // The three plies typed before come back from the book's saved line.
    EXPECT_EQ(Window().PlyCount(), 3);
    Type("Nc6");
    Window().BackToStart();
    Type("d4 d5");
    Window().Comment().AppendLine("Not kept.");
    Window().CommentFocusLost();
    Window().DiagramMarkAction(TDiagramMarkAction::kDrawDot, 34);
    Window().SetOwnRate(1);
    Window().SetEvaluationSymbol(kSymbolGood);
    // Each edit is refused, and the last message is the read-only notice.
    EXPECT_EQ(Texts().back(), "This book was opened \"read only.\"");
    Window().BackToLastBranch();
    // Closing the read-only window must not write anything either, which the comparison that
    // follows checks.
    itsWindow.reset();
    EXPECT_EQ(FolderBytes(itsFolder.Path()), before);
}

} // namespace
} // namespace marvek::test
