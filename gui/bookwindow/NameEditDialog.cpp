// The name dialogs' frame: the group with the one edit, and the buttons.
#include "gui/bookwindow/NameEditDialog.h"

#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QVBoxLayout>

namespace marvek::gui {

TNameEditDialog::TNameEditDialog(QWidget* parent, const TCaptions& captions)
    : TDialogWithHelp(parent, kHelpContext) {
    setObjectName(captions.itsObjectName);
    setWindowTitle(QString::fromUtf8(captions.itsTitle));
    auto* group = new QGroupBox(QString::fromUtf8(captions.itsGroupTitle));
    itsName = new QLineEdit;
    itsName->setObjectName(captions.itsEditName);
    // The edit takes no more characters than an editable name keeps.
    itsName->setMaxLength(kMaxNameLength);
    itsName->setMinimumWidth(itsName->fontMetrics().averageCharWidth() * 42);
    auto* inGroup = new QVBoxLayout(group);
    inGroup->addWidget(itsName);

    const TOkCancelHelp buttons = MakeButtons();

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addWidget(buttons.itsBox);
    // With a fixed size, the dialog follows its contents and cannot be resized by the user.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

std::string TNameEditDialog::EditText() const {
    // The edit's text is converted to UTF-8.
    return itsName->text().toStdString();
}

} // namespace marvek::gui
