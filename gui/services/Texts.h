// Text and PlainCaption: the string table's texts as Qt strings, for every window and dialog.
#pragma once

#include <QString>

namespace marvek::gui {

// The text of a message number (a kMsg... name), the language offset added.
QString Text(int number);

// A menu caption without its '&' shortcut marks, for naming the command in running text.
QString PlainCaption(int number);

} // namespace marvek::gui
