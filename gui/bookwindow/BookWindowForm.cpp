// The child window of one open book: its controls, and what the controller asks it to show.
#include "gui/bookwindow/BookWindowForm.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QSlider>
#include <QSplitter>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "gui/bookwindow/CandidateDelegate.h"
#include "gui/bookwindow/PGNCommands.h"
#include "gui/diagram/ChessDiagram2D.h"
#include "gui/services/AccessibleNames.h"
#include "gui/services/DesktopSettings.h"
#include "gui/services/StoredColour.h"
#include "gui/services/Texts.h"
#include "src/bookwindow/BookWindow.h"
#include "src/services/CommandGuard.h"
#include "src/services/MessageNumbers.h"
#include "src/services/Settings.h"

namespace marvek::gui {

namespace {

// StartDelayedRefresh restarts this single-shot timer, so several requests less than 400 ms apart
// end in one DelayedRefresh call, 400 ms after the last one.
constexpr int kDelayedRefreshMs = 400;
// ApplyPreferences multiplies this by the delegate's line height to get the list's minimum height.
constexpr int kMinimumCandidateLines = 4;

// The preferences keep red in the low byte; the board wants it in the high one.
TDiagramColour BoardColour(std::int32_t colour) {
    return RgbOfStoredColour(colour);
}

// A sunken one-line pane, as the side-to-move and assessment panes are drawn.
QLabel* MakePane(QWidget* parent, const char* name, int width) {
    // The pane belongs to parent, which deletes it; the caller still has to put it into a layout.
    // The width is only a minimum in pixels, so a longer text can widen the pane.
    auto* pane = new QLabel(parent);
    pane->setObjectName(name);
    pane->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    pane->setAlignment(Qt::AlignCenter);
    pane->setMinimumWidth(width);
    return pane;
}

} // namespace

// The order of the calls below matters. MakeCommands fills itsMenuBar and connects itsBoard, and
// ApplyPreferences needs the board, the list and the delegate. The controller gets this view
// through SetView only once every control exists, because its Show calls write into them at once.
TBookWindowForm::TBookWindowForm(TBookWindow& window, QWidget* parent) : QWidget(parent), itsWindow(window) {
    setObjectName("BookWindowForm");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    itsMenuBar = new QMenuBar(this);
    itsMenuBar->setObjectName("BookWindowMenuBar");
    layout->setMenuBar(itsMenuBar);

    itsLeftRight = new QSplitter(Qt::Horizontal, this);
    itsLeftRight->setObjectName("LeftRightSplitter");
    // Neither side can be dragged down to nothing, so both the board and the list stay reachable.
    itsLeftRight->setChildrenCollapsible(false);
    layout->addWidget(itsLeftRight);
    MakeBoardSide(itsLeftRight);
    MakeListSide(itsLeftRight);
    // On a resize the list side takes all the extra width; the board side changes only through
    // FitBoardSide or the user's drag.
    itsLeftRight->setStretchFactor(0, 0);
    itsLeftRight->setStretchFactor(1, 1);

    itsDelayedRefreshTimer = new QTimer(this);
    itsDelayedRefreshTimer->setObjectName("DelayedRefreshTimer");
    itsDelayedRefreshTimer->setSingleShot(true);
    itsDelayedRefreshTimer->setInterval(kDelayedRefreshMs);
    // The timeout reaches the controller through Run, just as a command the user gives does.
    connect(itsDelayedRefreshTimer, &QTimer::timeout, this,
            [this] { Run([this] { itsWindow.DelayedRefresh(); }); });

    MakeCommands();
    ApplyPreferences();
    RestoreSplitters();
    NameControlsForScreenReaders(*this);
    // The destructor hands back nullptr, so the controller never calls into a form that is gone.
    itsWindow.SetView(this);
    InstallPGNDrop(*this);
    resize(760, 520);
}

TBookWindowForm::~TBookWindowForm() {
    // Saving comes first, while the splitters and the board can still be read.
    SavePreferences();
    itsWindow.SetView(nullptr);
}

// Every call this form makes into the controller passes through RunCommand here.
void TBookWindowForm::Run(const std::function<void()>& command) {
    RunCommand(command);
}

namespace {
// These two choices live in DesktopSettings, not in TSettings; a missing key reads as true in
// MakeBoardSide.
const QString kFitBoardKey = QStringLiteral("BookWindow/FitBoardToWindow");
const QString kLastMoveKey = QStringLiteral("BookWindow/HighlightLastMove");
} // namespace

void TBookWindowForm::MakeBoardSide(QSplitter* splitter) {
    auto* side = new QWidget(splitter);
    auto* column = new QVBoxLayout(side);
    // FitBoardSide changes this column's stretches later. Item 0 is the board, item 1 the buttons'
    // row, and the last item the stretch added below.
    itsBoardColumn = column;
    column->setContentsMargins(4, 4, 4, 4);
    itsBoard = new TChessDiagram2D(side);
    itsBoard->setObjectName("ChessDiagram");
    itsBoard->setAccessibleName(QStringLiteral("Board"));
    // Players expect the board to be the largest thing in the window: fitted unless they chose not.
    itsBoard->SetFitToWindow(DesktopSettings().value(kFitBoardKey, true).toBool());
    itsBoard->SetHighlightLastMove(DesktopSettings().value(kLastMoveKey, true).toBool());
    column->addWidget(itsBoard);
    auto* buttons = new QHBoxLayout;
    column->addLayout(buttons);
    MakeButtons(side, buttons);
    // This stretch takes the spare height while the board is not fitted.
    column->addStretch(1);
    connect(itsBoard, &TChessDiagram2D::MouseUp, this, &TBookWindowForm::BoardMouseUp);
    connect(itsBoard, &TChessDiagram2D::Notification, this, &TBookWindowForm::BoardNotification);
    // Each change of the board's size refits its side of the splitter.
    connect(itsBoard, &TChessDiagram2D::SizeChanged, this, &TBookWindowForm::FitBoardSide);
}

// A smaller board gives its room to the list; the user's wider choice stands for the size it was.
// A board fitted to the window takes the side's height, and as much width as a square board of
// that height needs while the list keeps a readable width.
void TBookWindowForm::FitBoardSide() {
    const bool fit = itsBoard->FitToWindow();
    // A fitted board takes the column's spare height and the trailing stretch takes none. When the
    // board is not fitted, the stretch takes that height and the board keeps its own size.
    itsBoardColumn->setStretchFactor(itsBoard, fit ? 1 : 0);
    itsBoardColumn->setStretch(itsBoardColumn->count() - 1, fit ? 0 : 1);
    QList<int> sizes = itsLeftRight->sizes();
    // Guards the indexing below in case the splitter does not report both sides.
    if (sizes.size() != 2) return;
    const int total = sizes[0] + sizes[1];
    // The buttons' row is item 1 of the column, and 16 pixels are allowed on top of its hinted
    // height.
    const int buttonsHeight = itsBoardColumn->itemAt(1)->sizeHint().height() + 16;
    // Worked example, fitted: the sides are 760 wide in all and 520 high, the buttons' row is 30
    // high and the board's minimum is 200. Then 520 - 46 = 474 is clamped to 208..440 (760 - 320),
    // so the board gets 440. The max keeps the upper bound no lower than the lower one, as
    // std::clamp needs. When not fitted, the width is the board's size hint plus 8.
    const int wanted = fit ? std::clamp(itsLeftRight->height() - buttonsHeight, itsBoard->minimumWidth() + 8,
                                        std::max(itsBoard->minimumWidth() + 8, total - 320))
                           : itsBoard->sizeHint().width() + 8;
    // The side already has the wanted width, so there is nothing to change.
    if (sizes[0] == wanted) return;
    // The list gives or takes the difference, so the total stays the same. For example, sizes 300
    // and 460 with 440 wanted become 440 and 320.
    sizes[1] += sizes[0] - wanted;
    sizes[0] = wanted;
    itsLeftRight->setSizes(sizes);
}

void TBookWindowForm::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Only a fitted board follows the window; otherwise the splitter stays where the user left it.
    if (itsBoard->FitToWindow()) FitBoardSide();
}

