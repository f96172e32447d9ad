// TEngineWindow: the tool window of one analysis engine, drawing what its controller says;
// TUCIEngineWindow and TWinboardEngineWindow are its two kinds.
#pragma once

#include <QWidget>
#include <memory>

#include "src/engines/EngineWindowController.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTimer;

namespace marvek {
class TSettings;
}

namespace marvek::gui {

class TEngineLoadingForm;

// The sign of a rate letter as the engine windows show it.
QString RateSignText(const std::string& glyph);

class TEngineWindow : public QWidget, public TEngineWindowView {
    Q_OBJECT

public:
    ~TEngineWindow() override;

    TEngineWindowController& Controller() { return *itsController; }
    TEngineRunner& Runner() { return itsController->Runner(); }
    TEngineSession& Session() { return itsController->Session(); }
    TEngineProtocol Protocol() const { return itsController->Protocol(); }

    // The preferences again: startup commands, thresholds and nickname (the nickname at once).
    void ApplySettings() { itsController->ApplySettings(); }
    void SetNickname(const std::string& nickname) { itsController->SetNickname(nickname); }
    // Stores the window's place into the settings record.
    void StoreBounds();
    // Shows the command edit and Send, hidden until someone needs to talk to the engine directly.
    void ShowCommandLine(bool visible);

    // For tests and the main window.
    QLabel* RateSign() const { return itsRateSign; }
    QPlainTextEdit* LineMemo() const { return itsLine; }
    QPlainTextEdit* PreviousLineMemo() const { return itsPreviousLine; }
    QLabel* NodesLabel() const { return itsNodes; }
    QLabel* SecondsLabel() const { return itsSeconds; }
    QLabel* NodesPerSecondLabel() const { return itsNodesPerSecond; }
    QLabel* DepthLabel() const { return itsDepth; }
    QLabel* ProgramNameLabel() const { return itsProgramName; }
    QLabel* AuthorLabel() const { return itsAuthor; }
    QLabel* VersionLabel() const { return itsVersion; }
    QLabel* ConnectedLabel() const { return itsConnected; }
    QLineEdit* NicknameEdit() const { return itsNickname; }
    QCheckBox* AppendNodeCountBox() const { return itsAppendNodeCount; }
    QPushButton* ResetButton() const { return itsResetButton; }
    QPushButton* HideButton() const { return itsHideButton; }
    QLineEdit* CommandEdit() const { return itsCommandEdit; }
    QPushButton* SendButton() const { return itsSendButton; }
    QTimer* PollTimer() const { return itsPollTimer; }

signals:
    void AppendNodeCountToggled(bool append);
    // The window was closed and its engine stopped.
    void Closed();

protected:
    TEngineWindow(TSettings& settings, TEngineProtocol protocol, QWidget* parent);

    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // TEngineWindowView
    void ShowContent(const TEngineWindowContent& content) override;
    void ShowLoading(const std::string& path, const std::string& engineKind) override;
    void HideLoading() override;
    void SetPollInterval(int milliseconds) override;
    void ShowAppendNodeCount(bool append) override;
    void AppendNodeCountChanged(bool append) override { emit AppendNodeCountToggled(append); }

    void MakeControls();
    void LoadTexts();
    void ApplyStoredBounds();
    bool IsUci() const { return itsProtocol == TEngineProtocol::kUci; }

    TEngineProtocol itsProtocol;
    TEngineLoadingForm* itsLoadingForm = nullptr;

    QLabel* itsRateSign = nullptr;
    QPlainTextEdit* itsLine = nullptr;
    QPlainTextEdit* itsPreviousLine = nullptr;
    QLabel* itsNodesCaption = nullptr;
    QLabel* itsSecondsCaption = nullptr;
    QLabel* itsNodesPerSecondCaption = nullptr;
    QLabel* itsDepthCaption = nullptr;
    QLabel* itsNodes = nullptr;
    QLabel* itsSeconds = nullptr;
    QLabel* itsNodesPerSecond = nullptr;
    QLabel* itsDepth = nullptr;
    QLabel* itsProgramNameCaption = nullptr;
    QLabel* itsProgramName = nullptr;
    QLabel* itsAuthorCaption = nullptr;
    QLabel* itsAuthor = nullptr;
    QLabel* itsVersionCaption = nullptr;
    QLabel* itsVersion = nullptr;
    QLabel* itsNicknameCaption = nullptr;
    QLineEdit* itsNickname = nullptr;
    QLabel* itsConnected = nullptr;
    QLabel* itsIterations = nullptr;
    QCheckBox* itsAppendNodeCount = nullptr;
    QPushButton* itsResetButton = nullptr;
    QPushButton* itsHideButton = nullptr;
    QLineEdit* itsCommandEdit = nullptr;
    QPushButton* itsSendButton = nullptr;
    QTimer* itsPollTimer = nullptr;
    bool itsBoundsApplied = false;
    // Set while the window takes its stored place, so that place is not written back half made.
    bool itsPlacing = false;
    // Made last: it draws into the controls above as soon as it exists.
    std::unique_ptr<TEngineWindowController> itsController;
};

// The UCI engine's window: it has a Reset button.
class TUCIEngineWindow : public TEngineWindow {
    Q_OBJECT

public:
    explicit TUCIEngineWindow(TSettings& settings, QWidget* parent = nullptr);
};

// The Winboard engine's window: it shows the engine's version.
class TWinboardEngineWindow : public TEngineWindow {
    Q_OBJECT

public:
    explicit TWinboardEngineWindow(TSettings& settings, QWidget* parent = nullptr);
};

} // namespace marvek::gui
