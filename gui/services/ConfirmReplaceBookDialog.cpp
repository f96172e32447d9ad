// The replace-book question.
#include "gui/services/ConfirmReplaceBookDialog.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "gui/services/Texts.h"
#include "src/services/MessageNumbers.h"

namespace marvek::gui {

namespace {

// Used both as the label's fixed width and as the elision width, so the shown name always fits its
// line.
constexpr int kFileNameWidth = 340;

} // namespace

// Passes the class's help context, so this dialog's Help button opens that topic.
TConfirmReplaceBookDialog::TConfirmReplaceBookDialog(QWidget* parent)
    : TDialogWithHelp(parent, kHelpContext) {
    setWindowTitle(Text(kMsgCaution));

    auto* icon = new QLabel;
    // The icon size comes from the current style, so the icon matches the size of the platform's
    // message box icons.
    const int iconSize = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning, nullptr, this).pixmap(iconSize));
    icon->setAlignment(Qt::AlignTop);

    auto* exists = new QLabel(Text(kMsgBookAlreadyExists));
    itsFileName = new QLabel;
    itsFileName->setFixedWidth(kFileNameWidth);
    QFont bold = itsFileName->font();
    bold.setBold(true);
    itsFileName->setFont(bold);
    auto* question = new QLabel(Text(kMsgReplaceBookQuestion));

    auto* texts = new QVBoxLayout;
    texts->addWidget(exists);
    texts->addWidget(itsFileName);
    texts->addSpacing(6);
    texts->addWidget(question);
    auto* top = new QHBoxLayout;
    top->addWidget(icon);
    top->addSpacing(10);
    // Stretch 1 gives any extra width to the text column rather than to the icon.
    top->addLayout(texts, 1);

    // MakeButtons connects OK and Cancel to accept and reject, and Help to HelpRequested followed
    // by OpenHelp; the Help pointer is kept for HelpButton.
    const TOkCancelHelp buttons = MakeButtons();
    itsHelp = buttons.itsHelp;

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(buttons.itsBox);
}

void TConfirmReplaceBookDialog::SetFileName(const QString& fileName) {
    itsFileName->setToolTip(fileName);
    // The tooltip keeps the full path, while the label shows it elided in the middle.
    itsFileName->setText(itsFileName->fontMetrics().elidedText(fileName, Qt::ElideMiddle, kFileNameWidth));
}

// The name is set before the dialog runs, so each call shows its own file. ExecDialog is virtual,
// so tests can answer without a user.
bool TConfirmReplaceBookDialog::Run(const QString& fileName) {
    SetFileName(fileName);
    return ExecDialog() == QDialog::Accepted;
}

QString TConfirmReplaceBookDialog::ShownFileName() const {
    // Returns the elided text, not the full file name.
    return itsFileName->text();
}

} // namespace marvek::gui