void TBookWindowForm::MakeListSide(QSplitter* splitter) {
    // The right side is split again, vertically: the list with its panes on top and the past-moves
    // grid below.
    itsTopBottom = new QSplitter(Qt::Vertical, splitter);
    itsTopBottom->setObjectName("TopBottomSplitter");
    itsTopBottom->setChildrenCollapsible(false);

    auto* top = new QWidget(itsTopBottom);
    auto* column = new QVBoxLayout(top);
    column->setContentsMargins(4, 4, 4, 2);
    column->setSpacing(3);

    // The position: side to move, transposition and its name.
    auto* heading = new QHBoxLayout;
    itsSideToMove = MakePane(top, "SideToMovePane", 24);
    itsTransposition = new QLabel(top);
    itsTransposition->setObjectName("TranspositionLabel");
    // ShowTransposition writes a bold "T" here, or clears it.
    itsTransposition->setToolTip(Text(kMsgTransposition));
    itsTransposition->setMinimumWidth(14);
    QFont bold = itsTransposition->font();
    bold.setBold(true);
    itsTransposition->setFont(bold);
    itsSideToMove->setToolTip(QStringLiteral("Side to move"));
    itsPositionName = new QLabel(top);
    itsPositionName->setObjectName("PositionNameLabel");
    itsPositionName->setToolTip(QStringLiteral("Name of the position"));
    // Plain text, so a name that looks like markup is shown as typed.
    itsPositionName->setTextFormat(Qt::PlainText);
    heading->addWidget(itsSideToMove);
    heading->addWidget(itsTransposition);
    heading->addWidget(itsPositionName, 1);
    column->addLayout(heading);

    itsCandidates = new QListWidget(top);
    itsCandidates->setObjectName("CandidateListBox");
    itsCandidates->setAccessibleName(QStringLiteral("Candidate moves"));
    itsDelegate = new TCandidateDelegate(itsCandidates);
    itsCandidates->setItemDelegate(itsDelegate);
    itsCandidates->setUniformItemSizes(true);
    itsCandidates->setContextMenuPolicy(Qt::CustomContextMenu);
    // eventFilter in BookWindowFormCommands.cpp takes the left and right arrows and typed
    // characters before the list sees them.
    itsCandidates->installEventFilter(this);
    // The window's keyboard goes to the list, where the arrows walk the book.
    setFocusProxy(itsCandidates);
    column->addWidget(itsCandidates, 1);
    connect(itsCandidates, &QListWidget::currentRowChanged, this, [this](int row) {
        // ShowCandidates and HighlightCandidate change the row themselves with itsShowing set.
        // Those changes, and the -1 a cleared list reports, are not sent back to the controller.
        if (!itsShowing && row >= 0) Run([&] { itsWindow.SetHighlightedCandidate(row); });
    });
    connect(itsCandidates, &QListWidget::clicked, this,
            [this](const QModelIndex& index) { Run([&] { itsWindow.CandidateClicked(index.row()); }); });
    connect(itsCandidates, &QListWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        // While the popup is open its items are enabled by the position; afterwards they are all
        // turned back on, so their keys keep working.
        UpdateCandidateItems(true);
        ExecMenu(*itsCandidatePopup, itsCandidates->viewport()->mapToGlobal(at));
        UpdateCandidateItems(false);
    });

    // The position's assessments: own rate, backsolved rate, numeric assessment, certainty, code.
    auto* rates = new QHBoxLayout;
    itsOwnRate = new QComboBox(top);
    itsOwnRate->setObjectName("InformantRateBox");
    itsOwnRate->setToolTip(Text(kMsgInformantRate));
    // The letters 'i' to 'r' make ten items, indexes 0 to 9, and 'r' shows a dash instead of its
    // sign. SetOwnRate and ShowRates both work with the item index.
    for (char c = 'i'; c <= 'r'; ++c) itsOwnRate->addItem(c == 'r' ? QStringLiteral("\u2014") : RateSign(c));
    // activated fires only on the user's choice, not on setCurrentIndex.
    connect(itsOwnRate, &QComboBox::activated, this, [this](int item) {
        if (!itsShowing) Run([&] { itsWindow.SetOwnRate(item); });
    });
    itsBacksolved = MakePane(top, "BacksolvedRateLabel", 32);
    itsBacksolved->setToolTip(Text(kMsgBacksolvedRate));
    // A mouse release on this pane opens its popup with the Clear item, through eventFilter.
    itsBacksolved->installEventFilter(this);
    itsAssessment = MakePane(top, "AssessmentPane", 52);
    itsCertainty = new QSlider(Qt::Horizontal, top);
    itsCertainty->setObjectName("CertaintyTrackBar");
    itsCertainty->setToolTip(Text(kMsgCertainty));
    // Four steps, 0 to 3, the same range ShowRates clamps the controller's value to.
    itsCertainty->setRange(0, 3);
    itsCertainty->setPageStep(1);
    itsCertainty->setTickPosition(QSlider::TicksBelow);
    itsCertainty->setMinimumWidth(56);
    itsCertainty->setMaximumWidth(70);
    // valueChanged also fires when ShowRates sets the value, hence the itsShowing test.
    connect(itsCertainty, &QSlider::valueChanged, this, [this](int value) {
        if (!itsShowing) Run([&] { itsWindow.SetCertainty(value); });
    });
    itsOpeningCode = new QLineEdit(top);
    itsOpeningCode->setObjectName("OpeningCodePane");
    itsOpeningCode->setToolTip(Text(kMsgOpeningCode));
    itsOpeningCode->setMaxLength(int(TBookWindow::kMaxOpeningCodePane));
    itsOpeningCode->setMinimumWidth(56);
    itsOpeningCode->setMaximumWidth(90);
    // textEdited fires only on typing, so the setText in ShowOpeningCode is not sent back.
    connect(itsOpeningCode, &QLineEdit::textEdited, this,
            [this](const QString& text) { Run([&] { itsWindow.EditOpeningCode(text.toStdString()); }); });
    // Each control with a short label in front, which also names it for screen readers.
    const std::pair<const char*, QWidget*> labelled[] = {{"Rate", itsOwnRate},
                                                         {"Backsolved", itsBacksolved},
                                                         {"Assessment", itsAssessment},
                                                         {"Certainty", itsCertainty},
                                                         {"Code", itsOpeningCode}};
    for (const auto& [caption, control] : labelled) {
        auto* label = new QLabel(QString::fromLatin1(caption), top);
        label->setBuddy(control);
        // Each label copies its control's tooltip as it stands at this point.
        label->setToolTip(control->toolTip());
        rates->addWidget(label);
        rates->addWidget(control);
        rates->addSpacing(6);
    }
    // This is set after the loop, so the Assessment label keeps the pane's empty tooltip while the
    // pane itself shows this one.
    itsAssessment->setToolTip(QStringLiteral("Numeric assessment"));
    rates->addStretch();
    column->addLayout(rates);

    itsMoveEntry = new QLineEdit(top);
    itsMoveEntry->setObjectName("MoveEntryPane");
    itsMoveEntry->setPlaceholderText(QStringLiteral("Type a move (Nf3, e2e4) and press Enter"));
    itsMoveEntry->setToolTip(QStringLiteral("Move entry"));
    itsMoveEntry->setMaxLength(40);
    connect(itsMoveEntry, &QLineEdit::returnPressed, this,
            [this] { Run([&] { itsWindow.EnterTypedMove(itsMoveEntry->text().toStdString()); }); });
    column->addWidget(itsMoveEntry);
    itsMoveEntryNote = new QLabel(top);
    itsMoveEntryNote->setObjectName("MoveEntryNote");
    itsMoveEntryNote->setWordWrap(true);
    itsMoveEntryNote->hide();
    // The note is about the text as it was; a corrected text makes it stale.
    connect(itsMoveEntry, &QLineEdit::textEdited, itsMoveEntryNote, &QLabel::hide);
    column->addWidget(itsMoveEntryNote);

    // The grid starts with three empty rows of two columns; ShowGrid sets the real row count.
    itsGrid = new QTableWidget(3, 2, itsTopBottom);
    itsGrid->setObjectName("PastMovesGrid");
    itsGrid->setAccessibleName(QStringLiteral("Moves of the line"));
    itsGrid->horizontalHeader()->hide();
    itsGrid->verticalHeader()->hide();
    itsGrid->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    itsGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    itsGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    // The row height is the font's line height plus 6 pixels.
    itsGrid->verticalHeader()->setDefaultSectionSize(QFontMetrics(itsGrid->font()).height() + 6);
    connect(itsGrid, &QTableWidget::cellClicked, this,
            [this](int row, int column) { Run([&] { itsWindow.GridClicked(row, column); }); });
    // Extra height goes to the list's half, and the grid keeps its size.
    itsTopBottom->setStretchFactor(0, 1);
    itsTopBottom->setStretchFactor(1, 0);
}

