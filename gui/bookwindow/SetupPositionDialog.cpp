// The set-up dialog: its controls, kept in step with the core's values.
#include "gui/bookwindow/SetupPositionDialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "gui/bookwindow/PieceSelector.h"
#include "gui/bookwindow/SetupDiagram.h"
#include "gui/services/StoredColour.h"
#include "src/services/Settings.h"

namespace marvek::gui {

namespace {

// Maps the index of a castling check box to its right. The order has to match the captions in the
// constructor and the reads in ShowValues.
constexpr std::uint16_t kRightOfBox[4] = {kWhiteKingSide, kWhiteQueenSide, kBlackKingSide, kBlackQueenSide};

} // namespace

TSetupPositionDialog::TSetupPositionDialog(QWidget* parent)
    : TDialogWithHelp(parent, kHelpContext),
      itsSetup(std::make_unique<TSetupPosition>(nullptr, StartPosition())) {
    setWindowTitle(QStringLiteral("Setup Position"));

    itsDiagram = new TSetupDiagram;
    itsSelector = new TPieceSelector;
    // Presses on either widget go straight to the core; the widgets themselves keep no rules.
    connect(itsDiagram, &TSetupDiagram::Pressed, this, &TSetupPositionDialog::BoardPressed);
    connect(itsSelector, &TPieceSelector::Pressed, this, &TSetupPositionDialog::PalettePressed);

    auto* nameLabel = new QLabel(QStringLiteral("Position Name:"));
    itsName = new QLineEdit;
    itsName->setMaxLength(TSetupPosition::kMaxNameLength);
    nameLabel->setBuddy(itsName);
    // Each edit writes at once into whichever core itsSetup holds at that moment, so the lambdas
    // also work with the core that Execute creates later.
    connect(itsName, &QLineEdit::textChanged, this,
            [this](const QString& text) { itsSetup->SetName(text.toStdString()); });

    itsWhiteToMove = new QCheckBox(QStringLiteral("White To Move"));
    connect(itsWhiteToMove, &QCheckBox::toggled, this, [this](bool on) { itsSetup->SetWhiteToMove(on); });
    const char* const captions[4] = {"White can play O-O", "White can play O-O-O", "Black can play O-O",
                                     "Black can play O-O-O"};
    for (int k = 0; k < 4; ++k) {
        itsRights[k] = new QCheckBox(QString::fromLatin1(captions[k]));
        // k is captured by value, so each box sets only its own right through kRightOfBox.
        connect(itsRights[k], &QCheckBox::toggled, this,
                [this, k](bool on) { itsSetup->SetCastlingRight(kRightOfBox[k], on); });
    }

    auto* epLabel = new QLabel(QStringLiteral("ep"));
    itsEnPassant = new QLineEdit;
    // One letter at most; the width fits two wide characters plus 12 pixels of frame.
    itsEnPassant->setMaxLength(1);
    itsEnPassant->setToolTip(QStringLiteral("En Passant File Letter"));
    itsEnPassant->setFixedWidth(itsEnPassant->fontMetrics().horizontalAdvance(QStringLiteral("MM")) + 12);
    epLabel->setBuddy(itsEnPassant);
    connect(itsEnPassant, &QLineEdit::textChanged, this,
            [this](const QString& text) { itsSetup->SetEnPassantLetter(text.toStdString()); });

    auto* clear = new QPushButton(QStringLiteral("Clear"));
    auto* start = new QPushButton(QStringLiteral("Start"));
    auto* current = new QPushButton(QStringLiteral("Current"));
    // These buttons never become the dialog's default button when focused, so Enter keeps going to
    // OK.
    for (QPushButton* button : {clear, start, current}) button->setAutoDefault(false);
    connect(clear, &QPushButton::clicked, this, [this] {
        // The core changes many values at once without any control firing, so ShowValues refreshes
        // every control afterwards.
        itsSetup->Clear();
        ShowValues();
    });
    connect(start, &QPushButton::clicked, this, [this] {
        itsSetup->Start();
        ShowValues();
    });
    connect(current, &QPushButton::clicked, this, [this] {
        itsSetup->Current();
        ShowValues();
    });

    // The board with the palette under it on the left, the position's values on the right.
    auto* left = new QVBoxLayout;
    left->addWidget(itsDiagram);
    left->addSpacing(8);
    left->addWidget(itsSelector, 0, Qt::AlignLeft);

    auto* right = new QVBoxLayout;
    right->addWidget(nameLabel);
    right->addWidget(itsName);
    right->addSpacing(10);
    right->addWidget(itsWhiteToMove);
    for (QCheckBox* box : itsRights) right->addWidget(box);
    auto* epRow = new QHBoxLayout;
    epRow->addWidget(epLabel);
    epRow->addWidget(itsEnPassant);
    epRow->addStretch();
    right->addSpacing(6);
    right->addLayout(epRow);
    right->addStretch();
    for (QPushButton* button : {clear, start, current}) right->addWidget(button);

    auto* top = new QHBoxLayout;
    top->addLayout(left);
    top->addSpacing(12);
    top->addLayout(right, 1);

    const TOkCancelHelp buttons = MakeButtons();

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(buttons.itsBox);
    // The dialog takes the layout's size and cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    ShowValues();
}

TSetupPositionDialog::~TSetupPositionDialog() = default;

bool TSetupPositionDialog::Execute(TBook2* book, const TChessPosition& position) {
    // A fresh core for each opening drops whatever an earlier Execute left behind; the unique_ptr
    // frees the old core.
    itsSetup = std::make_unique<TSetupPosition>(book, position.GetPosition());
    // The colours are read from the settings at each opening, so a change in the preferences shows
    // the next time the dialog opens.
    itsDiagram->SetColours(FromStoredColour(Settings().LightSquareColour()),
                           FromStoredColour(Settings().DarkSquareColour()));
    ShowValues();
    itsName->setFocus();
    return ExecDialog() == QDialog::Accepted;
}

TChessPosition TSetupPositionDialog::Position() const {
    return TChessPosition(itsSetup->Result());
}

std::string TSetupPositionDialog::Name() const {
    return itsSetup->Name();
}

void TSetupPositionDialog::accept() {
    // The core decides; when it refuses, the dialog stays open with the user's edits intact.
    if (itsSetup->Accept()) QDialog::accept();
}

void TSetupPositionDialog::BoardPressed(int x, int y) {
    itsSetup->PressPoint(x, y);
    // The core may have placed or removed a piece, so the diagram is refreshed from the core's
    // board.
    itsDiagram->SetPosition(itsSetup->Board());
}

void TSetupPositionDialog::PalettePressed(int x, int y) {
    itsSetup->PressPalette(x, y);
    // SetSelectedPiece ignores a value that has not changed, so a press that leaves the selection
    // alone does not repaint.
    itsSelector->SetSelectedPiece(itsSetup->SelectedPiece());
}

void TSetupPositionDialog::ShowValues() {
    // The controls would write the same values back; keep them quiet while they are filled.
    const TSetupPosition& setup = *itsSetup;
    // Every value is copied out of the core before any control is touched.
    const std::string name = setup.Name();
    const std::string ep = setup.EnPassantLetter();
    const bool whiteToMove = setup.WhiteToMove();
    bool rights[4];
    for (int k = 0; k < 4; ++k) rights[k] = setup.CastlingRight(kRightOfBox[k]);
    {
        const QSignalBlocker blockName(itsName), blockEp(itsEnPassant), blockSide(itsWhiteToMove);
        itsName->setText(QString::fromStdString(name));
        itsEnPassant->setText(QString::fromStdString(ep));
        itsWhiteToMove->setChecked(whiteToMove);
        for (int k = 0; k < 4; ++k) {
            // A blocker silences only one object, so each castling box gets its own for the moment
            // it is set. Without it, toggled would call SetCastlingRight.
            const QSignalBlocker blockRight(itsRights[k]);
            itsRights[k]->setChecked(rights[k]);
        }
    }
    // The board and the palette emit only on presses, so they need no blocking.
    itsDiagram->SetPosition(setup.Board());
    itsSelector->SetSelectedPiece(setup.SelectedPiece());
}

} // namespace marvek::gui
