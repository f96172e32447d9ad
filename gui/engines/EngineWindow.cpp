// The engine windows: a tool window over the main window that shows an engine's analysis, runs
// the controller's poll timer, and keeps its place in the settings.
#include "gui/engines/EngineWindow.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>

#include "gui/engines/EngineLoadingForm.h"
#include "gui/services/Texts.h"
#include "src/services/CommandGuard.h"
#include "src/services/MessageNumbers.h"

namespace marvek::gui {

namespace {

// Converts a UTF-8 std::string from the controller into the QString the widgets take.
QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

// Writes only when the text differs, so a redraw that repeats the same content leaves the label
// untouched.
void SetLabel(QLabel* label, const std::string& text) {
    const QString value = Q(text);
    if (label->text() != value) label->setText(value);
}

// Writes only on a change, because setPlainText resets the cursor, the selection and the scroll
// position; unchanged analysis arriving on each poll would otherwise keep throwing the view back
// to the top.
void SetMemo(QPlainTextEdit* memo, const std::string& text) {
    const QString value = Q(text);
    if (memo->toPlainText() != value) memo->setPlainText(value);
}

// Caption over a value: plain text in the placeholder colour, at 85% of the font size, so a 10 pt
// font gives 8.5 pt.
QLabel* Caption(QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setForegroundRole(QPalette::PlaceholderText);
    QFont small = label->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    label->setFont(small);
    return label;
}

// Value labels carry object names so they can be found by name, and they can be selected with the
// mouse so a number can be copied.
QLabel* Value(QWidget* parent, const char* name) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

// Read-only view sized to a fixed number of lines plus 10 pixels for frame and margins; with a
// line spacing of 16 px, 3 lines give 58 px. Longer text scrolls instead of growing the window.
QPlainTextEdit* Memo(QWidget* parent, const char* name, int lines) {
    auto* memo = new QPlainTextEdit(parent);
    memo->setObjectName(name);
    memo->setReadOnly(true);
    memo->setFrameShape(QFrame::StyledPanel);
    memo->setFixedHeight(memo->fontMetrics().lineSpacing() * lines + 10);
    memo->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    return memo;
}

} // namespace

// Same glyph as RateSign gives, wrapped for Qt.
QString RateSignText(const std::string& glyph) {
    return QString::fromStdString(RateSign(glyph));
}

TEngineWindow::TEngineWindow(TSettings& settings, TEngineProtocol protocol, QWidget* parent)
    : QWidget(parent, Qt::Tool), itsProtocol(protocol) {
    // The keyboard stays with the book being walked through while the engine window comes up.
    setAttribute(Qt::WA_ShowWithoutActivating);
    // The loading form hangs under the parent window when there is one and under this window
    // otherwise; its Cancel reaches the controller through RunCommand like the other user actions.
    itsLoadingForm = new TEngineLoadingForm(parent != nullptr ? parent : this);
    connect(itsLoadingForm, &TEngineLoadingForm::CancelClicked, this,
            [this] { RunCommand([this] { itsController->CancelStart(); }); });
    // Controls and texts come before the controller, which draws into them as soon as it exists;
    // LoadTexts can run here because itsProtocol is already set in the initializer list.
    MakeControls();
    LoadTexts();
    // The timer is made now but only started once the controller exists, since each timeout
    // dereferences itsController.
    itsPollTimer = new QTimer(this);
    itsPollTimer->setObjectName("PollTimer");
    itsPollTimer->setInterval(TEngineWindowController::kPollInterval);
    connect(itsPollTimer, &QTimer::timeout, this,
            [this] { RunCommand([this] { itsController->PollTick(); }); });

    // The window passes itself as the controller's view, so ShowContent, ShowLoading and the
    // others are called back into this object.
    itsController = std::make_unique<TEngineWindowController>(settings, protocol, *this);
    itsPollTimer->start();
    // Needs the controller for the stored bounds, so it has to run after the controller is made.
    ApplyStoredBounds();
}

// The controller goes first, explicitly, while the controls, the timer and the loading form are
// all still alive for any view call it makes on the way out.
TEngineWindow::~TEngineWindow() {
    itsController.reset();
}

void TEngineWindow::MakeControls() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(6);