// ---- Preferences

void TBookWindowForm::ApplyPreferences() {
    const TSettings& settings = Settings();
    TChessDiagram& diagram = itsBoard->Diagram();
    // Stored sizes outside 0 to 3 are pulled to the nearer end.
    diagram.SetBoardSize(std::clamp(settings.SquareSize(), 0, 3));
    diagram.SetShowAlgebraicHints(settings.ShowAlgebraicHints());
    diagram.SetLightColour(BoardColour(settings.LightSquareColour()));
    diagram.SetDarkColour(BoardColour(settings.DarkSquareColour()));
    diagram.SetSlideSpeed(settings.SlidingPieceSpeed());
    itsBoard->Redraw();

    QFont font(QString::fromStdString(settings.CandidateFontName()),
               std::max(6, int(settings.CandidateFontSize())));
    // Bit 1 of the style means bold and bit 2 italic: a style of 3 gives both, 0 neither.
    font.setBold(settings.CandidateFontStyle() & 1);
    font.setItalic(settings.CandidateFontStyle() & 2);
    itsCandidates->setFont(font);
    // However small the window, the list keeps a few lines: the grid below gives way first.
    itsCandidates->setMinimumHeight(kMinimumCandidateLines * TCandidateDelegate::LineHeight(font) +
                                    2 * itsCandidates->frameWidth());
    QPalette palette = itsCandidates->palette();
    palette.setColor(QPalette::Text, FromStoredColour(settings.CandidateFontColour()));
    itsCandidates->setPalette(palette);
    itsDelegate->SetUseFigurines(settings.UseFigurines());
    // The trailing 0 ends the string for fromLatin1. The order is king, queen, rook, bishop,
    // knight.
    const char letters[] = {settings.KingLetter(),   settings.QueenLetter(),  settings.RookLetter(),
                            settings.BishopLetter(), settings.KnightLetter(), 0};
    itsDelegate->SetPieceLetters(QString::fromLatin1(letters));
    // Only the delegate's drawing changed, not the items, so the view is repainted explicitly.
    itsCandidates->viewport()->update();
}

