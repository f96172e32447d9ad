/*
 * Millisecond readings of a steady clock, which never runs backwards, and a sleep that does
 * nothing for zero or negative waits.
 */
#include "src/platform/Clock.h"

#include <chrono>
#include <thread>

namespace marvek {

int64_t TickCount() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void Wait(int milliseconds) {
    if (milliseconds > 0) std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

} // namespace marvek
