// Names for screen readers (and for tests that find controls through the accessibility tree):
// a control that shows no text of its own is named by the label in front of it, else by its
// tooltip.
#pragma once

class QWidget;

namespace marvek::gui {

// Names every control under root (root included) that has no accessible name yet.
void NameControlsForScreenReaders(QWidget& root);
// From now on each window (main window, dialog, tool window) is named so when it is shown.
void NameControlsOfEveryWindow();

} // namespace marvek::gui
