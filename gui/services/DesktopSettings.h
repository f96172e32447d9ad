// The desktop program's own small choices that the settings record has no place for (whether
// the board fits its window, say), kept in Qt's store under the program's configuration folder.
#pragma once

#include <QSettings>

namespace marvek::gui {

// A handle on the store; what is set through it is written when it goes.
inline QSettings DesktopSettings() {
    return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Marvek"),
                     QStringLiteral("Desktop"));
}

} // namespace marvek::gui