    // The sign and the line, the line the engine thought before under it.
    auto* lineRow = new QHBoxLayout;
    itsRateSign = new QLabel(this);
    itsRateSign->setObjectName("RateSign");
    itsRateSign->setAlignment(Qt::AlignCenter);
    QFont big = itsRateSign->font();
    big.setPointSizeF(big.pointSizeF() * 1.8);
    big.setBold(true);
    itsRateSign->setFont(big);
    // Wide enough for "+" next to "−" plus 8 px, so the row does not shift as the sign changes
    // length.
    itsRateSign->setMinimumWidth(itsRateSign->fontMetrics().horizontalAdvance(QStringLiteral("+\u2212")) + 8);
    lineRow->addWidget(itsRateSign, 0, Qt::AlignTop);
    auto* memos = new QVBoxLayout;
    itsLine = Memo(this, "LineMemo", 3);
    itsPreviousLine = Memo(this, "PreviousLineMemo", 2);
    // The earlier line is dimmed so it reads as secondary to the current one.
    itsPreviousLine->setForegroundRole(QPalette::PlaceholderText);
    memos->addWidget(itsLine);
    memos->addWidget(itsPreviousLine);
    lineRow->addLayout(memos, 1);
    layout->addLayout(lineRow);

    // Search statistics: a caption over each number.
    auto* stats = new QGridLayout;
    stats->setHorizontalSpacing(14);
    stats->setVerticalSpacing(0);
    itsNodesCaption = Caption(this);
    itsSecondsCaption = Caption(this);
    itsNodesPerSecondCaption = Caption(this);
    itsDepthCaption = Caption(this);
    itsNodes = Value(this, "NodesLabel");
    itsSeconds = Value(this, "SecondsLabel");
    itsNodesPerSecond = Value(this, "NodesPerSecondLabel");
    itsDepth = Value(this, "DepthLabel");
    // Depth, nodes, nodes per second, seconds: the on-screen order, not the order the labels were
    // made in.
    const std::pair<QLabel*, QLabel*> columns[] = {{itsDepthCaption, itsDepth},
                                                   {itsNodesCaption, itsNodes},
                                                   {itsNodesPerSecondCaption, itsNodesPerSecond},
                                                   {itsSecondsCaption, itsSeconds}};
    int column = 0;
    for (const auto& [caption, value] : columns) {
        stats->addWidget(caption, 0, column);
        stats->addWidget(value, 1, column);
        ++column;
    }
    // After the loop column is 4, so the stretch goes to an empty fifth column and keeps the four
    // statistics packed on the left.
    stats->setColumnStretch(column, 1);
    layout->addLayout(stats);

    // Who the engine is.
    auto* about = new QGridLayout;
    about->setHorizontalSpacing(8);
    about->setVerticalSpacing(2);
    itsProgramNameCaption = Caption(this);
    itsProgramName = Value(this, "ProgramNameLabel");
    itsAuthorCaption = Caption(this);
    itsAuthor = Value(this, "AuthorLabel");
    itsVersionCaption = Caption(this);
    itsVersion = Value(this, "VersionLabel");
    itsNicknameCaption = Caption(this);
    itsNickname = new QLineEdit(this);
    itsNickname->setObjectName("NicknameEdit");
    itsNickname->setMaxLength(40);
    // textEdited fires only on typing, not on setText, so ShowContent writing the nickname does
    // not echo back to the controller.
    connect(itsNickname, &QLineEdit::textEdited, this,
            [this](const QString& text) { itsController->NicknameEdited(text.toStdString()); });
    itsConnected = Value(this, "ConnectedLabel");
    about->addWidget(itsProgramNameCaption, 0, 0);
    about->addWidget(itsProgramName, 0, 1);
    about->addWidget(itsVersionCaption, 0, 2);
    about->addWidget(itsVersion, 0, 3);
    about->addWidget(itsAuthorCaption, 1, 0);
    // The author takes columns 1 to 3, since row 1 has no version pair.
    about->addWidget(itsAuthor, 1, 1, 1, 3);
    about->addWidget(itsNicknameCaption, 2, 0);
    // The nickname takes the row; the connection, whose notes can be long, the row below.
    about->addWidget(itsNickname, 2, 1, 1, 3);
    about->addWidget(itsConnected, 3, 0, 1, 4, Qt::AlignRight);
    // A shortcut in the caption's text, if it has one, moves focus to the nickname edit.
    itsNicknameCaption->setBuddy(itsNickname);
    about->setColumnStretch(1, 1);
    layout->addLayout(about);

