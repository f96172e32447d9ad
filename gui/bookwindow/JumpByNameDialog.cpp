// The jump-by-name dialog: it opens empty.
#include "gui/bookwindow/JumpByNameDialog.h"

#include <QLineEdit>

namespace marvek::gui {

TJumpByNameDialog::TJumpByNameDialog(QWidget* parent)
    : TNameEditDialog(parent, {"JumpByNameDialog", "Jump to Position", "Jump to Name", "JumpNameEdit"}) {}

bool TJumpByNameDialog::Execute() {
    // The edit is cleared on every call, so the dialog can be run again without last time's name
    // showing.
    NameEdit()->clear();
    NameEdit()->setFocus();
    return ExecDialog() == QDialog::Accepted;
}

} // namespace marvek::gui
