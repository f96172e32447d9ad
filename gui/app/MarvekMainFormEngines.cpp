// The main window's engines: the two engine windows, the engine button and the play buttons, and
// the link through which the book windows reach the running engines.
#include <QAction>
#include <QMouseEvent>
#include <QToolBar>
#include <QToolButton>

#include <functional>

#include "gui/app/MarvekMainForm.h"
#include "gui/engines/EngineSettingsDialog.h"
#include "gui/engines/EngineWindow.h"
#include "gui/services/HelpWindow.h"
#include "src/bookwindow/BookWindow.h"
#include "src/services/Settings.h"
#include "src/services/UserInterface.h"

namespace marvek::gui {

namespace {

// A tool button answers only the left button; the middle and any extra buttons of a mouse open the
// engine settings here, as the right button does through the context menu.
class TOtherButtonFilter : public QObject {
public:
    // click runs when a mouse button other than left or right is released over the watched widget.
    // The filter is a child of parent and is deleted with it.
    TOtherButtonFilter(QObject* parent, std::function<void()> click)
        : QObject(parent), itsClick(std::move(click)) {}

    // Returning true swallows the event; returning the base class result lets it reach the button.
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Events other than button presses and releases pass through untouched.
        if (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonRelease)
            return QObject::eventFilter(watched, event);
        const Qt::MouseButton button = static_cast<QMouseEvent*>(event)->button();
        // The left button keeps its normal click that triggers the action, and the right button
        // keeps producing the context menu request.
        if (button == Qt::LeftButton || button == Qt::RightButton)
            return QObject::eventFilter(watched, event);
        // Both the press and the release of any other button are swallowed, so the button never
        // reacts to them, but the click runs once, on the release: a middle press followed by its
        // release gives exactly one call.
        if (event->type() == QEvent::MouseButtonRelease) itsClick();
        return true;
    }

private:
    std::function<void()> itsClick;
};

} // namespace

// Builds both engine windows before the link and the engine button, since these two take
// references to the windows' runners. Both windows are children of this form.
void TMarvekMainForm::MakeEngines() {
    // Made after the settings are loaded: their place and startup commands come from them.
    itsUciWindow = new TUCIEngineWindow(Settings(), this);
    itsWinboardWindow = new TWinboardEngineWindow(Settings(), this);
    // The link and the engine button both hold the runners of the two windows; the windows must
    // outlive them.
    itsEngineLink = std::make_unique<TEngineBookLink>(&itsUciWindow->Runner(), &itsWinboardWindow->Runner());
    itsEngineButton =
        std::make_unique<TEngineButton>(*this, itsUciWindow->Runner(), itsWinboardWindow->Runner());
    for (TEngineWindow* window :
         {static_cast<TEngineWindow*>(itsUciWindow), static_cast<TEngineWindow*>(itsWinboardWindow)}) {
        // Each window's toggle is forwarded with that window's own protocol, so the link knows
        // which engine the setting belongs to.
        connect(window, &TEngineWindow::AppendNodeCountToggled, this, [this, window](bool append) {
            itsEngineLink->SetAppendNodeCount(window->Protocol(), append);
        });
        // Closing either engine window tells the engine button.
        connect(window, &TEngineWindow::Closed, this, [this] { itsEngineButton->EngineWindowClosed(); });
    }
    ApplyEnginePreferences();

    // The engine button: the left button starts, shows or stops; any other opens the settings.
    connect(Action("WinboardEngineSpeedButton"), &QAction::triggered, this,
            [this] { Guarded([this] { itsEngineButton->LeftClick(); }); });
    // widgetForAction gives null when the action has no button on the speed bar; then only the
    // left click through the action is wired.
    if (QWidget* button = itsSpeedBar->widgetForAction(Action("WinboardEngineSpeedButton"))) {
        // With a custom policy a right click emits customContextMenuRequested instead of showing a
        // menu, which leads to OtherClick.
        button->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(button, &QWidget::customContextMenuRequested, this,
                [this] { Guarded([this] { itsEngineButton->OtherClick(); }); });
        button->installEventFilter(
            new TOtherButtonFilter(button, [this] { Guarded([this] { itsEngineButton->OtherClick(); }); }));
    }
    connect(Action("PlayEngineMoveSpeedButton"), &QAction::triggered, this,
            [this] { Guarded([this] { PlayEngineMoveItemClick(); }); });
    connect(Action("PlayEngineLineSpeedButton"), &QAction::triggered, this,
            [this] { Guarded([this] { PlayBestLineItemClick(); }); });
    // The play buttons start hidden and their menu items disabled; the engine button shows them
    // through ShowPlayButtons(true).
    ShowPlayButtons(false);
}

