// The about box.
#include "gui/app/AboutBox.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "gui/services/DialogButtons.h"

namespace marvek::gui {

// Returns the build-time MARVEK_VERSION macro as a QString; because QStringLiteral needs a string
// literal, the macro must expand to one.
QString ProgramVersion() {
    return QStringLiteral(MARVEK_VERSION);
}

TAboutBox::TAboutBox(QWidget* parent) : QDialog(parent) {
    setWindowTitle(tr("About Marvek"));
    setModal(true);

    // The figurine is a single character, drawn in a 64-pixel font set by family name so that the
    // glyph comes from that font rather than the dialog's default.
    auto* knight = new QLabel(QString(QChar(0x265E)));
    QFont figurine(QStringLiteral("DejaVu Sans"));
    figurine.setPixelSize(64);
    knight->setFont(figurine);
    knight->setAlignment(Qt::AlignTop | Qt::AlignHCenter);

    // Every text label goes through this lambda, so itsTexts holds them in creation order; the
    // layout loop below and Texts() both rely on that order. The labels get a parent only when the
    // layouts are installed on the dialog.
    auto addText = [this](const QString& text) {
        auto* label = new QLabel(text);
        label->setWordWrap(true);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        itsTexts << label;
        return label;
    };
    QLabel* name = addText(QStringLiteral("Marvek"));
    QFont nameFont = name->font();
    // The name is 1.8 times the label's own point size and bold; a 9 pt default becomes 16.2 pt.
    nameFont.setPointSizeF(nameFont.pointSizeF() * 1.8);
    nameFont.setBold(true);
    name->setFont(nameFont);
    addText(tr("Version %1").arg(ProgramVersion()));
    addText(tr("An opening-book manager for chess players: your repertoire as a tree of positions, "
               "with candidate moves, assessments and comments."));
    addText(tr("This program uses Qt version %1.").arg(QString::fromLatin1(qVersion())));
    addText(tr("The chess figurines are drawn with the DejaVu fonts. DejaVu fonts are based on the "
               "Bitstream Vera fonts, copyright Bitstream, Inc.; the DejaVu changes are in the public "
               "domain."));

    auto* texts = new QVBoxLayout;
    for (QLabel* label : itsTexts) texts->addWidget(label);
    texts->addStretch();
    auto* top = new QHBoxLayout;
    top->addWidget(knight);
    top->addSpacing(12);
    top->addLayout(texts, 1);

    QDialogButtonBox* buttons = MakeOkRow(*this);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(buttons);
    // A fixed width makes the word-wrapped labels break within 440 pixels; the height follows from
    // the wrapped text.
    setFixedWidth(440);
}

void TAboutBox::Run() {
    ExecDialog();
}

// Returns the label texts in the order addText made them: name, version, description, toolkit
// version, font notice, which is five entries.
QStringList TAboutBox::Texts() const {
    QStringList result;
    for (const QLabel* label : itsTexts) result << label->text();
    return result;
}

} // namespace marvek::gui
