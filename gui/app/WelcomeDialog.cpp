// The welcome message.
#include "gui/app/WelcomeDialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "gui/services/Texts.h"
#include "src/services/MessageNumbers.h"

namespace marvek::gui {

// Both buttons close the dialog through accept, so the exec result cannot tell them apart;
// itsHelpFilePressed is what marks the help button.
TWelcomeDialog::TWelcomeDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(tr("Welcome to Marvek"));
    setModal(true);

    itsText = new QLabel(
        tr("<h2>Welcome to Marvek</h2>"
           "<p>Marvek keeps your opening repertoire in books: every position once, with the moves you "
           "play or meet there, your symbols, colour marks, assessments and comments, however the "
           "position was reached.</p>"
           "<p><b>Three first steps</b></p>"
           "<ol>"
           "<li>Make a book with <b>File &gt; New Book...</b> (Ctrl+N).</li>"
           "<li>Fill it from your games: <b>PGN &gt; Import Games...</b> (Alt+I) in the book window, "
           "or drop a PGN file on it. Open Book also takes a PGN file and makes a book of its "
           "games.</li>"
           "<li>Open it with <b>File &gt; Open Book...</b> (Ctrl+O). Books left open are opened again "
           "at the next start.</li>"
           "</ol>"
           "<p>The help file tells more: press <b>Help File</b>, or F1 at any time.</p>"));
    itsText->setWordWrap(true);
    itsText->setTextFormat(Qt::RichText);

    // Nothing here or in Run resets the tick, so a dialog run twice keeps the user's last choice.
    itsDontShowAgain = new QCheckBox(tr("Don't show this message again."));

    auto* buttons = new QDialogButtonBox;
    itsHelpFile = buttons->addButton(tr("&Help File"), QDialogButtonBox::ActionRole);
    // Qualified: the dialog's own Text() would hide the string table's.
    QPushButton* ok = buttons->addButton(gui::Text(kMsgOk), QDialogButtonBox::AcceptRole);
    ok->setDefault(true);
    // Enter closes the message; help is a click away, not a key press that happens to land on it.
    itsHelpFile->setAutoDefault(false);
    ok->setFocus();
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    // The flag is set before accept so that Run reads it once exec has returned.
    connect(itsHelpFile, &QPushButton::clicked, this, [this] {
        itsHelpFilePressed = true;
        accept();
    });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(itsText);
    layout->addWidget(itsDontShowAgain);
    layout->addWidget(buttons);
    // With word wrap on, a fixed width lets the label grow in height to fit the text, not in
    // width.
    setFixedWidth(480);
}

// Clearing the flag first keeps a second run from reporting an earlier press; the value ExecDialog
// returns is ignored, and the result comes only from the flag and the box.
TWelcomeResult TWelcomeDialog::Run() {
    itsHelpFilePressed = false;
    ExecDialog();
    TWelcomeResult result;
    result.itsHelpFilePressed = itsHelpFilePressed;
    result.itsDontShowAgain = itsDontShowAgain->isChecked();
    return result;
}

// This is the label's text as set, markup included.
QString TWelcomeDialog::Text() const {
    return itsText->text();
}

} // namespace marvek::gui
