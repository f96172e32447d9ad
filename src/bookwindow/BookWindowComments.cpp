// Comments and square marks of the book window's current position: saving when the comment
// window lets the focus go, the diagram's mark notifications, and the marks the list draws.
#include "src/bookwindow/BookWindow.h"

#include "src/book/CommentBuffer.h"
#include "src/platform/Errors.h"

#include <algorithm>

namespace marvek {

namespace {

// A mark is a script line made of one of these prefixes followed directly by the square's name.
constexpr const char* kDotCommand = "dd";
constexpr const char* kCrossCommand = "dx";

} // namespace

void TBookWindow::CommentFocusLost() {
    // Saving happens only when the comment was changed.
    if (itsComment->Modified()) SaveCurrentRecord();
}

void TBookWindow::DiagramMarkAction(TDiagramMarkAction action, TSquare square) {
    const std::string name = SquareName(square);
    std::vector<std::string>& script = itsCurrentRecord.ScriptList();
    // Dot and cross lines are added only once each, so repeated clicks add no duplicates.
    auto addOnce = [&script](const std::string& line) {
        if (std::find(script.begin(), script.end(), line) == script.end()) script.push_back(line);
    };
    switch (action) {
    case TDiagramMarkAction::kRemoveMark:
        // Removing a mark drops both dot and cross lines for that square.
        std::erase_if(script, [&name](const std::string& line) {
            return (line.starts_with(kDotCommand) || line.starts_with(kCrossCommand)) &&
                   line.substr(2) == name;
        });
        break;
    case TDiagramMarkAction::kRemoveAllMarks:
        std::erase_if(script, [](const std::string& line) {
            return line.starts_with(kDotCommand) || line.starts_with(kCrossCommand);
        });
        break;
    case TDiagramMarkAction::kDrawDot: addOnce(kDotCommand + name); break;
    case TDiagramMarkAction::kDrawCross: addOnce(kCrossCommand + name); break;
    }
    // Every action marks the record dirty and redraws the board with the new marks.
    itsRecordDirty = true;
    DrawBoard();
}

TSquareMarks TBookWindow::MarksOf(const std::vector<std::string>& script) {
    TSquareMarks marks;
    for (const std::string& line : script) {
        // Lines shorter than the prefix plus a two-character square name are skipped, as are
        // off-board squares and lines with any other prefix.
        if (line.size() < 4) continue;
        const TSquare square = SquareFromName(std::string_view(line).substr(2, 2));
        if (IsOffBoard(square)) continue;
        if (line.starts_with(kDotCommand))
            marks.SetMark(square, kDotMark);
        else if (line.starts_with(kCrossCommand))
            marks.SetMark(square, kCrossMark);
    }
    return marks;
}

} // namespace marvek
