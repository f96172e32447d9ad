// The rows of buttons at the foot of a dialog.
#include "gui/services/DialogButtons.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>

#include "gui/services/Texts.h"
#include "src/services/MessageNumbers.h"

namespace marvek::gui {

TOkCancelHelp MakeOkCancelHelp(QDialog& dialog, std::function<void()> showHelp) {
    TOkCancelHelp row;
    row.itsBox = new QDialogButtonBox;
    row.itsOk = row.itsBox->addButton(Text(kMsgOk), QDialogButtonBox::AcceptRole);
    row.itsBox->addButton(Text(kMsgCancel), QDialogButtonBox::RejectRole);
    row.itsHelp = row.itsBox->addButton(Text(kMsgHelp), QDialogButtonBox::HelpRole);
    row.itsOk->setDefault(true);
    // Through the pointer to the virtual member, so a dialog's own accept() is the one called.
    QObject::connect(row.itsBox, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(row.itsBox, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    QObject::connect(row.itsBox, &QDialogButtonBox::helpRequested, &dialog, std::move(showHelp));
    return row;
}

QDialogButtonBox* MakeOkRow(QDialog& dialog) {
    auto* box = new QDialogButtonBox;
    box->addButton(Text(kMsgOk), QDialogButtonBox::AcceptRole)->setDefault(true);
    QObject::connect(box, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    return box;
}

} // namespace marvek::gui
