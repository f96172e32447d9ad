// The engine settings dialog: engine type, engine file, startup commands, thresholds, tablebase
// folder and nicknames.
#include "gui/engines/EngineSettingsDialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "gui/engines/EngineWindow.h"
#include "gui/services/Texts.h"
#include "src/engines/EngineSession.h"
#include "src/services/MessageNumbers.h"
#include "src/services/Settings.h"

namespace marvek::gui {

namespace {

// "a\nb\n" splits to "a", "b", "" and ends as "a", "b"; an empty memo gives one empty string and
// ends empty. Only one trailing empty line is dropped, so "a\n\n" keeps "a" and "".
QStringList MemoLines(const QPlainTextEdit* memo) {
    QStringList lines = memo->toPlainText().split('\n');
    // The memo's last line break starts no line of its own.
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return lines;
}

// QString::toStdString encodes as UTF-8.
std::vector<std::string> ToStrings(const QStringList& lines) {
    std::vector<std::string> strings;
    for (const QString& line : lines) strings.push_back(line.toStdString());
    return strings;
}

} // namespace

// itsSettings and itsEditor are built from the same settings, and itsEditor also gets both
// nicknames. The widgets are built first, and Fill then loads them from the two members.
TEngineSettingsDialog::TEngineSettingsDialog(TSettings& settings, const std::string& winboardNickname,
                                             const std::string& uciNickname, QWidget* parent)
    : QDialog(parent), itsSettings(settings), itsEditor(settings, winboardNickname, uciNickname) {
    setObjectName("EngineSettingsDialog");
    setWindowTitle(Text(kMsgEngineSettings));
    auto* layout = new QVBoxLayout(this);

    // Engine type and file.
    auto* typeBox = new QGroupBox(Text(kMsgEngineType), this);
    auto* typeLayout = new QGridLayout(typeBox);
    itsWinboard = new QRadioButton(Text(kMsgWinboard), typeBox);
    itsWinboard->setObjectName("WinboardButton");
    itsUci = new QRadioButton(Text(kMsgUci), typeBox);
    itsUci->setObjectName("UciButton");
    // Button ids are the engine type constants, so idToggled reports the type directly.
    auto* group = new QButtonGroup(this);
    group->addButton(itsWinboard, kWinboardEngineType);
    group->addButton(itsUci, kUciEngineType);
    // idToggled fires for the button turning off as well as the one turning on, so only the one
    // turning on counts. While Fill sets the initial type, itsFilling stops TypeChosen from
    // rewriting the memo.
    connect(group, &QButtonGroup::idToggled, this, [this](int id, bool on) {
        if (on && !itsFilling) TypeChosen(id);
    });
    typeLayout->addWidget(itsWinboard, 0, 0);
    typeLayout->addWidget(itsUci, 0, 1);
    typeLayout->setColumnStretch(2, 1);
    auto* fileCaption = new QLabel(Text(kMsgEngineFile), typeBox);
    itsPath = new QLabel(typeBox);
    itsPath->setObjectName("EnginePathLabel");
    itsPath->setTextFormat(Qt::PlainText);
    itsPath->setMinimumWidth(240);
    // An ignored horizontal policy keeps a long path from widening the dialog; ShowPath shortens
    // the text to whatever width the label gets.
    itsPath->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    itsSelectEngine = new QPushButton(Text(kMsgSelectEngine), typeBox);
    itsSelectEngine->setObjectName("SelectEngineButton");
    connect(itsSelectEngine, &QPushButton::clicked, this, &TEngineSettingsDialog::SelectEngine);
    typeLayout->addWidget(fileCaption, 1, 0);
    typeLayout->addWidget(itsPath, 1, 1, 1, 2);
    typeLayout->addWidget(itsSelectEngine, 1, 3);
    layout->addWidget(typeBox);

    // Startup commands.
    auto* startupCaption = new QLabel(Text(kMsgStartupCommands), this);
    itsStartupMemo = new QPlainTextEdit(this);
    itsStartupMemo->setObjectName("StartupMemo");
    itsStartupMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
    // The memo is five text lines tall plus 12 pixels.
    itsStartupMemo->setFixedHeight(itsStartupMemo->fontMetrics().lineSpacing() * 5 + 12);
    itsSendStartup = new QCheckBox(Text(kMsgSendStartupCommands), this);
    itsSendStartup->setObjectName("SendStartupBox");
    layout->addWidget(startupCaption);
    layout->addWidget(itsStartupMemo);
    layout->addWidget(itsSendStartup);

    // Thresholds beside the signs they decide between, and the tablebase folder.
    auto* middle = new QHBoxLayout;
    auto* thresholdBox = new QGroupBox(Text(kMsgThresholds), this);
    auto* thresholds = new QGridLayout(thresholdBox);
    const char* glyphs[3][2] = {{"i", "q"}, {"j", "p"}, {"k", "o"}};
    // Rows 0, 1 and 2 hold the winning, clear-advantage and slight-advantage thresholds, the order
    // Fill and AcceptFields use.
    for (int i = 0; i < 3; ++i) {
        itsThresholds[i] = new QLineEdit(thresholdBox);
        itsThresholds[i]->setObjectName(QStringLiteral("ThresholdEdit%1").arg(i));
        itsThresholds[i]->setMaxLength(5);
        // Room for six zeros plus 12 pixels, one digit more than the five characters the field
        // accepts.
        itsThresholds[i]->setFixedWidth(
            itsThresholds[i]->fontMetrics().horizontalAdvance(QStringLiteral("000000")) + 12);
        auto* signs = new QLabel(
            RateSignText(glyphs[i][0]) + QStringLiteral("  ") + RateSignText(glyphs[i][1]), thresholdBox);
        thresholds->addWidget(signs, i, 0);
        thresholds->addWidget(itsThresholds[i], i, 1);
    }
    middle->addWidget(thresholdBox);

    auto* nicknameBox = new QGroupBox(Text(kMsgEngineNicknames), this);
    auto* nicknames = new QGridLayout(nicknameBox);
    itsWinboardNickname = new QLineEdit(nicknameBox);
    itsWinboardNickname->setObjectName("WinboardNicknameEdit");
    itsWinboardNickname->setMaxLength(40);
    itsUciNickname = new QLineEdit(nicknameBox);
    itsUciNickname->setObjectName("UciNicknameEdit");
    itsUciNickname->setMaxLength(40);
    nicknames->addWidget(new QLabel(Text(kMsgWinboard), nicknameBox), 0, 0);
    nicknames->addWidget(itsWinboardNickname, 0, 1);
    nicknames->addWidget(new QLabel(Text(kMsgUci), nicknameBox), 1, 0);
    nicknames->addWidget(itsUciNickname, 1, 1);
    nicknames->setRowStretch(2, 1);
    middle->addWidget(nicknameBox, 1);
    layout->addLayout(middle);

    auto* tablebaseRow = new QHBoxLayout;
    itsTablebase = new QLineEdit(this);
    itsTablebase->setObjectName("TablebaseEdit");
    itsTablebase->setMaxLength(200);
    tablebaseRow->addWidget(new QLabel(Text(kMsgNalimovTablebasePath), this));
    tablebaseRow->addWidget(itsTablebase, 1);
    layout->addLayout(tablebaseRow);

    auto* buttons = new QDialogButtonBox(this);
    auto* ok = buttons->addButton(Text(kMsgOk), QDialogButtonBox::AcceptRole);
    ok->setObjectName("OkButton");
    ok->setDefault(true);
    buttons->addButton(Text(kMsgCancel), QDialogButtonBox::RejectRole)->setObjectName("CancelButton");
    QPushButton* help = buttons->addButton(Text(kMsgHelp), QDialogButtonBox::HelpRole);
    help->setObjectName("HelpButton");
    // OK copies the fields into the editor before closing the dialog.
    connect(ok, &QPushButton::clicked, this, [this] {
        AcceptFields();
        accept();
    });
    // AcceptFields is not called on this path.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(help, &QPushButton::clicked, this, &TEngineSettingsDialog::HelpRequested);
    layout->addWidget(buttons);

    Fill();
}

// Each startup line is written with its own line break, and MemoLines drops the final one when
// reading the memo back.
void TEngineSettingsDialog::Fill() {
    itsFilling = true;
    (itsEditor.Type() == kUciEngineType ? itsUci : itsWinboard)->setChecked(true);
    itsFilling = false;
    ShowPath();
    itsStartupMemo->setPlainText(QString::fromStdString([&] {
        std::string text;
        for (const std::string& line : itsEditor.StartupLines()) text += line + "\n";
        return text;
    }()));
    itsSendStartup->setChecked(itsSettings.SendStartupCommands());
    itsThresholds[0]->setText(QString::number(itsSettings.WinningThreshold()));
    itsThresholds[1]->setText(QString::number(itsSettings.ClearAdvantageThreshold()));
    itsThresholds[2]->setText(QString::number(itsSettings.SlightAdvantageThreshold()));
    itsTablebase->setText(QString::fromStdString(itsSettings.TablebaseFolder()));
    itsWinboardNickname->setText(QString::fromStdString(itsEditor.WinboardNickname()));
    itsUciNickname->setText(QString::fromStdString(itsEditor.UciNickname()));
}

// The label is elided to its current width, but never narrower than 80 pixels, for the case where
// it has not yet been laid out. The tooltip always holds the full path.
void TEngineSettingsDialog::ShowPath() {
    const QString path = QString::fromStdString(itsEditor.Path());
    // Shortened in the middle so both the folder's start and the file name stay in sight.
    itsPath->setText(
        itsPath->fontMetrics().elidedText(path, Qt::ElideMiddle, std::max(80, itsPath->width())));
    itsPath->setToolTip(path);
}

// Elided text is fixed at the width it was made for, so it is redone on every resize.
void TEngineSettingsDialog::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    ShowPath();
}

