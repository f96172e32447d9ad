// The string table's texts as Qt strings.
#include "gui/services/Texts.h"

#include "src/services/StringTable.h"

namespace marvek::gui {

QString Text(int number) {
    return QString::fromStdString(LoadMessage(number));
}

QString PlainCaption(int number) {
    return Text(number).remove(QLatin1Char('&'));
}

} // namespace marvek::gui
