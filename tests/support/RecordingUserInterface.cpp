/*
 * Test doubles that record each thing shown, in call order, in itsShown and answer questions from
 * a script. A TRecordingUserInterface takes over as the current user interface for its lifetime.
 * TRecordingProgress counts ProcessMessages calls and can turn one of them into a stop request.
 */
#include "tests/support/RecordingUserInterface.h"

namespace marvek::testsupport {

// SetUserInterface returns the interface it replaces, which the destructor puts back. Recorders
// that overlap must therefore end in reverse order of creation.
TRecordingUserInterface::TRecordingUserInterface() : itsPrevious(SetUserInterface(this)) {}

TRecordingUserInterface::~TRecordingUserInterface() {
    SetUserInterface(itsPrevious);
}

void TRecordingUserInterface::ShowInformationBox(const std::string& title, const std::string& text,
                                                 int helpContext) {
    itsShown.push_back({"information", title, text, helpContext});
}

void TRecordingUserInterface::ShowMessage(const std::string& text) {
    itsShown.push_back({"message", "", text, 0});
}

void TRecordingUserInterface::ShowError(const std::string& text) {
    itsShown.push_back({"error", "", text, 0});
}

TAnswer TRecordingUserInterface::Ask(const std::string& text, TButtons buttons, TBoxKind, int helpContext) {
    itsShown.push_back({"question", "", text, helpContext});
    // With the script empty, a Yes/No/Cancel question gets Cancel and any other question gets No.
    if (itsAnswers.empty()) return buttons == TButtons::kYesNoCancel ? TAnswer::kCancel : TAnswer::kNo;
    TAnswer answer = itsAnswers.front();
    itsAnswers.pop_front();
    return answer;
}

void TRecordingUserInterface::SetWaitCursor(bool busy) {
    // Each busy call is matched by a not-busy call, so balanced use leaves the depth at 0.
    itsWaitDepth += busy ? 1 : -1;
}

std::vector<std::string> TRecordingUserInterface::Texts() const {
    std::vector<std::string> texts;
    for (const TShown& shown : itsShown) texts.push_back(shown.itsText);
    return texts;
}

void TRecordingProgress::Start(const std::string& title) {
    TProgress::Start(title);
    itsStarted = true;
}

bool TRecordingProgress::ProcessMessages() {
    ++itsCalls;
    // With itsStopAt 3, calls 1 and 2 leave the state alone and call 3 requests the stop. The
    // return value also reports a stop requested elsewhere.
    if (itsStopAt > 0 && itsCalls >= itsStopAt) MutableState().RequestStop();
    return State().StopRequested();
}

void TRecordingProgress::Finish() {
    TProgress::Finish();
    itsFinished = true;
}

} // namespace marvek::testsupport