// The memo's current lines go to SwitchType. The path and startup lines the editor reports
// afterwards are then shown in place of the old ones.
void TEngineSettingsDialog::TypeChosen(int type) {
    itsEditor.SwitchType(type, ToStrings(MemoLines(itsStartupMemo)));
    ShowPath();
    QString text;
    for (const std::string& line : itsEditor.StartupLines()) text += QString::fromStdString(line) + "\n";
    itsStartupMemo->setPlainText(text);
}

// Returns nothing when the user cancels or selects no file; an empty start folder leaves the
// choice of folder to the dialog.
std::optional<std::string> TEngineSettingsDialog::ChooseEngineFile(const QString& startFolder) {
    QFileDialog dialog(this, Text(kMsgSelectAChessEngine), startFolder);
    dialog.setObjectName("SelectEngineDialog");
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    // Engines are programs: only executable files are offered (Qt's own dialog can filter so).
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFilter(QDir::AllDirs | QDir::Files | QDir::Executable | QDir::NoDotAndDotDot);
    // The description is the text before the first '|' of the filter message; the "*" pattern lets
    // every name through, so setFilter alone limits the list to executables.
    const QString filter = Text(kMsgEngineFileFilter).section('|', 0, 0);
    dialog.setNameFilter(filter + QStringLiteral(" (*)"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().first().toStdString();
}

void TEngineSettingsDialog::SelectEngine() {
    const QString current = QString::fromStdString(itsEditor.Path());
    // The dialog opens in the current engine's folder, or in its default folder when no engine is
    // set.
    const QString folder = current.isEmpty() ? QString() : QFileInfo(current).absolutePath();
    if (const auto chosen = ChooseEngineFile(folder)) {
        itsEditor.ChooseFile(*chosen);
        ShowPath();
    }
}

// Every field goes to the editor in one answer, with the thresholds as the raw text typed; the
// type comes from whichever radio button is checked.
void TEngineSettingsDialog::AcceptFields() {
    TEngineSettingsAnswer answer;
    answer.itsType = itsUci->isChecked() ? kUciEngineType : kWinboardEngineType;
    answer.itsStartupLines = ToStrings(MemoLines(itsStartupMemo));
    answer.itsSendStartupCommands = itsSendStartup->isChecked();
    answer.itsWinsThreshold = itsThresholds[0]->text().toStdString();
    answer.itsClearAdvantageThreshold = itsThresholds[1]->text().toStdString();
    answer.itsSlightAdvantageThreshold = itsThresholds[2]->text().toStdString();
    answer.itsTablebaseFolder = itsTablebase->text().toStdString();
    answer.itsWinboardNickname = itsWinboardNickname->text().toStdString();
    answer.itsUciNickname = itsUciNickname->text().toStdString();
    itsEditor.Accept(answer);
}

// True only when the dialog ends as Accepted.
bool TEngineSettingsDialog::Execute() {
    return ExecDialog() == QDialog::Accepted;
}

} // namespace marvek::gui