void TBookWindowForm::RestoreSplitters() {
    const TSettings& settings = Settings();
    // The board side gets its stored width, kept between 160 and the board's size hint plus 8, so
    // a stored 100 becomes 160. The 400 is only the list side's opening width.
    itsLeftRight->setSizes(
        {std::clamp(int(settings.BookWindowLeftRightSplitter()), 160, itsBoard->sizeHint().width() + 8),
         400});
    // The grid keeps at least 60 pixels, so a stored 0 becomes 60.
    itsTopBottom->setSizes({300, std::max(60, int(settings.BookWindowTopBottomSplitter()))});
}

void TBookWindowForm::SavePreferences() {
    TSettings& settings = Settings();
    const QList<int> leftRight = itsLeftRight->sizes();
    const QList<int> topBottom = itsTopBottom->sizes();
    // Only positive sizes are stored, so a side that was never laid out does not save a width of
    // 0.
    if (leftRight.size() == 2 && leftRight[0] > 0) settings.SetBookWindowLeftRightSplitter(leftRight[0]);
    if (topBottom.size() == 2 && topBottom[1] > 0) settings.SetBookWindowTopBottomSplitter(topBottom[1]);
    // The board's size and hint choice go back to TSettings, from which ApplyPreferences reads
    // them.
    settings.SetSquareSize(itsBoard->Diagram().BoardSize());
    settings.SetShowAlgebraicHints(itsBoard->Diagram().GetShowAlgebraicHints());
}