    // Lines a Winboard engine wrote that meant nothing to us: kept, not shown.
    itsIterations = Value(this, "IterationsLabel");
    // Never shown, but ShowContent still keeps its text current.
    itsIterations->hide();
    layout->addWidget(itsIterations);

    auto* buttons = new QHBoxLayout;
    itsAppendNodeCount = new QCheckBox(this);
    itsAppendNodeCount->setObjectName("AppendNodeCountBox");
    // ShowAppendNodeCount blocks this signal, so only a click by the user reaches
    // SetAppendNodeCount.
    connect(itsAppendNodeCount, &QCheckBox::toggled, this,
            [this](bool on) { RunCommand([this, on] { itsController->SetAppendNodeCount(on); }); });
    buttons->addWidget(itsAppendNodeCount);
    buttons->addStretch(1);
    itsResetButton = new QPushButton(this);
    itsResetButton->setObjectName("ResetButton");
    connect(itsResetButton, &QPushButton::clicked, this,
            [this] { RunCommand([this] { itsController->Reset(); }); });
    buttons->addWidget(itsResetButton);
    itsHideButton = new QPushButton(this);
    itsHideButton->setObjectName("HideButton");
    // hide() does not raise closeEvent, so the controller is not closed; hideEvent still stores
    // the place.
    connect(itsHideButton, &QPushButton::clicked, this, &QWidget::hide);
    buttons->addWidget(itsHideButton);
    layout->addLayout(buttons);

    // Talking to the engine by hand.
    auto* command = new QHBoxLayout;
    itsCommandEdit = new QLineEdit(this);
    itsCommandEdit->setObjectName("CommandEdit");
    itsSendButton = new QPushButton(this);
    itsSendButton->setObjectName("SendButton");
    // One action serves both the button and Return in the edit; the edit is not cleared after
    // sending.
    auto send = [this] { RunCommand([this] { itsController->Send(itsCommandEdit->text().toStdString()); }); };
    connect(itsSendButton, &QPushButton::clicked, this, send);
    connect(itsCommandEdit, &QLineEdit::returnPressed, this, send);
    command->addWidget(itsCommandEdit, 1);
    command->addWidget(itsSendButton);
    layout->addLayout(command);
    // The command line starts hidden; only ShowCommandLine(true) brings it up.
    ShowCommandLine(false);
}

// Runs in the constructor and again on the first show. Each statistic's caption also becomes its
// value's tooltip.
void TEngineWindow::LoadTexts() {
    itsNodesCaption->setText(Text(kMsgNodes));
    itsNodesPerSecondCaption->setText(Text(kMsgNodesPerSecond));
    itsSecondsCaption->setText(Text(kMsgSeconds));
    itsDepthCaption->setText(Text(kMsgDepth));
    itsNodes->setToolTip(Text(kMsgNodes));
    itsNodesPerSecond->setToolTip(Text(kMsgNodesPerSecond));
    itsSeconds->setToolTip(Text(kMsgSeconds));
    itsDepth->setToolTip(Text(kMsgDepth));
    itsHideButton->setText(Text(kMsgHideWindow));
    itsSendButton->setText(Text(kMsgSend));
    itsProgramNameCaption->setText(Text(kMsgEngineName));
    itsAuthorCaption->setText(Text(kMsgAuthor));
    itsNicknameCaption->setText(Text(kMsgNickname));
    itsAppendNodeCount->setText(Text(kMsgAppendNodeCount));
    itsResetButton->setText(Text(kMsgReset));
    itsVersionCaption->setText(Text(kMsgVersion));
    // UCI windows show Reset and hide the version; Winboard windows do the reverse.
    itsResetButton->setVisible(IsUci());
    itsVersionCaption->setVisible(!IsUci());
    itsVersion->setVisible(!IsUci());
}

void TEngineWindow::ShowCommandLine(bool visible) {
    itsCommandEdit->setVisible(visible);
    itsSendButton->setVisible(visible);
}

void TEngineWindow::ShowAppendNodeCount(bool append) {
    // The blocker holds back toggled until the end of the scope, so a state the controller sets is
    // not sent back to it as a user change.
    const QSignalBlocker blocker(itsAppendNodeCount);
    itsAppendNodeCount->setChecked(append);
}

