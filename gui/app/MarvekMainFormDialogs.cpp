// The main window's dialogs: choosing books, the replace question, welcome, help, preferences and
// the about box.
#include <QCheckBox>
#include <QFileDialog>
#include <QGridLayout>

#include "gui/app/AboutBox.h"
#include "gui/app/MarvekMainForm.h"
#include "gui/app/PreferencesDialog.h"
#include "gui/app/WelcomeDialog.h"
#include "gui/services/ConfirmReplaceBookDialog.h"
#include "gui/services/HelpWindow.h"

namespace marvek::gui {

namespace {

// A PGN file chosen here is offered as the games of a new book.
const QString kBookFilter =
    QStringLiteral("Marvek books (*.2MD *.2md *.B8M *.b8m);;PGN games (*.pgn *.PGN);;All files (*)");

} // namespace

// Shows a save-style dialog for the file of a new book and returns the chosen path, or nothing
// when the user cancels or no file comes back. A non-empty fileName is filled in as the suggested
// name; an empty one leaves the name box blank. Only .2MD books are offered here, unlike the open
// dialog.
std::optional<std::string> TMarvekMainForm::ChooseNewBook(const std::string& title, const std::string& folder,
                                                          const std::string& fileName) {
    QFileDialog dialog(this, QString::fromStdString(title), QString::fromStdString(folder));
    dialog.setObjectName("NewBookDialog");
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // A name typed without a suffix gets one: entering "Openings" returns a path ending in
    // "Openings.2MD".
    dialog.setDefaultSuffix("2MD");
    dialog.setNameFilter(QStringLiteral("Marvek books (*.2MD *.2md)"));
    // The frame asks its own question before a book is replaced.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    if (!fileName.empty()) dialog.selectFile(QString::fromStdString(fileName));
    // selectedFiles is checked for emptiness before first() is taken, since first() on an empty
    // list is not allowed.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().first().toStdString();
}

// Asks for an existing file and returns its path together with whether the read-only box was
// ticked, or nothing on cancel. The filter lists books first, so they are shown at the start; PGN
// and all files can be picked from the filter list.
std::optional<TOpenBookChoice> TMarvekMainForm::ChooseBookToOpen(const std::string& title,
                                                                 const std::string& folder) {
    QFileDialog dialog(this, QString::fromStdString(title), QString::fromStdString(folder), kBookFilter);
    dialog.setObjectName("OpenBookDialog");
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setDefaultSuffix("2MD");
    // Qt's own dialog, so that it can carry the read-only box.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // The box is a child of the dialog and dies with it, so its state must be read before this
    // function returns, as the last line does.
    auto* readOnly = new QCheckBox(tr("Open as &read-only"), &dialog);
    readOnly->setObjectName("OpenReadOnlyCheckBox");
    // Qt's own dialog lays itself out in a grid; the box goes on a new row under every existing
    // row, spanning all columns.
    if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout()))
        grid->addWidget(readOnly, grid->rowCount(), 0, 1, grid->columnCount());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return TOpenBookChoice{dialog.selectedFiles().first().toStdString(), readOnly->isChecked()};
}

// Returns true only when the user agrees to replace the named book; the question and its answer
// belong to TConfirmReplaceBookDialog::Run.
bool TMarvekMainForm::ConfirmReplaceBook(const std::string& fileName) {
    TConfirmReplaceBookDialog dialog(this);
    return dialog.Run(QString::fromStdString(fileName));
}

TWelcomeResult TMarvekMainForm::ShowWelcome() {
    TWelcomeDialog dialog(this);
    return dialog.Run();
}

// Context 0 opens the help contents; any other number is passed on as a help context.
void TMarvekMainForm::ShowHelpContext(int context) {
    if (context == 0)
        THelpWindow::Instance().ShowContents();
    else
        THelpWindow::Instance().ShowContext(context);
}

void TMarvekMainForm::HowtoUseHelp1Click() {
    THelpWindow::Instance().ShowHowToUseHelp();
}

void TMarvekMainForm::SearchforHelpOn1Click() {
    // Opens the help search with a single space as its search text.
    THelpWindow::Instance().ShowSearch(QStringLiteral(" "));
}

// Shows the preferences modally and returns true when they were accepted. While it is open, its
// Help button is routed to ShowHelpContext; the connection ends when the dialog is destroyed at
// the end of this call.
bool TMarvekMainForm::RunPreferencesDialog() {
    TPreferencesDialog dialog(this);
    connect(&dialog, &TPreferencesDialog::HelpRequested, this,
            [this](int context) { ShowHelpContext(context); });
    return dialog.Execute();
}

// The box lives only for the length of this call.
void TMarvekMainForm::ShowAboutBox() {
    TAboutBox box(this);
    box.Run();
}

} // namespace marvek::gui