// ---- Showing

void TBookWindowForm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The form now sits in its MDI child, so the area's activation can be watched; on later shows
    // that call returns at once.
    WatchActivation();
    // The child is shown before its book opens into it: look again once that is done.
    QTimer::singleShot(0, this, &TBookWindowForm::Refresh);
}

void TBookWindowForm::Refresh() {
    // With no open book there is nothing to show, and the controller is not called.
    if (!itsWindow.BookOpen()) return;
    Run([&] {
        itsWindow.RefreshPosition();
        itsWindow.DrawBoard();
    });
}

void TBookWindowForm::ShowCandidates(const std::vector<TCandidateRow>& rows) {
    // The clear() below and the first row change would emit currentRowChanged; itsShowing keeps
    // those from reaching the controller.
    itsShowing = true;
    // The delegate gets the side to move, the training state and the rows before the items exist,
    // so the first paint already matches them.
    itsDelegate->SetBlackToMove(!itsWindow.CurrentPosition().WhiteToMove());
    itsDelegate->SetHidden(itsWindow.TrainingActive());
    itsDelegate->SetRows(rows);
    itsCandidates->clear();
    // The item's text is what a screen reader says; the delegate draws the rest of the row.
    for (const TCandidateRow& row : rows) {
        auto* item = new QListWidgetItem(QString::fromStdString(row.MoveText()), itsCandidates);
        // The delegate paints from its rows; the item text and this description are what assistive
        // tools read.
        item->setData(Qt::AccessibleDescriptionRole, QString::fromStdString(CandidateDescription(row)));
    }
    itsCandidates->scrollToTop();
    itsShowing = false;
}

