// The engine loading form: which engine, how it is reached, and that it is loading.
#include "gui/engines/EngineLoadingForm.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "gui/services/Texts.h"
#include "src/services/MessageNumbers.h"

namespace marvek::gui {

// A tool window that stays above other windows, holding four plain-text labels stacked in the
// order file, engine name, connection and status, with Cancel right-aligned underneath.
TEngineLoadingForm::TEngineLoadingForm(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint) {
    setObjectName("EngineLoadingForm");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 12, 16, 12);
    // Plain text makes paths or names containing markup characters show literally.
    for (QLabel** label : {&itsFile, &itsEngineName, &itsConnection, &itsStatus}) {
        *label = new QLabel(this);
        (*label)->setTextFormat(Qt::PlainText);
        layout->addWidget(*label);
    }
    QFont bold = itsEngineName->font();
    bold.setBold(true);
    itsEngineName->setFont(bold);
    itsFile->setObjectName("EngineFileLabel");
    itsEngineName->setObjectName("EngineNameLabel");
    itsConnection->setObjectName("ConnectionLabel");
    itsStatus->setObjectName("StatusLabel");
    itsCancel = new QPushButton(Text(kMsgCancel), this);
    itsCancel->setObjectName("CancelButton");
    itsCancel->setAccessibleName(Text(kMsgCancel));
    connect(itsCancel, &QPushButton::clicked, this, &TEngineLoadingForm::CancelClicked);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(itsCancel);
    layout->addLayout(buttons);
    setMinimumWidth(320);
}

// The status is cleared before the form is sized and centred, and only set to the loading text
// afterwards.
void TEngineLoadingForm::ShowLoading(const std::string& path, const std::string& engineName) {
    setWindowTitle(Text(kMsgAnalystEngine));
    itsFile->setText(QString::fromStdString(path));
    itsEngineName->setText(QString::fromStdString(engineName));
    itsConnection->setText(Text(kMsgConnectingViaPipes));
    itsStatus->clear();
    // Without a parent the form is not moved.
    if (parentWidget() != nullptr) {
        const QRect area = parentWidget()->window()->geometry();
        adjustSize();
        // Aligning the two centres places the form: with the parent window centred at (800, 500)
        // and the form's own centre at (160, 60), the form's top-left goes to (640, 440).
        move(area.center() - rect().center());
    }
    itsStatus->setText(Text(kMsgLoadingEngine));
    show();
}

} // namespace marvek::gui
