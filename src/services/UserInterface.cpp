/*
 * Keeps the installed interface in a plain global pointer, which callers swap and restore through
 * SetUserInterface, with a function-local console that answers No standing in while none is
 * installed.
 */
#include "src/services/UserInterface.h"

#include "src/services/ConsoleUserInterface.h"
#include "src/services/StringTable.h"

namespace marvek {

namespace {

TUserInterface* gInstalled = nullptr;

TUserInterface& StandIn() {
    static TConsoleUserInterface console(TAnswerPolicy::kNo);
    return console;
}

} // namespace

TUserInterface& UserInterface() {
    return gInstalled != nullptr ? *gInstalled : StandIn();
}

TUserInterface* SetUserInterface(TUserInterface* ui) {
    TUserInterface* previous = gInstalled;
    gInstalled = ui;
    return previous;
}

void ShowInformation(int titleNr, int textNr) {
    // A number of 0 gives an empty text instead of a lookup, so no fallback message appears for
    // it.
    std::string title = titleNr != 0 ? LoadMessage(titleNr) : std::string();
    std::string text = textNr != 0 ? LoadMessage(textNr) : std::string();
    UserInterface().ShowInformationBox(title, text, 0);
}

} // namespace marvek
