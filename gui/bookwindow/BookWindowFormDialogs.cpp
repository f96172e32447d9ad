// The book window's dialogs opened over its form, and what the commands ask of the child window.
#include "gui/bookwindow/BookWindowFormDialogs.h"

#include <QApplication>
#include <QFileDialog>

#include "gui/bookwindow/BookStatisticsDialog.h"
#include "gui/bookwindow/BookWindowForm.h"
#include "gui/bookwindow/JumpByNameDialog.h"
#include "gui/bookwindow/JumpDialog.h"
#include "gui/bookwindow/RenamePositionDialog.h"
#include "gui/bookwindow/SetupPositionDialog.h"
#include "gui/diagram/ChessDiagram2D.h"
#include "src/bookwindow/BookWindow.h"
#include "src/services/Settings.h"

namespace marvek::gui {

// Parented to the form, so Qt destroys it with the form; the form's window is looked up once here
// and handed this object right away, so each dialog or caption request the window makes from now
// on arrives here.
TBookWindowFormDialogs::TBookWindowFormDialogs(TBookWindowForm& form)
    : QObject(&form), itsForm(form), itsWindow(form.Window()) {
    setObjectName("BookWindowDialogs");
    itsWindow.SetDialogs(this);
    // The board comes up the way the preferences keep it.
    SetWhiteAtBottom(Settings().WhiteAtBottom());
}

TBookWindowFormDialogs::~TBookWindowFormDialogs() {
    // Unhooks only if the window still points here, so a dialogs object that replaced this one is
    // left in place.
    if (itsWindow.Dialogs() == this) itsWindow.SetDialogs(nullptr);
}

bool TBookWindowFormDialogs::EditPositionName(const std::string& oldName, const TNameCheck& check,
                                              std::string& name) {
    // From the jump dialog's Rename... it comes up over that dialog.
    QWidget* over = QApplication::activeModalWidget();
    // activeModalWidget gives the topmost modal widget if there is one; with none open, the form
    // is the parent.
    TRenamePositionDialog dialog(over != nullptr ? over : &itsForm);
    // On cancel the caller gets false and name is left as it came in; the check goes to the dialog
    // so it can judge the names typed in it.
    if (!dialog.Execute(oldName, check)) return false;
    name = dialog.Name();
    return true;
}

bool TBookWindowFormDialogs::ChooseJumpName(TJumpList& list) {
    TJumpDialog dialog(&itsForm);
    return dialog.Execute(list);
}

bool TBookWindowFormDialogs::AskJumpName(std::string& text) {
    TJumpByNameDialog dialog(&itsForm);
    if (!dialog.Execute()) return false;
    text = dialog.Text();
    return true;
}

bool TBookWindowFormDialogs::SetupPosition(TBook2& book, const TPackedPosition& board,
                                           TPackedPosition& result, std::string& name) {
    TSetupPositionDialog dialog(&itsForm);
    // The packed board is turned into a full position for the dialog; result and name are written
    // only when the dialog is accepted.
    if (!dialog.Execute(&book, TChessPosition(board))) return false;
    result = dialog.Position().GetPosition();
    name = dialog.Name();
    return true;
}

// Gives std::nullopt on cancel or an empty selection, otherwise the first selected path.
std::optional<std::string> TBookWindowFormDialogs::ChooseBookFile(const std::string& title,
                                                                  const std::string& folder,
                                                                  const std::string& fileName) {
    QFileDialog dialog(&itsForm, QString::fromStdString(title), QString::fromStdString(folder));
    dialog.setObjectName("RenameBookDialog");
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // Qt appends this suffix when the typed name has none.
    dialog.setDefaultSuffix("2MD");
    dialog.setNameFilter(QStringLiteral("Marvek books (*.2MD *.2md)"));
    // The window refuses an existing name itself.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.selectFile(QString::fromStdString(fileName));
    // Emptiness is tested before first(), which needs a non-empty list.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().first().toStdString();
}

void TBookWindowFormDialogs::ShowBookStatistics(const TBookStatistics& statistics) {
    TBookStatisticsDialog dialog(&itsForm);
    dialog.Execute(statistics);
}

void TBookWindowFormDialogs::SetCaption(const std::string& caption) {
    // The child window of the main window's area carries the caption.
    QWidget* frame = itsForm.parentWidget() != nullptr ? itsForm.parentWidget() : &itsForm;
    // When the form sits inside a frame widget that frame is titled, otherwise the form itself, so
    // a form with no parent still gets its caption.
    frame->setWindowTitle(QString::fromStdString(caption));
}

void TBookWindowFormDialogs::CloseWindow() {
    // The main window takes the child away once the command has ended.
    QWidget* frame = itsForm.parentWidget() != nullptr ? itsForm.parentWidget() : &itsForm;
    // Same choice of widget as SetCaption, so the widget that carries the caption is the one
    // closed.
    frame->close();
}

bool TBookWindowFormDialogs::WhiteAtBottom() const {
    // Read from the diagram rather than the settings, so it reflects any flip made since
    // construction.
    return itsForm.Board()->Diagram().GetWhiteIsAtBottom();
}

void TBookWindowFormDialogs::SetWhiteAtBottom(bool on) {
    itsForm.Board()->Diagram().SetWhiteIsAtBottom(on);
    // Repaints the board after its diagram's orientation is set.
    itsForm.Board()->Redraw();
}

} // namespace marvek::gui
