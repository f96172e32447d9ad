/*
 * Reports whether a standard stream is a terminal, and turns SIGINT into a flag that
 * TInterruptCatcher polls. Catch keeps the previous action in a file-wide variable so that Release
 * can restore it.
 */
#include "src/platform/Terminal.h"

#include <csignal>
#include <unistd.h>

namespace marvek {

namespace {

volatile std::sig_atomic_t gInterrupted = 0;
struct sigaction gPrevious {};

extern "C" void OnInterrupt(int) {
    gInterrupted = 1;
}

} // namespace

bool IsTerminal(TStandardStream stream) {
    return ::isatty(static_cast<int>(stream)) == 1;
}

bool TInterruptCatcher::Catch() {
    // Cleared even when already catching, so an earlier Ctrl+C does not stop the next run.
    gInterrupted = 0;
    if (itsCatching) return true;
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    itsCatching = ::sigaction(SIGINT, &action, &gPrevious) == 0;
    return itsCatching;
}

void TInterruptCatcher::Release() {
    if (!itsCatching) return;
    ::sigaction(SIGINT, &gPrevious, nullptr);
    itsCatching = false;
}

bool TInterruptCatcher::Interrupted() const {
    return gInterrupted != 0;
}

} // namespace marvek