// Each field is written only when it differs. The nickname is left alone while it has focus, so a
// poll tick never overwrites text the user is typing.
void TEngineWindow::ShowContent(const TEngineWindowContent& content) {
    const TEngineDisplay& display = content.itsDisplay;
    if (windowTitle() != Q(content.itsTitle)) setWindowTitle(Q(content.itsTitle));
    SetLabel(itsRateSign, content.itsRateSign);
    SetMemo(itsLine, display.itsLine);
    SetMemo(itsPreviousLine, display.itsPreviousLine);
    SetLabel(itsNodes, display.itsNodes);
    SetLabel(itsSeconds, display.itsSeconds);
    SetLabel(itsNodesPerSecond, display.itsNodesPerSecond);
    SetLabel(itsDepth, display.itsDepth);
    SetLabel(itsProgramName, display.itsProgramName);
    SetLabel(itsAuthor, display.itsAuthor);
    SetLabel(itsVersion, display.itsVersion);
    SetLabel(itsConnected, display.itsConnected);
    SetLabel(itsIterations, display.itsIterations);
    if (!itsNickname->hasFocus() && itsNickname->text() != Q(display.itsNickname))
        itsNickname->setText(Q(display.itsNickname));
}

void TEngineWindow::ShowLoading(const std::string& path, const std::string& engineKind) {
    itsLoadingForm->ShowLoading(path, engineKind);
}

void TEngineWindow::HideLoading() {
    itsLoadingForm->hide();
}

// Lets the controller change how often PollTick runs.
void TEngineWindow::SetPollInterval(int milliseconds) {
    itsPollTimer->setInterval(milliseconds);
}

// ---- Place on the screen

void TEngineWindow::ApplyStoredBounds() {
    // Left and top are the frame's, as move() takes them; width and height the window's own.
    itsPlacing = true;
    // The controller supplies the bounds; with itsPlacing set, the move and resize below do not
    // store a half-applied place.
    const TEngineWindowBounds bounds = itsController->StoredBounds();
    move(bounds.itsLeft, bounds.itsTop);
    resize(bounds.itsWidth, bounds.itsHeight);
    itsPlacing = false;
}

void TEngineWindow::StoreBounds() {
    // Nothing is stored before the first show has applied the stored place; otherwise the default
    // geometry a new window starts with would overwrite it.
    if (itsPlacing || !itsBoundsApplied) return;
    itsController->StoreBounds({pos().x(), pos().y(), width(), height()});
}

void TEngineWindow::showEvent(QShowEvent* event) {
    // Only the first show loads texts and the stored place. Redraw runs on every show, so a window
    // that was hidden catches up with what it missed.
    if (!itsBoundsApplied) {
        // The stored place the first time the window shows; the texts of the language in use.
        LoadTexts();
        ApplyStoredBounds();
        itsBoundsApplied = true;
    }
    itsController->Redraw();
    QWidget::showEvent(event);
}

void TEngineWindow::hideEvent(QHideEvent* event) {
    // Records the place at the moment the window hides, which covers the Hide button.
    StoreBounds();
    QWidget::hideEvent(event);
}

void TEngineWindow::resizeEvent(QResizeEvent* event) {
    // Only a visible window stores its size; StoreBounds itself skips the window's own placing.
    if (isVisible()) StoreBounds();
    QWidget::resizeEvent(event);
}

void TEngineWindow::moveEvent(QMoveEvent* event) {
    if (isVisible()) StoreBounds();
    QWidget::moveEvent(event);
}

void TEngineWindow::closeEvent(QCloseEvent* event) {
    // Closing the window ends its engine; Hide Window is the way to keep it running unseen.
    itsController->Close();
    QWidget::closeEvent(event);
    emit Closed();
}

// ---- The two kinds

TUCIEngineWindow::TUCIEngineWindow(TSettings& settings, QWidget* parent)
    : TEngineWindow(settings, TEngineProtocol::kUci, parent) {
    // The object name tells the two kinds apart; the protocol passed to the base decides which
    // controls LoadTexts shows.
    setObjectName("UCIEngineWindow");
}

TWinboardEngineWindow::TWinboardEngineWindow(TSettings& settings, QWidget* parent)
    : TEngineWindow(settings, TEngineProtocol::kWinboard, parent) {
    setObjectName("WinboardEngineWindow");
}

} // namespace marvek::gui