void TBookWindowForm::HighlightCandidate(int index) {
    itsShowing = true;
    itsCandidates->setCurrentRow(index);
    // An index of -1 leaves no current row, and clearing the selection keeps any old row from
    // staying marked.
    if (index < 0) itsCandidates->clearSelection();
    itsShowing = false;
}

void TBookWindowForm::ShowGrid(const std::vector<TGridRow>& rows, int row, int column, int topRow) {
    // Rows beyond the new count are dropped, and each row's two strings replace its cells.
    itsGrid->setRowCount(int(rows.size()));
    for (int r = 0; r < int(rows.size()); ++r)
        for (int c = 0; c < 2; ++c) {
            auto* cell = new QTableWidgetItem(QString::fromStdString(rows[std::size_t(r)][std::size_t(c)]));
            itsGrid->setItem(r, c, cell);
        }
    // The selection is cleared first, and then only a row of 0 or more becomes current; a topRow
    // outside the grid is ignored.
    itsGrid->clearSelection();
    if (row >= 0) itsGrid->setCurrentCell(row, column);
    if (topRow >= 0 && topRow < itsGrid->rowCount())
        itsGrid->scrollToItem(itsGrid->item(topRow, 0), QAbstractItemView::PositionAtTop);
}

void TBookWindowForm::ShowTransposition(bool on) {
    itsTransposition->setText(on ? QStringLiteral("T") : QString());
}

void TBookWindowForm::ShowSideToMove(char letter) {
    itsSideToMove->setText(QString(QChar::fromLatin1(letter)));
}

void TBookWindowForm::ShowRates(int ownRateItem, char backsolved, const std::string& assessment,
                                int certainty) {
    itsShowing = true;
    // Out-of-range items are pulled into 0..9, the ten entries the box holds.
    itsOwnRate->setCurrentIndex(std::clamp(ownRateItem, 0, 9));
    itsBacksolved->setText(RateSign(backsolved));
    itsAssessment->setText(QString::fromStdString(assessment));
    itsCertainty->setValue(std::clamp(certainty, 0, 3));
    itsShowing = false;
}

void TBookWindowForm::ShowOpeningCode(const std::string& code) {
    itsOpeningCode->setText(QString::fromStdString(code));
}

void TBookWindowForm::ShowPositionName(const std::string& name) {
    itsPositionName->setText(QString::fromStdString(name));
}

void TBookWindowForm::ClearMoveEntry() {
    itsMoveEntry->clear();
}

void TBookWindowForm::ShowLastMove(TSquare from, TSquare to) {
    itsBoard->SetLastMove(from, to);
}

void TBookWindowForm::ShowMoveEntryNote(const std::string& text) {
    itsMoveEntryNote->setText(QString::fromStdString(text));
    // An empty text hides the note and also clears the pane's accessible description.
    itsMoveEntryNote->setVisible(!text.empty());
    itsMoveEntry->setAccessibleDescription(QString::fromStdString(text));
}

void TBookWindowForm::DrawDiagram(const TPackedPosition& position, const TSquareMarks& marks) {
    // The position is set, then the marks, then one redraw covers both.
    itsBoard->SetPosition(position);
    itsBoard->Diagram().SetPackedMarks(marks.Packed());
    itsBoard->Redraw();
}

