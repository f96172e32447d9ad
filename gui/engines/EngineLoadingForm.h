// TEngineLoadingForm: the small window shown while an engine is being started.
#pragma once

#include <QWidget>
#include <string>

class QLabel;
class QPushButton;

namespace marvek::gui {

class TEngineLoadingForm : public QWidget {
    Q_OBJECT

public:
    explicit TEngineLoadingForm(QWidget* parent = nullptr);

    // Shows the engine's file and kind and "Loading engine..." while the start goes on in the
    // background; Cancel gives up waiting.
    void ShowLoading(const std::string& path, const std::string& engineName);

    QLabel* FileLabel() const { return itsFile; }
    QLabel* EngineNameLabel() const { return itsEngineName; }
    QLabel* ConnectionLabel() const { return itsConnection; }
    QLabel* StatusLabel() const { return itsStatus; }
    QPushButton* CancelButton() const { return itsCancel; }

signals:
    void CancelClicked();

private:
    QLabel* itsFile = nullptr;
    QLabel* itsEngineName = nullptr;
    QLabel* itsConnection = nullptr;
    QLabel* itsStatus = nullptr;
    QPushButton* itsCancel = nullptr;
};

} // namespace marvek::gui
