// TPrePGNImportDialog: the ply limit, header comment, novelty colours and player filter of an
// import.
#include "gui/pgn/PrePGNImportDialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <limits>

#include "src/services/Settings.h"

namespace marvek::gui {

namespace {

// Pixel width to which the file name is shortened, and also the label's minimum width, so a long
// path is cut in the middle instead of widening the fixed-size dialog.
constexpr int kFileLabelWidth = 360;
constexpr int kMaxPlayerName = 80;

} // namespace

TPrePGNImportDialog::TPrePGNImportDialog(const QString& fileName, QWidget* parent)
    : QDialog(parent), itsFileName(fileName) {
    // An empty file name means the clipboard variant, which gets its own object name so the two
    // dialogs can be told apart by name.
    setObjectName(fileName.isEmpty() ? "PrePGNClipboardImportDialog" : "PrePGNImportDialog");
    setWindowTitle("Import PGN");
    auto* layout = new QVBoxLayout(this);

    if (!fileName.isEmpty()) {
        layout->addWidget(new QLabel("Importing from...", this));
        auto* file = new QLabel(this);
        file->setObjectName("FileLabel");
        file->setToolTip(fileName);
        // Middle elision keeps both the start and the end of the path visible, and the tooltip set
        // just above still holds the full name.
        file->setText(file->fontMetrics().elidedText(fileName, Qt::ElideMiddle, kFileLabelWidth));
        file->setMinimumWidth(kFileLabelWidth);
        layout->addWidget(file);
    }

    auto* plies = new QHBoxLayout;
    itsPlies = new QSpinBox(this);
    itsPlies->setObjectName("PliesBox");
    // Any non-negative count is accepted, up to the largest int32 value.
    itsPlies->setRange(0, std::numeric_limits<int32_t>::max());
    plies->addWidget(new QLabel("Number of plies to import", this));
    plies->addWidget(itsPlies);
    plies->addStretch();
    layout->addLayout(plies);

    itsHeader = new QCheckBox("Put the game header in the last position's comment", this);
    itsHeader->setObjectName("HeaderBox");
    layout->addWidget(itsHeader);

    auto* novelties = new QGroupBox("Highlight Novelties", this);
    auto* colours = new QHBoxLayout(novelties);
    const char* const captions[] = {"Green", "Yellow", "Red"};
    // Index 0 is green, 1 yellow and 2 red; Load, Store and Request all rely on this order, and
    // the object names become "GreenBox", "YellowBox" and "RedBox".
    for (int i = 0; i < 3; ++i) {
        itsColours[i] = new QCheckBox(captions[i], novelties);
        itsColours[i]->setObjectName(QString(captions[i]) + "Box");
        colours->addWidget(itsColours[i]);
    }
    colours->addStretch();
    layout->addWidget(novelties);

    // The player filter exists only for a file import, so in the clipboard dialog itsPlayerBox,
    // itsPlayer and itsFilter stay null. EnableFilter reads them without a check, which is why it
    // is connected and called only inside this branch.
    if (!fileName.isEmpty()) {
        // Whose games: all, or one player's with White or with Black.
        itsPlayerBox = new QGroupBox("Import Only Games By This Player Name", this);
        auto* player = new QVBoxLayout(itsPlayerBox);
        itsPlayer = new QLineEdit(itsPlayerBox);
        itsPlayer->setObjectName("PlayerEdit");
        itsPlayer->setMaxLength(kMaxPlayerName);
        player->addWidget(itsPlayer);
        itsFilter = new QButtonGroup(this);
        auto* radios = new QHBoxLayout;
        const char* const filters[] = {"All Games", "Only Games by White", "Only Games by Black"};
        for (int i = 0; i < 3; ++i) {
            auto* radio = new QRadioButton(filters[i], itsPlayerBox);
            // Button ids 0, 1 and 2 are the values Request turns into TPlayerFilter; id 0 is All
            // Games, which sets no filter.
            itsFilter->addButton(radio, i);
            radios->addWidget(radio);
        }
        // With one button checked from the start, the exclusive group keeps a checked id even
        // while the radios are disabled.
        itsFilter->button(0)->setChecked(true);
        player->addLayout(radios);
        layout->addWidget(itsPlayerBox);
        connect(itsPlayer, &QLineEdit::textChanged, this, &TPrePGNImportDialog::EnableFilter);
        // Called once here so the radios start disabled, because the name field is still empty.
        EnableFilter();
    }

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    // The dialog takes its layout's size hint and cannot be resized by the user.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void TPrePGNImportDialog::EnableFilter() {
    // The choice of colour means something only once a name is given.
    const bool named = !itsPlayer->text().trimmed().isEmpty();
    // Applies to all three radios; a name of only spaces counts as empty because of the trim.
    for (QAbstractButton* radio : itsFilter->buttons()) radio->setEnabled(named);
}

// Only the ply limit, the header flag and the colours come from the settings; the player filter
// always starts empty.
void TPrePGNImportDialog::Load(const TSettings& settings) {
    itsPlies->setValue(settings.PgnImportPlies());
    itsHeader->setChecked(settings.PgnImportHeaderInComment());
    itsColours[0]->setChecked(settings.MarkNewCandidatesGreen());
    itsColours[1]->setChecked(settings.MarkNewCandidatesYellow());
    itsColours[2]->setChecked(settings.MarkNewCandidatesRed());
}

// Writes back what the widgets show now; the player name and filter are not kept.
void TPrePGNImportDialog::Store(TSettings& settings) const {
    settings.SetPgnImportPlies(itsPlies->value());
    settings.SetPgnImportHeaderInComment(itsHeader->isChecked());
    settings.SetMarkNewCandidatesGreen(itsColours[0]->isChecked());
    settings.SetMarkNewCandidatesYellow(itsColours[1]->isChecked());
    settings.SetMarkNewCandidatesRed(itsColours[2]->isChecked());
}

TBookImportRequest TPrePGNImportDialog::Request() const {
    // Starts from the preference-based request for this file (an empty string for the clipboard),
    // then overrides the options the dialog shows.
    TBookImportRequest request = TBookImportRequest::FromSettings(itsFileName.toStdString());
    request.itsOptions.itsPlyLimit = itsPlies->value();
    request.itsOptions.itsHeaderInComment = itsHeader->isChecked();
    // Three flags in the order green, yellow, red.
    request.itsColours = {itsColours[0]->isChecked(), itsColours[1]->isChecked(), itsColours[2]->isChecked()};
    // Null only in the clipboard dialog, which has no filter.
    if (itsPlayer != nullptr) {
        const QString player = itsPlayer->text().trimmed();
        const int filter = itsFilter->checkedId();
        // A filter is set only when both a name and a side are given. For example, " abc " with
        // Black (id 2) gives player "abc" and TPlayerFilter(2), while All Games (id 0) leaves both
        // as FromSettings made them.
        if (!player.isEmpty() && filter > 0) {
            request.itsPlayer = player.toStdString();
            request.itsFilter = TPlayerFilter(filter);
        }
    }
    return request;
}

} // namespace marvek::gui
