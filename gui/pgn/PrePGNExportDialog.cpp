// TPrePGNExportDialog: the export file, append or erase, comments, the tags, and Copy and Paste.
#include "gui/pgn/PrePGNExportDialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "src/services/Settings.h"

namespace marvek::gui {

namespace {

// Serves as both the label's minimum width and the width file names are elided to.
constexpr int kFileLabelWidth = 380;

// The result box's items, "1-0", "0-1", "Draw", "Unknown", against the result codes 1, 2, 3, 0.
int ResultIndex(int code) {
    // Code 1 gives index 0 ("1-0"), 2 gives 1, 3 gives 2 ("Draw"), 0 gives 3 ("Unknown"). Codes
    // are taken modulo 4, so 4 also lands on 3.
    return (code + 3) % 4;
}
int ResultCode(int index) {
    // Reverse of ResultIndex: index 3 ("Unknown") gives (3+1)%4 = 0, and index 0 gives 1.
    return (index + 1) % 4;
}

// The chosen name, with the extension a PGN export file carries.
QString WithPgnExtension(const QString& name) {
    // A name that already ends in .pgn keeps its case. Otherwise the last suffix is swapped:
    // "games.txt" becomes "games.PGN", "a.b.c" becomes "a.b.PGN", and "games" becomes "games.PGN".
    if (name.endsWith(".pgn", Qt::CaseInsensitive)) return name;
    QFileInfo info(name);
    const QString suffix = info.suffix();
    const QString stem = suffix.isEmpty() ? name : name.left(name.size() - suffix.size() - 1);
    return stem + ".PGN";
}

// The object name is the tag plus "Edit", for example "EventEdit", which is what Field looks up.
QLineEdit* TagField(const char* name, int length, QWidget* parent) {
    auto* field = new QLineEdit(parent);
    field->setObjectName(QString(name) + "Edit");
    field->setMaxLength(length);
    return field;
}

} // namespace

TPrePGNExportDialog::TPrePGNExportDialog(TKind kind, const QString& comment, QWidget* parent)
    : QDialog(parent) {
    setObjectName("PrePGNExportDialog");
    setWindowTitle("Export PGN");
    auto* layout = new QVBoxLayout(this);

    auto* target = new QHBoxLayout;
    target->addWidget(new QLabel("Export To:", this));
    itsFileLabel = new QLabel(this);
    itsFileLabel->setObjectName("FileLabel");
    itsFileLabel->setMinimumWidth(kFileLabelWidth);
    target->addWidget(itsFileLabel, 1);
    auto* choose = new QPushButton("PGN File...", this);
    choose->setObjectName("PgnFileButton");
    target->addWidget(choose);
    layout->addLayout(target);
    connect(choose, &QPushButton::clicked, this, [this] {
        // An empty result means the file dialog was cancelled, and the current file stays.
        const QString chosen = ChooseFile(itsFileName);
        if (!chosen.isEmpty()) SetFileName(WithPgnExtension(chosen));
    });

    auto* options = new QHBoxLayout;
    itsAppend = new QRadioButton("Append", this);
    itsErase = new QRadioButton("Erase", this);
    itsErase->setObjectName("EraseButton");
    options->addWidget(itsAppend);
    options->addWidget(itsErase);
    options->addSpacing(24);
    itsComments = new QCheckBox("Export Comments", this);
    itsComments->setObjectName("CommentsBox");
    options->addWidget(itsComments);
    // Only a kLine export offers the comments choice; for other kinds the box stays hidden, but
    // Load and Store still set and read it.
    itsComments->setVisible(kind == kLine);
    options->addStretch();
    layout->addLayout(options);

    auto* middle = new QHBoxLayout;
    auto* tags = new QFormLayout;
    itsEvent = TagField("Event", kMaxTag, this);
    itsSite = TagField("Site", kMaxTag, this);
    // Ten characters hold a date in the MM/DD/YYYY form the placeholder shows.
    itsDate = TagField("Date", 10, this);
    itsDate->setPlaceholderText("MM/DD/YYYY");
    itsRound = TagField("Round", 2, this);
    // Two characters are allowed, shown three digits wide plus 16 px of padding.
    itsRound->setMaximumWidth(itsRound->fontMetrics().horizontalAdvance("000") + 16);
    itsWhite = TagField("White", kMaxTag, this);
    itsBlack = TagField("Black", kMaxTag, this);
    itsResult = new QComboBox(this);
    itsResult->setObjectName("ResultBox");
    // The item order is the one ResultIndex and ResultCode map to.
    itsResult->addItems({"1-0", "0-1", "Draw", "Unknown"});
    itsEco = TagField("ECO", 9, this);
    tags->addRow("Event", itsEvent);
    tags->addRow("Site", itsSite);
    tags->addRow("Date", itsDate);
    tags->addRow("Round", itsRound);
    tags->addRow("White", itsWhite);
    tags->addRow("Black", itsBlack);
    tags->addRow("Result", itsResult);
    tags->addRow("ECO", itsEco);
    middle->addLayout(tags, 3);

    // The position's comment, to copy a name or an event from; Copy and Paste act on the focused
    // field, so clicking them must leave the focus where it is.
    auto* right = new QVBoxLayout;
    itsComment = new QPlainTextEdit(comment, this);
    itsComment->setObjectName("CommentView");
    itsComment->setReadOnly(true);
    itsComment->setMinimumWidth(200);
    right->addWidget(itsComment, 1);
    auto* edit = new QHBoxLayout;
    auto* copy = new QPushButton("Copy", this);
    auto* paste = new QPushButton("Paste", this);
    // No focus, so clicking leaves the focus on the field to copy from or paste into. With
    // auto-default off, Return in a field does not press them.
    for (QPushButton* button : {copy, paste}) {
        button->setFocusPolicy(Qt::NoFocus);
        button->setAutoDefault(false);
        edit->addWidget(button);
    }
    edit->addStretch();
    right->addLayout(edit);
    middle->addLayout(right, 2);
    layout->addLayout(middle);
    connect(copy, &QPushButton::clicked, this, &TPrePGNExportDialog::CopyField);
    connect(paste, &QPushButton::clicked, this, &TPrePGNExportDialog::PasteField);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    // Typing starts in Event.
    itsEvent->setFocus();
}

QLineEdit* TPrePGNExportDialog::Field(const QString& tag) const {
    // Returns null for a tag with no line edit, including "Result", which is a combo box.
    return findChild<QLineEdit*>(tag + "Edit");
}

void TPrePGNExportDialog::SetFileName(const QString& fileName) {
    itsFileName = fileName;
    itsFileLabel->setToolTip(fileName);
    // The full path goes into the tooltip; the label shows it elided in the middle to 380 px, so
    // both the start of the path and the file name stay visible.
    itsFileLabel->setText(itsFileLabel->fontMetrics().elidedText(fileName, Qt::ElideMiddle, kFileLabelWidth));
}

QString TPrePGNExportDialog::ChooseFile(const QString& current) {
    // The file dialog opens in the folder of the current export file.
    return QFileDialog::getSaveFileName(this, "PGN File", QFileInfo(current).absolutePath(),
                                        "PGN Files (*.pgn *.PGN)");
}

void TPrePGNExportDialog::Load(const TSettings& settings) {
    auto text = [](const std::string& value) { return QString::fromStdString(value); };
    SetFileName(text(settings.PgnExportFile()));
    (settings.PgnExportErase() ? itsErase : itsAppend)->setChecked(true);
    itsComments->setChecked(settings.PgnExportComments());
    itsEvent->setText(text(settings.PgnExportEvent()));
    itsSite->setText(text(settings.PgnExportSite()));
    itsDate->setText(text(settings.PgnExportDate()));
    itsRound->setText(text(settings.PgnExportRound()));
    itsWhite->setText(text(settings.PgnExportWhite()));
    itsBlack->setText(text(settings.PgnExportBlack()));
    itsResult->setCurrentIndex(ResultIndex(settings.PgnExportResult()));
    itsEco->setText(text(settings.PgnExportEco()));
}

// The file name comes from itsFileName, not from the elided label text.
void TPrePGNExportDialog::Store(TSettings& settings) const {
    auto text = [](const QLineEdit* field) { return field->text().toStdString(); };
    settings.SetPgnExportFile(itsFileName.toStdString());
    settings.SetPgnExportErase(itsErase->isChecked());
    settings.SetPgnExportComments(itsComments->isChecked());
    settings.SetPgnExportEvent(text(itsEvent));
    settings.SetPgnExportSite(text(itsSite));
    settings.SetPgnExportDate(text(itsDate));
    settings.SetPgnExportRound(text(itsRound));
    settings.SetPgnExportWhite(text(itsWhite));
    settings.SetPgnExportBlack(text(itsBlack));
    settings.SetPgnExportResult(ResultCode(itsResult->currentIndex()));
    settings.SetPgnExportEco(text(itsEco));
}

QLineEdit* TPrePGNExportDialog::FocusedField() const {
    // Null when focus is on anything but a line edit, such as the result box or the comment view.
    return qobject_cast<QLineEdit*>(focusWidget());
}

void TPrePGNExportDialog::CopyField() {
    if (QLineEdit* field = FocusedField()) {
        // The whole value when nothing is selected: what the user means by copying a field.
        const QString text = field->hasSelectedText() ? field->selectedText() : field->text();
        QApplication::clipboard()->setText(text);
    } else if (focusWidget() == itsComment) {
        // selectedText separates lines with the Unicode paragraph separator rather than a newline.
        // With no selection, the whole comment is copied.
        const QString selected = itsComment->textCursor().selectedText();
        QApplication::clipboard()->setText(selected.isEmpty() ? itsComment->toPlainText() : selected);
    }
}

void TPrePGNExportDialog::PasteField() {
    // Only line edits take a paste; the read-only comment view and the result box are left alone.
    if (QLineEdit* field = FocusedField()) field->paste();
}

} // namespace marvek::gui
