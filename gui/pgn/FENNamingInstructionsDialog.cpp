// TFENNamingInstructionsDialog: the naming style of positions set up by FEN, with its preview.
#include "gui/pgn/FENNamingInstructionsDialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace marvek::gui {

namespace {

// Selectable, so a player name or the FEN can be copied out of the dialog.
QLabel* ValueLabel(const std::string& text, QWidget* parent) {
    auto* label = new QLabel(QString::fromStdString(text), parent);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

} // namespace

// Keeps copies of the header and the options so the preview can be recomputed without touching the
// caller's options.
TFENNamingInstructionsDialog::TFENNamingInstructionsDialog(const TPGNHeader& firstFenGame,
                                                           const TPGNImportOptions& options, QWidget* parent)
    : QDialog(parent), itsHeader(firstFenGame), itsOptions(options) {
    setObjectName("FENNamingInstructionsDialog");
    setWindowTitle("Name Imported Positions");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel("This file contains endgames and/or tactical puzzles.", this));
    layout->addWidget(new QLabel("The starting positions should be named.", this));

    auto* game = new QFormLayout;
    game->addRow("White:", ValueLabel(firstFenGame.itsWhite, this));
    game->addRow("Black:", ValueLabel(firstFenGame.itsBlack, this));
    game->addRow("FEN:", ValueLabel(firstFenGame.itsFEN, this));
    layout->addLayout(game);

    auto* styles = new QGroupBox(this);
    auto* column = new QVBoxLayout(styles);
    itsStyle = new QButtonGroup(this);
    const char* const captions[] = {"Do Not Name Them",          "Create Sequential Names",
                                    "Use White Player Names",    "Use Black Player Names",
                                    "Use White and Black Names", "Use FEN Notation"};
    // Each button's id is its index 0 to 5 and is read as a TNamingStyle through int casts, so the
    // captions must stay in the enum's order.
    for (int i = 0; i < 6; ++i) {
        auto* radio = new QRadioButton(captions[i], styles);
        itsStyle->addButton(radio, i);
        column->addWidget(radio);
    }
    layout->addWidget(styles);

    auto* sequence = new QFormLayout;
    // At most 37 bytes of the stored name are taken; typing is capped at the same length.
    itsPrefix = new QLineEdit(QString::fromStdString(options.itsSequentialName.substr(0, kMaxPrefix)), this);
    itsPrefix->setObjectName("PrefixEdit");
    itsPrefix->setMaxLength(kMaxPrefix);
    itsNumber = new QSpinBox(this);
    itsNumber->setObjectName("NumberBox");
    // setValue clamps to 0–900, so a stored 950 starts at 900.
    itsNumber->setRange(0, kMaxNumber);
    itsNumber->setValue(options.itsSequentialNumber);
    sequence->addRow("Sequential Position Name", itsPrefix);
    sequence->addRow("Start With Number", itsNumber);
    layout->addLayout(sequence);

    itsKeepNames = new QCheckBox("Do Not Overwrite Existing Names", this);
    itsKeepNames->setChecked(options.itsDoNotOverwriteNames);
    layout->addWidget(itsKeepNames);

    itsPreview = new QLabel(this);
    itsPreview->setObjectName("PreviewLabel");
    itsPreview->setFrameShape(QFrame::StyledPanel);
    itsPreview->setMinimumWidth(320);
    layout->addWidget(itsPreview);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    // The dialog takes its layout's size and cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // The stored style is checked before the signals are connected; ChoiceChanged is then called
    // once by hand so the enabled fields and the preview match the starting choices.
    itsStyle->button(int(options.itsNamingStyle))->setChecked(true);
    // idClicked fires only on user clicks, not on the programmatic check above.
    connect(itsStyle, &QButtonGroup::idClicked, this, &TFENNamingInstructionsDialog::ChoiceChanged);
    connect(itsPrefix, &QLineEdit::textChanged, this, &TFENNamingInstructionsDialog::ChoiceChanged);
    connect(itsNumber, &QSpinBox::valueChanged, this, &TFENNamingInstructionsDialog::ChoiceChanged);
    ChoiceChanged();
}

// Writes only the naming style, prefix, start number and keep-names flag; every other option keeps
// its value.
void TFENNamingInstructionsDialog::Store(TPGNImportOptions& options) const {
    options.itsNamingStyle = TNamingStyle(itsStyle->checkedId());
    options.itsSequentialName = itsPrefix->text().toStdString();
    options.itsSequentialNumber = itsNumber->value();
    options.itsDoNotOverwriteNames = itsKeepNames->isChecked();
}

QString TFENNamingInstructionsDialog::Preview() const {
    return itsPreview->text();
}

void TFENNamingInstructionsDialog::ChoiceChanged() {
    // Prefix and number can be edited only for sequential naming, but their values are still
    // written by Store.
    const bool sequential = itsStyle->checkedId() == int(TNamingStyle::kSequential);
    itsPrefix->setEnabled(sequential);
    itsNumber->setEnabled(sequential);
    // Works on a copy of the original options with the dialog's choices applied, so the preview
    // uses the current start number without changing itsOptions.
    TPGNImportOptions options = itsOptions;
    Store(options);
    itsPreview->setText(
        QString::fromStdString(TPGNImporter::PositionName(options, itsHeader, options.itsSequentialNumber)));
}

} // namespace marvek::gui
