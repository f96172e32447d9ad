// The jump dialog's list of names, its Rename... and held Delete, and the rename dialog's OK.
#include "src/bookwindow/JumpList.h"

#include "src/book/Book2.h"
#include "src/bookwindow/BookWindowDialogs.h"
#include "src/services/UserInterface.h"

#include <algorithm>

namespace marvek {

// ---- THeldRepeat

void THeldRepeat::Press(std::int64_t now) {
    itsHeld = true;
    // The first repeat waits the full first delay from the press.
    itsLast = now;
    itsDelay = kFirstDelay;
}

bool THeldRepeat::Due(std::int64_t now) {
    // Each repeat shortens the next wait to two thirds in integer arithmetic, so a held Delete
    // speeds up: a wait of 90 becomes 60, then 40, then 26.
    if (!itsHeld || now - itsLast < itsDelay) return false;
    itsLast = now;
    itsDelay = itsDelay * 2 / 3;
    return true;
}

// ---- The rename dialog's OK

bool PositionNameAccepted(TBook2& book, const std::string& oldName, const std::string& name) {
    // An empty name where there was one deletes it, so only a Yes lets that through.
    if (name.empty() && !oldName.empty() &&
        UserInterface().Ask("Are you sure you want to delete this board name?", TButtons::kYesNoCancel,
                            TBoxKind::kConfirmation, 0) != TAnswer::kYes)
        return false;
    // Keeping the name a position already has overwrites nothing.
    TPackedPosition other;
    // Only a name held by another position asks: keeping the old name or clearing it never
    // overwrites.
    if (!name.empty() && name != oldName && book.GetBoardForThisName(name, other) &&
        UserInterface().Ask("Overwrite the existing position that has this name?", TButtons::kYesNoCancel,
                            TBoxKind::kConfirmation, 0) != TAnswer::kYes)
        return false;
    return true;
}

// ---- TJumpList

TJumpList::TJumpList(TBook2& book, TBookWindowDialogs& dialogs) : itsBook(book), itsDialogs(dialogs) {
    std::string name;
    // Each call moves the name on from the one before, so the list keeps the book's order.
    while (itsBook.NextBoardName(name)) {
        // A damaged index that stops moving forward must not hold the dialog forever.
        if (!itsNames.empty() && name <= itsNames.back()) break;
        itsNames.push_back(name);
    }
}

void TJumpList::Highlight(int index) {
    // Any index out of range, and any index on an empty list, clears the highlight to -1.
    itsHighlighted = index >= 0 && index < int(itsNames.size()) ? index : -1;
}

void TJumpList::HighlightName(const std::string& name) {
    const auto found = std::find(itsNames.begin(), itsNames.end(), name);
    // A name not in the list highlights the first entry, or nothing when the list is empty.
    Highlight(found != itsNames.end() ? int(found - itsNames.begin()) : 0);
}

std::string TJumpList::HighlightedName() const {
    return itsHighlighted >= 0 ? itsNames[std::size_t(itsHighlighted)] : std::string();
}

void TJumpList::Rename() {
    if (itsHighlighted < 0) {
        UserInterface().ShowInformationBox("", "No position name is highlighted.", 0);
        return;
    }
    const std::string oldName = HighlightedName();
    std::string name;
    // The dialog's OK runs PositionNameAccepted, so the confirmations come before a name is
    // returned.
    if (!itsDialogs.EditPositionName(
            oldName,
            [&](const std::string& edited) { return PositionNameAccepted(itsBook, oldName, edited); }, name))
        return;
    // Clearing the name deletes the entry, just as Delete does.
    if (name.empty()) {
        DeleteHighlighted();
        return;
    }
    if (name == oldName) return;
    // When the book refuses the rename, the list stays as it was.
    if (!itsBook.RenameBoard(oldName, name)) return;
    itsNames[std::size_t(itsHighlighted)] = name;
    // The position that had the new name lost it; its entry goes (the list keeps its order).
    for (std::size_t i = 0; i < itsNames.size(); ++i)
        if (int(i) != itsHighlighted && itsNames[i] == name) {
            itsNames.erase(itsNames.begin() + std::ptrdiff_t(i));
            // Keeps the highlight on the renamed entry: with A, B, C and C renamed to A, the first
            // A goes and the highlight moves from 2 to 1.
            if (int(i) < itsHighlighted) --itsHighlighted;
            break;
        }
}

void TJumpList::DeleteHighlighted() {
    if (itsHighlighted < 0) return;
    itsBook.DeleteBoardName(HighlightedName());
    itsNames.erase(itsNames.begin() + itsHighlighted);
    // The same index now shows the next name, or the new last one; deleting the only name leaves
    // -1.
    Highlight(std::min(itsHighlighted, int(itsNames.size()) - 1));
}

void TJumpList::DeletePressed(std::int64_t now) {
    if (itsHighlighted < 0) return;
    DeleteHighlighted();
    // The first deletion happens at the press; DeleteTick repeats it while the key is held.
    itsRepeat.Press(now);
}

void TJumpList::DeleteTick(std::int64_t now) {
    if (!itsRepeat.Due(now)) return;
    DeleteHighlighted();
    // The repeat stops once no name is left to delete.
    if (itsNames.empty()) itsRepeat.Release();
}

} // namespace marvek