void TBookWindowForm::ShowDiagramMarks(const TSquareMarks& marks) {
    itsBoard->Diagram().SetPackedMarks(marks.Packed());
    itsBoard->Redraw();
}

void TBookWindowForm::UpdateDiagramSquares(const TPackedPosition& position,
                                           const std::vector<TSquare>& squares) {
    for (TSquare square : squares)
        if (square != kNoSquare && !IsOffBoard(square)) itsBoard->SetSquare(position.Piece(square), square);
    itsBoard->update();
}

void TBookWindowForm::SlideDiagramPiece(std::uint32_t moveCode) {
    itsBoard->SlideMove(moveCode);
}

void TBookWindowForm::PutDiagramPieceBack() {
    // The board is put right by having the controller draw the whole position again.
    itsWindow.DrawBoard();
}

void TBookWindowForm::CopyToClipboard(const std::string& text) {
    QApplication::clipboard()->setText(QString::fromStdString(text));
}

void TBookWindowForm::StartDelayedRefresh() {
    itsDelayedRefreshTimer->start();
}

void TBookWindowForm::StopDelayedRefresh() {
    itsDelayedRefreshTimer->stop();
}

void TBookWindowForm::SetWaitCursor(bool busy) {
    // Qt stacks override cursors, so this form pushes at most one and pops only the one it pushed.
    if (busy == itsWaiting) return;
    itsWaiting = busy;
    if (busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

// Another child becoming active saves this window's record; coming back reloads it. The area also
// reports no child while a message box has the focus: that changes nothing, so a box shown in the
// middle of a command does not reload the position under it.
void TBookWindowForm::WatchActivation() {
    // Connecting a second time would report every activation twice.
    if (itsWatchingActivation) return;
    auto* child = qobject_cast<QMdiSubWindow*>(parentWidget());
    // If the form is not yet in an MDI area, the flag stays clear, so the next show tries again.
    if (child == nullptr || child->mdiArea() == nullptr) return;
    itsWatchingActivation = true;
    itsActive = child->mdiArea()->activeSubWindow() == child;
    // A book window opened alone takes the room the main window offers; more of them keep their
    // own size, so that cascading and tiling have something to arrange.
    if (child->mdiArea()->subWindowList().size() == 1) {
        const QSize room = child->mdiArea()->viewport()->size();
        // expandedTo only grows a size: a child larger than the viewport keeps its size in that
        // dimension.
        child->setGeometry(QRect(QPoint(0, 0), child->size().expandedTo(room)));
    }
    connect(child->mdiArea(), &QMdiArea::subWindowActivated, this, [this, child](QMdiSubWindow* active) {
        if (active == nullptr) return;
        const bool nowActive = active == child;
        // Activating the same child again, or another child while this one was already inactive,
        // changes nothing.
        if (nowActive == itsActive) return;
        itsActive = nowActive;
        Run([&] { nowActive ? itsWindow.Activate() : itsWindow.Deactivate(); });
    });
}

// ---- The board

void TBookWindowForm::BoardMouseUp(Qt::MouseButton button) {
    // Presses of buttons other than the left one end here.
    if (button != Qt::LeftButton) return;
    const TPackedMove move = itsBoard->PendingMove();
    // A click without a drag leaves no move behind.
    if (move.itsFrom == 0 && move.itsTo == 0) return;
    Run([&] { itsWindow.BoardMove(move); });
}

void TBookWindowForm::BoardNotification(int code) {
    if (code == kDiagramSettingsChanged) {
        // The settings record has no place for it: the desktop's own store keeps the choice.
        DesktopSettings().setValue(kFitBoardKey, itsBoard->FitToWindow());
        DesktopSettings().setValue(kLastMoveKey, itsBoard->HighlightsLastMove());
        // The fit choice may have changed, so the side is refitted.
        FitBoardSide();
    }
    // Apart from a settings change, only a change of marks goes on to the controller.
    if (code != kDiagramMarksChanged) return;
    const TDiagramMenuAction action = itsBoard->LastMenuAction();
    TDiagramMarkAction markAction{};
    // A menu index that has no mark action ends here.
    if (!MarkActionOfMenuIndex(action.itsIndex, markAction)) return;
    Run([&] { itsWindow.DiagramMarkAction(markAction, action.itsSquare); });
}

} // namespace marvek::gui