// Any protocol other than kUci is answered with the Winboard window.
TEngineWindow* TMarvekMainForm::EngineWindow(TEngineProtocol protocol) const {
    if (protocol == TEngineProtocol::kUci) return itsUciWindow;
    return itsWinboardWindow;
}

void TMarvekMainForm::ApplyEnginePreferences() {
    itsUciWindow->ApplySettings();
    itsWinboardWindow->ApplySettings();
}

void TMarvekMainForm::SaveEngineWindows() {
    // Nothing is stored before MakeEngines has run; both windows are made together there, so
    // testing the UCI window covers both.
    if (itsUciWindow == nullptr) return;
    itsUciWindow->StoreBounds();
    itsWinboardWindow->StoreBounds();
    itsUciWindow->Controller().StoreNickname();
    itsWinboardWindow->Controller().StoreNickname();
}

// Stops the engine of each window and hides it; a null window is skipped, so this can run before
// MakeEngines has made them.
void TMarvekMainForm::StopEngines() {
    for (TEngineWindow* window :
         {static_cast<TEngineWindow*>(itsUciWindow), static_cast<TEngineWindow*>(itsWinboardWindow)}) {
        if (window == nullptr) continue;
        window->Runner().StopEngine();
        window->hide();
    }
}

// ---- Commands

void TMarvekMainForm::AnalysisEngineItemClick() {
    itsEngineButton->LeftClick();
}

void TMarvekMainForm::EngineSettingsItemClick() {
    itsEngineButton->OtherClick();
}

void TMarvekMainForm::PlayEngineMoveItemClick() {
    if (TBookWindow* active = itsFrame->ActiveBookWindow()) active->PlayEnginesMove();
}

void TMarvekMainForm::PlayBestLineItemClick() {
    if (TBookWindow* active = itsFrame->ActiveBookWindow()) active->PlayBestLine();
}

// ---- TEngineButtonHost

TEngineProtocol TMarvekMainForm::ChosenProtocol() {
    // Any engine kind other than kUciEngineType counts as Winboard.
    return Settings().EngineKind() == kUciEngineType ? TEngineProtocol::kUci : TEngineProtocol::kWinboard;
}

std::string TMarvekMainForm::EngineCommand(TEngineProtocol protocol) {
    return protocol == TEngineProtocol::kUci ? Settings().UciEnginePath() : Settings().WinboardEnginePath();
}

std::string TMarvekMainForm::TablebaseFolder() {
    return Settings().TablebaseFolder();
}

bool TMarvekMainForm::IsEngineWindowVisible(TEngineProtocol protocol) {
    return EngineWindow(protocol)->isVisible();
}

// Showing also raises the window above others, so a window already visible but covered comes to
// the front.
void TMarvekMainForm::ShowEngineWindow(TEngineProtocol protocol, bool visible) {
    TEngineWindow* window = EngineWindow(protocol);
    if (!visible) {
        window->hide();
        return;
    }
    window->show();
    window->raise();
}

// One flag drives both places: the two speed buttons are hidden or shown, and the two menu items
// are disabled or enabled.
void TMarvekMainForm::ShowPlayButtons(bool visible) {
    for (const char* name : {"PlayEngineMoveSpeedButton", "PlayEngineLineSpeedButton"})
        Action(name)->setVisible(visible);
    for (const char* name : {"PlayEngineMoveItem", "PlayBestLineItem"}) Action(name)->setEnabled(visible);
}

void TMarvekMainForm::AnalysisStarted() {
    // The active book window's delayed refresh sends its position to the engines that run.
    if (TBookWindow* active = itsFrame->ActiveBookWindow()) active->DelayedRefresh();
}

void TMarvekMainForm::ShowMessage(const std::string& text) {
    UserInterface().ShowMessage(text);
}

// The dialog takes the Winboard nickname first and the UCI nickname second. Its Help button opens
// the help search for "Engine".
void TMarvekMainForm::RunEngineSettingsDialog() {
    TEngineSettingsDialog dialog(Settings(), itsWinboardWindow->Session().EngineNickname(),
                                 itsUciWindow->Session().EngineNickname(), this);
    connect(&dialog, &TEngineSettingsDialog::HelpRequested, this,
            [] { THelpWindow::Instance().ShowSearch(QStringLiteral("Engine")); });
    const bool ok = ExecEngineSettingsDialog(dialog);
    // The preferences are applied whatever the dialog's result, while the nicknames are taken only
    // when it was accepted.
    ApplyEnginePreferences();
    if (ok) {
        itsWinboardWindow->SetNickname(dialog.Editor().WinboardNickname());
        itsUciWindow->SetNickname(dialog.Editor().UciNickname());
    }
}

// Returns true when the engine settings dialog was accepted.
bool TMarvekMainForm::ExecEngineSettingsDialog(TEngineSettingsDialog& dialog) {
    return dialog.Execute();
}

} // namespace marvek::gui
