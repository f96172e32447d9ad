/*
 * Puts the user interface and the progress display on a console. Every box becomes a line on the
 * output stream. A question is settled by the answer policy, by a reply read from the input, or by
 * a fallback answer when no terminal can reply. TConsoleProgress redraws one status line in place,
 * spaced out by TickCount, and turns Ctrl+C into its stop request through a TInterruptCatcher that
 * Start arms and Finish releases. Both classes take their streams in the constructor, so tests can
 * pass string streams and choose whether these count as interactive.
 */
#include "src/services/ConsoleUserInterface.h"

#include <iostream>

#include "src/platform/Clock.h"

namespace marvek {

namespace {

// Boxes join their lines with "\r"; a terminal wants "\n".
std::string ConsoleText(std::string text) {
    for (char& c : text)
        if (c == '\r') c = '\n';
    return text;
}

std::string Lowered(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

const char* AnswerName(TAnswer answer) {
    switch (answer) {
    case TAnswer::kYes: return "yes";
    case TAnswer::kNo: return "no";
    case TAnswer::kCancel: return "cancel";
    }
    // Reached only for a value outside the three listed; it falls back to No.
    return "no";
}

} // namespace

// Asking needs a terminal to read the reply from and another to show the question on.
TConsoleUserInterface::TConsoleUserInterface(TAnswerPolicy policy)
    : TConsoleUserInterface(policy, std::cerr, std::cin,
                            IsTerminal(TStandardStream::kInput) && IsTerminal(TStandardStream::kError)) {}

TConsoleUserInterface::TConsoleUserInterface(TAnswerPolicy policy, std::ostream& out, std::istream& in,
                                             bool interactive)
    : itsPolicy(policy), itsOut(out), itsIn(in), itsInteractive(interactive) {}

void TConsoleUserInterface::WriteLine(const std::string& text) {
    itsOut << ConsoleText(text) << '\n';
    // Flushed at once so the line appears before any later prompt or progress redraw.
    itsOut.flush();
}

// The title and the help context have no use on a console and are dropped.
void TConsoleUserInterface::ShowInformationBox(const std::string&, const std::string& text, int) {
    WriteLine(text);
}

void TConsoleUserInterface::ShowMessage(const std::string& text) {
    WriteLine(text);
}

void TConsoleUserInterface::ShowError(const std::string& text) {
    WriteLine(text);
}

TAnswer TConsoleUserInterface::Ask(const std::string& text, TButtons buttons, TBoxKind, int) {
    bool withCancel = buttons == TButtons::kYesNoCancel;
    itsOut << ConsoleText(text) << (withCancel ? " [y/n/c] " : " [y/n] ");

    // Cancel when it is offered, otherwise No: the answer that changes nothing, used when there is
    // no terminal and at the end of input.
    TAnswer safe = withCancel ? TAnswer::kCancel : TAnswer::kNo;
    TAnswer answer = safe;
    // A policy answers without reading anything, and its answer is echoed after the prompt as if
    // it had been typed.
    if (itsPolicy == TAnswerPolicy::kYes) {
        answer = TAnswer::kYes;
    } else if (itsPolicy == TAnswerPolicy::kNo) {
        answer = TAnswer::kNo;
    } else if (!itsInteractive) {
        itsOut << AnswerName(safe) << " (no terminal to ask; use --yes or --no)\n";
        itsOut.flush();
        return safe;
    } else {
        itsOut.flush();
        for (;;) {
            std::string reply;
            if (!std::getline(itsIn, reply)) break; // end of input: the safe answer
            // Replies compare without regard to ASCII case, so "Y" and "Yes" are accepted;
            // surrounding blanks are not trimmed, so " y" is asked again.
            reply = Lowered(reply);
            if (reply == "y" || reply == "yes") return TAnswer::kYes;
            if (reply == "n" || reply == "no") return TAnswer::kNo;
            if (withCancel && (reply == "c" || reply == "cancel")) return TAnswer::kCancel;
            itsOut << (withCancel ? "Please answer y, n or c: " : "Please answer y or n: ");
            itsOut.flush();
        }
        // Ends the prompt's line, which no reply ended.
        itsOut << '\n';
        itsOut.flush();
        return safe;
    }
    itsOut << AnswerName(answer) << '\n';
    itsOut.flush();
    return answer;
}

void TConsoleUserInterface::Beep() {
    // No bell goes into a log or a pipe.
    if (itsInteractive) {
        itsOut << '\a';
        itsOut.flush();
    }
}

TConsoleProgress::TConsoleProgress() : TConsoleProgress(std::cerr, IsTerminal(TStandardStream::kError)) {}

TConsoleProgress::TConsoleProgress(std::ostream& out, bool interactive)
    : itsOut(out), itsInteractive(interactive) {}

TConsoleProgress::~TConsoleProgress() {
    // A progress destroyed while still running is finished, so its line is ended and SIGINT is
    // handed back.
    if (State().Running()) Finish();
}

void TConsoleProgress::Start(const std::string& title) {
    TProgress::Start(title);
    // Makes the first ProcessMessages call draw at once, however soon it comes after Start.
    itsDrawn = false;
    itsLastDraw = 0;
    itsInterrupt.Catch();
}

std::string TConsoleProgress::Line() const {
    const TProgressState& state = State();
    std::string line = state.Title();
    auto add = [&line](const std::string& part) {
        if (part.empty()) return;
        if (!line.empty()) line += "  ";
        line += part;
    };
    for (const std::string& text : state.Texts()) add(text);
    // Example: title "Import", text "a.pgn", counter ("Games", 12) and 40 percent give "Import
    // a.pgn  Games 12  40%"; an empty part adds no separator, and a negative percent shows
    // nothing.
    for (const auto& [caption, value] : state.Counters()) add(caption + " " + std::to_string(value));
    if (state.Percent() >= 0) add(std::to_string(state.Percent()) + "%");
    return line;
}

void TConsoleProgress::Draw() {
    // "\r" and clear-to-end-of-line redraw the one line in place, so the line itself must not
    // break.
    std::string line = Line().substr(0, 200);
    for (char& c : line)
        if (c == '\r' || c == '\n') c = ' ';
    // ESC [K clears whatever a longer earlier line left after this one.
    itsOut << '\r' << line << "\x1b[K";
    itsOut.flush();
    itsDrawn = true;
}

bool TConsoleProgress::ProcessMessages() {
    if (itsInteractive && State().Running()) {
        int64_t now = TickCount();
        // A gap of 200 between draws gives the header's five redraws a second; the first draw
        // after Start is never held back.
        if (!itsDrawn || now - itsLastDraw >= 200) {
            Draw();
            itsLastDraw = now;
        }
    }
    // Ctrl+C is this display's Stop button.
    if (itsInterrupt.Interrupted()) MutableState().RequestStop();
    return State().StopRequested();
}

void TConsoleProgress::Finish() {
    // A last draw shows the final counts, and the newline keeps later output off the progress
    // line.
    if (State().Running() && itsInteractive) {
        Draw();
        itsOut << '\n';
        itsOut.flush();
    }
    TProgress::Finish();
    itsInterrupt.Release();
}

} // namespace marvek
