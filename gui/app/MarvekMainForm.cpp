// The main window: menus, speed buttons, child windows, timers, and the view side of TMainFrame.
#include "gui/app/MarvekMainForm.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QWindow>

#include "gui/app/SingleInstance.h"
#include "gui/bookwindow/BookWindowForm.h"
#include "gui/bookwindow/CommentWindow.h"
#include "gui/bookwindow/PGNCommands.h"
#include "gui/services/ProgressDialog.h"
#include "gui/services/Texts.h"
#include "src/bookwindow/BookWindow.h"
#include "src/services/CommandGuard.h"
#include "src/services/MessageNumbers.h"
#include "src/services/Settings.h"
#include "src/services/UserInterface.h"

namespace marvek::gui {

namespace {

// The delayed refresh waits this long after a change of position (the book window starts it).
constexpr int kDelayedRefreshMs = 400;

// One toolbar button: its object name, which is also its key in itsActions so that Action(name)
// finds it, the text number its caption and hints come from, and a standard style icon.
struct TSpeedButton {
    const char* itsName;
    int itsHintNr;
    QStyle::StandardPixmap itsIcon;
};

// The buttons in toolbar order. MakeSpeedButtons connects only the open, close, exit and help
// buttons to commands.
constexpr TSpeedButton kSpeedButtons[] = {
    {"OpenBookSpeedButton", 1700, QStyle::SP_DialogOpenButton},
    {"CloseBookSpeedButton", 1701, QStyle::SP_DialogCloseButton},
    {"ExitSpeedButton", 1702, QStyle::SP_DialogCancelButton},
    {"HelpSpeedButton", 1703, QStyle::SP_DialogHelpButton},
    {"WinboardEngineSpeedButton", 1720, QStyle::SP_ComputerIcon},
    {"PlayEngineMoveSpeedButton", 1721, QStyle::SP_MediaPlay},
    {"PlayEngineLineSpeedButton", 1722, QStyle::SP_MediaSeekForward},
};

} // namespace

// Construction order matters: the MDI area, hint, loading panel and timers come first, then the
// menus and buttons, then the frame core, the comment window, the engines, the texts and the
// geometry.
TMarvekMainForm::TMarvekMainForm(QWidget* parent) : QMainWindow(parent) {
    setObjectName("MarvekMainForm");
    setWindowTitle(QStringLiteral("Marvek"));

    itsMdiArea = new QMdiArea(this);
    itsMdiArea->setObjectName("MdiArea");
    itsMdiArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    itsMdiArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setCentralWidget(itsMdiArea);
    // This is connected before itsFrame exists, so SubWindowActivated returns early until the
    // frame is made.
    connect(itsMdiArea, &QMdiArea::subWindowActivated, this, &TMarvekMainForm::SubWindowActivated);

    itsNoBookHint = new QLabel(itsMdiArea);
    itsNoBookHint->setObjectName("NoBookHint");
    itsNoBookHint->setAlignment(Qt::AlignCenter);
    itsNoBookHint->setTextFormat(Qt::PlainText);
    itsNoBookHint->setStyleSheet(QStringLiteral("color: palette(light); font-size: 13pt;"));
    // The area's resize events reach eventFilter, which keeps the no-book hint covering the whole
    // area.
    itsMdiArea->installEventFilter(this);

    // Hidden until ShowLoadingPanel sizes it to its text and centres it over the MDI area.
    itsLoadingBookPanel = new QLabel(itsMdiArea);
    itsLoadingBookPanel->setObjectName("LoadingBookPanel");
    itsLoadingBookPanel->setAlignment(Qt::AlignCenter);
    itsLoadingBookPanel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    itsLoadingBookPanel->setLineWidth(2);
    itsLoadingBookPanel->setAutoFillBackground(true);
    itsLoadingBookPanel->setMargin(16);
    itsLoadingBookPanel->hide();

    itsDelayedRefreshTimer = new QTimer(this);
    itsDelayedRefreshTimer->setObjectName("DelayedRefreshTimer");
    itsDelayedRefreshTimer->setInterval(kDelayedRefreshMs);
    // Neither timer runs until EnableTimers(true). Each tick goes through Guarded, so an exception
    // from the frame ends only that tick and the timer keeps running.
    connect(itsDelayedRefreshTimer, &QTimer::timeout, this,
            [this] { Guarded([this] { itsFrame->DelayedRefreshTimerTimer(); }); });
    itsTrainingTimer = new QTimer(this);
    itsTrainingTimer->setObjectName("TrainingTimer");
    connect(itsTrainingTimer, &QTimer::timeout, this,
            [this] { Guarded([this] { itsFrame->TrainingTimerTimer(); }); });

    MakeMenus();
    MakeSpeedButtons();
    // One long operation at a time: its progress dialog holds the program until it ends.
    connect(&TProgressNotifier::Instance(), &TProgressNotifier::BusyChanged, this,
            [this](bool busy) { SetCommandsEnabled(!busy); });

    // The frame gets this form as its view. Create runs guarded, so a failure is shown and
    // construction still finishes.
    itsFrame = std::make_unique<TMainFrame>(*this, Settings());
    Guarded([this] { itsFrame->Create(); });
    // Made after the settings are loaded: its place and font come from them.
    itsCommentWindow = new TCommentWindow(Settings(), this);
    // The loss of focus is passed to the active book window, if there is one; with no book open,
    // nothing happens.
    itsCommentWindow->SetFocusLostHandler([this] {
        Guarded([this] {
            if (TBookWindow* active = itsFrame->ActiveBookWindow()) active->CommentFocusLost();
        });
    });
    // The book's keys (F8, F9, Alt+J...) work while the player writes a comment.
    itsCommentWindow->Editor()->installEventFilter(this);
    MakeEngines();
    LoadMenuTexts();
    itsLoadingBookPanel->setText(Text(kMsgLoadingBook));
    // In fit-screen mode, the tool windows are placed beside the rectangle ApplyGeometry has just
    // set, and the comment window's own geometry is restored after that.
    ApplyGeometry(itsFrame->InitialGeometry());
    if (itsFrame->InitialGeometry().itsFitScreen) {
        const QRect placed = geometry();
        itsFrame->PlaceToolWindowsBesideTheBoard(placed.left(), placed.top(), placed.width(),
                                                 placed.height());
        itsCommentWindow->RestoreGeometry();
    }
    // The program starts with no book: the hint is shown and the close and window-arrangement
    // commands are disabled.
    UpdateMenuItems(false);
}

// Engines stop first. The children are deleted before the frame's Destroy, because each form
// refers to a book window the frame owns.
TMarvekMainForm::~TMarvekMainForm() {
    StopEngines();
    // Children first: their book windows belong to the frame.
    for (QMdiSubWindow* subWindow : itsSubWindows) delete subWindow;
    itsSubWindows.clear();
    if (itsFrame) itsFrame->Destroy();
}

// Every menu, button, timer and window callback in this class runs through here, so one failing
// command does not end the program.
void TMarvekMainForm::Guarded(const std::function<void()>& command) {
    RunCommand(command);
}

// ---- Menus and speed buttons

void TMarvekMainForm::MakeMenus() {
// MainFormCommands.def is expanded twice, with different macros each time. This first expansion
// makes the empty menus and actions, keyed by name, and connects each command to its Name##Click
// through Guarded. A menu must come in the .def before its commands, or itsMenus.value returns
// null.
#define MAIN_MENU(Menu, captionNr)                                                                           \
    {                                                                                                        \
        QMenu* menu = menuBar()->addMenu(QString());                                                         \
        menu->setObjectName(#Menu);                                                                          \
        itsMenus.insert(#Menu, menu);                                                                        \
    }
#define MAIN_COMMAND(Name, Menu, captionNr)                                                                  \
    {                                                                                                        \
        QAction* action = itsMenus.value(#Menu)->addAction(QString());                                       \
        action->setObjectName(#Name);                                                                        \
        itsActions.insert(#Name, action);                                                                    \
        connect(action, &QAction::triggered, this, [this] { Guarded([this] { Name##Click(); }); });          \
    }
#define MAIN_SEPARATOR(Menu) itsMenus.value(#Menu)->addSeparator();
#include "gui/app/MainFormCommands.def"
    // Below its commands the Window menu lists the open windows, the active one checked.
    QMenu* windows = itsMenus.value("Window");
    // The list is rebuilt each time the menu opens. The old actions, the separator among them, are
    // removed and deleted later, so entries never pile up.
    connect(windows, &QMenu::aboutToShow, this, [this, windows] {
        for (QAction* action : itsWindowListActions) {
            windows->removeAction(action);
            action->deleteLater();
        }
        itsWindowListActions.clear();
        const QList<QMdiSubWindow*> open = itsMdiArea->subWindowList();
        if (open.isEmpty()) return;
        itsWindowListActions.append(windows->addSeparator());
        for (int i = 0; i < open.size(); ++i) {
            QMdiSubWindow* subWindow = open[i];
            // Only the first nine windows get a mnemonic; the third reads "&3 " plus its title,
            // and the tenth has no number.
            const QString number = i < 9 ? QStringLiteral("&%1 ").arg(i + 1) : QString();
            QAction* action = windows->addAction(number + subWindow->windowTitle());
            action->setCheckable(true);
            action->setChecked(subWindow == itsMdiArea->activeSubWindow());
            connect(action, &QAction::triggered, this, [this, subWindow] {
                // This skips a child that has left the area since the list was built.
                if (itsMdiArea->subWindowList().contains(subWindow)) {
                    if (subWindow->isMinimized()) subWindow->showNormal();
                    itsMdiArea->setActiveSubWindow(subWindow);
                }
            });
            itsWindowListActions.append(action);
        }
    });
}

void TMarvekMainForm::MakeSpeedButtons() {
    itsSpeedBar = addToolBar(QString());
    itsSpeedBar->setObjectName("SpeedBar");
    itsSpeedBar->setMovable(false);
    itsSpeedBar->setIconSize(QSize(24, 24));
    // The hint beside each icon, so a newcomer reads what each button does.
    itsSpeedBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // Each action starts with an icon and empty text; LoadMenuTexts fills in the text, which shows
    // beside the icon.
    for (const TSpeedButton& button : kSpeedButtons) {
        QAction* action = itsSpeedBar->addAction(style()->standardIcon(button.itsIcon), QString());
        action->setObjectName(button.itsName);
        itsActions.insert(button.itsName, action);
    }
    connect(Action("OpenBookSpeedButton"), &QAction::triggered, this,
            [this] { Guarded([this] { FileOpenItemClick(); }); });
    connect(Action("CloseBookSpeedButton"), &QAction::triggered, this,
            [this] { Guarded([this] { FileCloseItemClick(); }); });
    connect(Action("ExitSpeedButton"), &QAction::triggered, this,
            [this] { Guarded([this] { FileExitItemClick(); }); });
    connect(Action("HelpSpeedButton"), &QAction::triggered, this,
            [this] { Guarded([this] { Contents1Click(); }); });
}

// The second expansion of the .def gives each menu its title and each command its caption. The
// command's shortcut comes from the next text number: caption number 100 takes its shortcut from
// number 101. This runs in the constructor and again on first activation.
void TMarvekMainForm::LoadMenuTexts() {
#define MAIN_MENU(Menu, captionNr) itsMenus.value(#Menu)->setTitle(Text(captionNr));
#define MAIN_COMMAND(Name, Menu, captionNr)                                                                  \
    itsActions.value(#Name)->setText(Text(captionNr));                                                       \
    itsActions.value(#Name)->setShortcut(QKeySequence::fromString(Text(captionNr + 1)));
#include "gui/app/MainFormCommands.def"
    for (const TSpeedButton& button : kSpeedButtons) {
        QAction* action = Action(button.itsName);
        action->setText(Text(button.itsHintNr));
    }
    // Tooltips are set again, since the hint texts may have just changed.
    SetShowHints(itsShowHints);
    // What to do when no book is open, in the menus' own words.
    const QString file = PlainCaption(kMsgMenuFile);
    itsNoBookHint->setText(
        tr("No book is open.\n\n%1 > %2 (%3) makes a new book.\n%1 > %4 (%5) opens a book.")
            .arg(file, PlainCaption(kMsgMenuNewBook), Text(kMsgMenuNewBookShortcut),
                 PlainCaption(kMsgMenuOpenBook), Text(kMsgMenuOpenBookShortcut)));
}

QAction* TMarvekMainForm::Action(const QString& name) const {
    return itsActions.value(name);
}

QMenu* TMarvekMainForm::Menu(const QString& name) const {
    return itsMenus.value(name);
}

// Turning hints off clears only the tooltip and status tip; the text beside each icon stays.
void TMarvekMainForm::SetShowHints(bool show) {
    itsShowHints = show;
    for (const TSpeedButton& button : kSpeedButtons) {
        QAction* action = Action(button.itsName);
        action->setToolTip(show ? Text(button.itsHintNr) : QString());
        action->setStatusTip(show ? Text(button.itsHintNr) : QString());
    }
}

// The close and window-arrangement commands follow whether any book window exists, and the no-book
// hint shows exactly when none does.
void TMarvekMainForm::UpdateMenuItems(bool haveBookWindows) {
    itsHaveBookWindows = haveBookWindows;
    itsNoBookHint->setVisible(!haveBookWindows);
    for (const char* name : {"FileCloseItem", "CloseBookSpeedButton", "WindowCascadeItem", "WindowTileItem",
                             "WindowArrangeItem", "WindowMinimizeItem"})
        Action(name)->setEnabled(haveBookWindows);
    // The book windows bring their own editing commands.
    for (const char* name : {"CutItem", "CopyItem", "PasteItem"}) Action(name)->setEnabled(false);
}

void TMarvekMainForm::SetCommandsEnabled(bool enabled) {
    menuBar()->setEnabled(enabled);
    itsSpeedBar->setEnabled(enabled);
    itsMdiArea->setEnabled(enabled);
}

// ---- Geometry

void TMarvekMainForm::ApplyGeometry(const TWindowGeometry& geometry) {
    // Falls back to the primary screen when the window has none yet; with no screen at all, only
    // the saved rectangle can be used.
    const QScreen* shown = screen() != nullptr ? screen() : QGuiApplication::primaryScreen();
    if (geometry.itsFitScreen && shown != nullptr) {
        // Four fifths of the screen, centred, so the toolbar fits and the title bar is on screen.
        const QRect available = shown->availableGeometry();
        // On an available area of 1920x1040 at (0,0), the window becomes 1536x832 placed at
        // (192,104).
        const QSize size(available.width() * 4 / 5, available.height() * 4 / 5);
        setGeometry(QRect(available.topLeft() + QPoint((available.width() - size.width()) / 2,
                                                       (available.height() - size.height()) / 2),
                          size));
    } else if (geometry.itsWidth > 0 && geometry.itsHeight > 0) {
        setGeometry(geometry.itsLeft, geometry.itsTop, geometry.itsWidth, geometry.itsHeight);
    }
    // The state is set after the geometry, so a maximised window goes back to the rectangle set
    // above.
    switch (geometry.itsState) {
    case TWindowState::kMaximized: setWindowState(Qt::WindowMaximized); break;
    case TWindowState::kMinimized: setWindowState(Qt::WindowMinimized); break;
    case TWindowState::kNormal: setWindowState(Qt::WindowNoState); break;
    }
}

TWindowGeometry TMarvekMainForm::MainWindowGeometry() const {
    TWindowGeometry geometry;
    // A full-screen window is recorded as maximised.
    if (windowState() & Qt::WindowMinimized)
        geometry.itsState = TWindowState::kMinimized;
    else if (windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))
        geometry.itsState = TWindowState::kMaximized;
    // A maximised or minimised window keeps the place it goes back to.
    const QRect bounds = geometry.itsState == TWindowState::kNormal ? this->geometry() : normalGeometry();
    geometry.itsLeft = bounds.left();
    geometry.itsTop = bounds.top();
    geometry.itsWidth = bounds.width();
    geometry.itsHeight = bounds.height();
    return geometry;
}

// ---- Start and end

void TMarvekMainForm::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // The first activation's work runs once the window is on the screen, from the event loop.
    if (!itsFrame->FirstActivationDone()) QTimer::singleShot(0, this, [this] { FormActivate(); });
}

void TMarvekMainForm::FormActivate() {
    if (itsFrame->FirstActivationDone()) return;
    LoadMenuTexts();
    std::vector<std::string> arguments;
    for (const QString& argument : itsArguments) arguments.push_back(argument.toStdString());
    // Capturing by reference is fine here because Guarded runs the command before returning.
    Guarded([&] { itsFrame->FirstActivation(arguments); });
    // Engine preferences are applied after the frame's first activation has run.
    ApplyEnginePreferences();
}

void TMarvekMainForm::ActivationRequested(const QStringList& bookArguments) {
    TSingleInstance::BringToFront(this);
    std::vector<std::string> arguments;
    for (const QString& argument : bookArguments) arguments.push_back(argument.toStdString());
    // The book arguments are handed over after the window comes to the front.
    Guarded([&] { itsFrame->HandOverBooks(arguments); });
}

void TMarvekMainForm::closeEvent(QCloseEvent* event) {
    // Closing is refused while a progress dialog runs, and the window stays open.
    if (TProgressDialog::AnyRunning()) {
        UserInterface().ShowMessage(kStopRunningOperationFirst);
        event->ignore();
        return;
    }
    // Engine windows write their places into the settings before the frame shuts down.
    SaveEngineWindows();
    Guarded([this] { itsFrame->Shutdown(); });
    // No engine outlives the program.
    StopEngines();
    event->accept();
}

// start() restarts each timer's full interval; stop() drops any pending tick.
void TMarvekMainForm::EnableTimers(bool enabled) {
    if (enabled) {
        itsDelayedRefreshTimer->start();
        itsTrainingTimer->start();
    } else {
        itsDelayedRefreshTimer->stop();
        itsTrainingTimer->stop();
    }
}

// ---- Book windows

void TMarvekMainForm::AddBookWindow(TBookWindow& window, const std::string& caption) {
    // The book window is wired to the shared comment window and the engine link before its form is
    // made.
    window.SetCommentBuffer(itsCommentWindow);
    // The window sends each position to the running engines after its delayed refresh.
    window.SetEngineLink(itsEngineLink.get());
    auto* form = new TBookWindowForm(window);
    QMdiSubWindow* subWindow = itsMdiArea->addSubWindow(form);
    // The child is not deleted on close; RemoveBookWindow and the destructor delete it through
    // itsSubWindows.
    subWindow->setAttribute(Qt::WA_DeleteOnClose, false);
    subWindow->setWindowTitle(QString::fromStdString(caption));
    subWindow->setWindowIcon(windowIcon());
    // The child's close events reach eventFilter, which hands them to the frame.
    subWindow->installEventFilter(this);
    itsSubWindows.insert(&window, subWindow);
    subWindow->show();
    itsMdiArea->setActiveSubWindow(subWindow);
    // A new book has the keyboard in its candidate list (its commands' shortcuts work from there),
    // also when the main window gets the focus only later.
    form->CandidateList()->setFocus();
    // The active window is known to the frame before the book opens into it.
    itsFrame->BookWindowActivated(&window);
}

bool TMarvekMainForm::ForwardBookKey(QKeyEvent& event) {
    // Keys that edit text stay with the editor.
    for (QKeySequence::StandardKey editing :
         {QKeySequence::Copy, QKeySequence::Cut, QKeySequence::Paste, QKeySequence::Undo, QKeySequence::Redo,
          QKeySequence::SelectAll})
        if (event.matches(editing)) return false;
    // A key goes through only if it is a function key or carries Ctrl or Alt. A plain letter stays
    // in the editor, while F8 or Alt+J is checked against the book's commands.
    const bool functionKey = event.key() >= Qt::Key_F1 && event.key() <= Qt::Key_F35;
    if (!functionKey && (event.modifiers() & (Qt::ControlModifier | Qt::AltModifier)) == 0) return false;
    QMdiSubWindow* active = itsMdiArea->activeSubWindow();
    auto* form = active == nullptr ? nullptr : qobject_cast<TBookWindowForm*>(active->widget());
    if (form == nullptr) return false;
    // The pressed key with its modifiers, compared with every shortcut of each enabled action in
    // the active book form; the first match wins.
    const QKeySequence pressed(event.keyCombination());
    for (QAction* action : form->findChildren<QAction*>()) {
        if (!action->shortcuts().contains(pressed) || !action->isEnabled()) continue;
        event.accept();
        // After the key's own processing, as the book window's menu would run it.
        QTimer::singleShot(0, action, &QAction::trigger);
        return true;
    }
    return false;
}

void TMarvekMainForm::ImportGames(TBookWindow& window, const std::string& pgnFile) {
    QMdiSubWindow* subWindow = SubWindowOf(window);
    auto* form = subWindow == nullptr ? nullptr : qobject_cast<TBookWindowForm*>(subWindow->widget());
    // Does nothing when the window has no book form as its child.
    if (form != nullptr) TPGNCommands(window, form).ImportFile(QString::fromStdString(pgnFile));
}

void TMarvekMainForm::RemoveBookWindow(TBookWindow& window) {
    // The mapping is removed first, so SubWindowActivated below can no longer find this window.
    QMdiSubWindow* subWindow = itsSubWindows.take(&window);
    if (subWindow == nullptr) return;
    // While the flag is set, eventFilter lets through any close event sent during the removal
    // instead of handing it back to the frame.
    itsRemovingChild = true;
    itsMdiArea->removeSubWindow(subWindow);
    itsRemovingChild = false;
    subWindow->removeEventFilter(this);
    // The form must not outlive its book window, which the frame destroys next.
    delete subWindow;
    // The frame learns the new active book, or gets null when none is left.
    SubWindowActivated(itsMdiArea->activeSubWindow());
}

void TMarvekMainForm::ActivateBookWindow(TBookWindow& window) {
    QMdiSubWindow* subWindow = SubWindowOf(window);
    if (subWindow == nullptr) return;
    // A minimised child is restored before it is activated and raised.
    if (subWindow->isMinimized()) subWindow->showNormal();
    itsMdiArea->setActiveSubWindow(subWindow);
    subWindow->raise();
}

QMdiSubWindow* TMarvekMainForm::SubWindowOf(const TBookWindow& window) const {
    return itsSubWindows.value(&window);
}

void TMarvekMainForm::SubWindowActivated(QMdiSubWindow* subWindow) {
    if (!itsFrame) return;
    TBookWindow* active = nullptr;
    // The book window is found by searching the map's values, since the map is keyed by book
    // window.
    for (auto it = itsSubWindows.cbegin(); it != itsSubWindows.cend(); ++it)
        if (it.value() == subWindow) active = const_cast<TBookWindow*>(it.key());
    // Qt reports no active child while the main window itself is inactive; the frame keeps the
    // last one then, as the active child of an inactive frame is still the one commands act on.
    if (active == nullptr && subWindow == nullptr && !itsSubWindows.isEmpty()) {
        // The activation history lists the most recent window last, so the reverse walk picks the
        // book window used most recently. After A then B, B is chosen.
        const QList<QMdiSubWindow*> order = itsMdiArea->subWindowList(QMdiArea::ActivationHistoryOrder);
        for (auto it = order.crbegin(); it != order.crend() && active == nullptr; ++it)
            for (auto sub = itsSubWindows.cbegin(); sub != itsSubWindows.cend(); ++sub)
                if (sub.value() == *it) active = const_cast<TBookWindow*>(sub.key());
    }
    itsFrame->BookWindowActivated(active);
}

bool TMarvekMainForm::eventFilter(QObject* watched, QEvent* event) {
    if (itsCommentWindow != nullptr && watched == itsCommentWindow->Editor() &&
        event->type() == QEvent::ShortcutOverride && ForwardBookKey(*static_cast<QKeyEvent*>(event)))
        return true;
    if (watched == itsMdiArea && event->type() == QEvent::Resize)
        itsNoBookHint->setGeometry(itsMdiArea->rect());
    // A close of any book child, for example from its title bar, is ignored here; the frame runs
    // CloseBookWindow from the event loop. The lambda checks the map again, because the window may
    // have been removed before it runs.
    if (event->type() == QEvent::Close && !itsRemovingChild) {
        for (auto it = itsSubWindows.cbegin(); it != itsSubWindows.cend(); ++it) {
            if (it.value() != watched) continue;
            // The frame closes the book and then takes the child away itself.
            event->ignore();
            TBookWindow* window = const_cast<TBookWindow*>(it.key());
            QTimer::singleShot(0, this, [this, window] {
                if (itsSubWindows.contains(window)) Guarded([&] { itsFrame->CloseBookWindow(*window); });
            });
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void TMarvekMainForm::ShowCommentWindow() {
    itsCommentWindow->show();
    itsCommentWindow->raise();
}

void TMarvekMainForm::HideCommentWindow() {
    // The text is cleared before hiding, so a later show does not display an old comment.
    itsCommentWindow->Clear();
    itsCommentWindow->hide();
}

void TMarvekMainForm::ShowLoadingPanel(bool visible) {
    if (visible) {
        itsLoadingBookPanel->adjustSize();
        // The panel is at least 220x60; in an 800x600 area, such a panel is placed at (290,270).
        const QSize size = itsLoadingBookPanel->size().expandedTo(QSize(220, 60));
        itsLoadingBookPanel->resize(size);
        itsLoadingBookPanel->move((itsMdiArea->width() - size.width()) / 2,
                                  (itsMdiArea->height() - size.height()) / 2);
        itsLoadingBookPanel->raise();
        itsLoadingBookPanel->show();
    } else {
        itsLoadingBookPanel->hide();
    }
}

void TMarvekMainForm::ProcessPendingEvents() {
    // User input is left queued, so painting and timers go on during loading, while clicks and
    // keys wait.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

// ---- Commands

void TMarvekMainForm::FileNewItemClick() {
    itsFrame->NewBook();
}

void TMarvekMainForm::FileOpenItemClick() {
    itsFrame->OpenBook();
}

void TMarvekMainForm::FileCloseItemClick() {
    itsFrame->CloseBook();
}

void TMarvekMainForm::FileExitItemClick() {
    // Exit goes through close(), so closeEvent's refusal during a running operation applies here
    // too.
    close();
}

void TMarvekMainForm::CutItemClick() {}
void TMarvekMainForm::CopyItemClick() {}
void TMarvekMainForm::PasteItemClick() {}

void TMarvekMainForm::EditPreferencesItemClick() {
    // The frame learns whether the dialog was accepted; the comment window and the engines take
    // the new preferences only after OK.
    const bool ok = RunPreferencesDialog();
    itsFrame->PreferencesClosed(ok);
    if (ok) {
        itsCommentWindow->ApplyPreferences();
        ApplyEnginePreferences();
    }
}

void TMarvekMainForm::WindowCascadeItemClick() {
    itsMdiArea->cascadeSubWindows();
}

void TMarvekMainForm::WindowTileItemClick() {
    itsMdiArea->tileSubWindows();
}

void TMarvekMainForm::WindowArrangeItemClick() {
    // Minimised children in a row along the bottom of the area, left to right.
    int left = 0;
    for (QMdiSubWindow* subWindow : itsMdiArea->subWindowList()) {
        if (!subWindow->isMinimized()) continue;
        const QSize size = subWindow->size();
        if (left > 0 && left + size.width() > itsMdiArea->viewport()->width()) left = 0;
        subWindow->move(left, itsMdiArea->viewport()->height() - size.height());
        left += size.width();
    }
}

void TMarvekMainForm::WindowMinimizeItemClick() {
    const QList<QMdiSubWindow*> children = itsMdiArea->subWindowList(QMdiArea::CreationOrder);
    // Children are minimised newest first.
    for (auto it = children.crbegin(); it != children.crend(); ++it) (*it)->showMinimized();
}

void TMarvekMainForm::Contents1Click() {
    // Help opens at context 0.
    ShowHelpContext(0);
}

void TMarvekMainForm::About1Click() {
    ShowAboutBox();
}

} // namespace marvek::gui
