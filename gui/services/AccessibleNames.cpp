// Accessible names from labels and tooltips.
#include "gui/services/AccessibleNames.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QTextDocumentFragment>
#include <QWidget>

namespace marvek::gui {

namespace {

// A caption as read aloud: no mnemonic ampersands, no markup, its first line.
QString Spoken(const QString& text) {
    QString plain = Qt::mightBeRichText(text) ? QTextDocumentFragment::fromHtml(text).toPlainText() : text;
    plain = plain.section('\n', 0, 0).trimmed();
    plain.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    plain.remove('&');
    plain.replace(QStringLiteral("\x01"), QStringLiteral("&"));
    return plain;
}

class TWindowNamer : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && watched->isWidgetType()) {
            auto* widget = static_cast<QWidget*>(watched);
            if (widget->isWindow()) NameControlsForScreenReaders(*widget);
        }
        return false;
    }
};

} // namespace

void NameControlsOfEveryWindow() {
    if (qApp != nullptr) qApp->installEventFilter(new TWindowNamer(qApp));
}

void NameControlsForScreenReaders(QWidget& root) {
    QList<QWidget*> widgets = root.findChildren<QWidget*>();
    widgets.prepend(&root);
    // The labels that stand for other controls.
    for (QLabel* label : root.findChildren<QLabel*>())
        if (QWidget* buddy = label->buddy(); buddy != nullptr && buddy->accessibleName().isEmpty())
            buddy->setAccessibleName(Spoken(label->text()));
    for (QWidget* widget : widgets) {
        if (!widget->accessibleName().isEmpty()) continue;
        // A button is read by its caption already.
        if (auto* button = qobject_cast<QAbstractButton*>(widget);
            button != nullptr && !button->text().isEmpty())
            continue;
        if (const QString tip = Spoken(widget->toolTip()); !tip.isEmpty()) widget->setAccessibleName(tip);
        // The button a tool bar shows for what does not fit has neither.
        else if (widget->objectName() == QStringLiteral("qt_toolbar_ext_button"))
            widget->setAccessibleName(QStringLiteral("More buttons"));
    }
}

} // namespace marvek::gui
