/*
 * Records what a long operation reports into one TProgressState that displays read back. Start
 * clears every field, a pending stop request included, before it sets the title. Counters are
 * matched by exact caption and kept in the order they were first set.
 */
#include "src/services/ProgressState.h"

namespace marvek {

void TProgressState::Start(std::string_view title) {
    *this = TProgressState();
    itsTitle = title;
    itsRunning = true;
}

void TProgressState::SetText(int line, std::string_view text) {
    if (line < 0) return;
    if (itsTexts.size() <= std::size_t(line)) itsTexts.resize(std::size_t(line) + 1);
    itsTexts[std::size_t(line)] = text;
}

void TProgressState::SetCounter(std::string_view caption, int64_t value) {
    for (TCounter& counter : itsCounters) {
        if (counter.first == caption) {
            counter.second = value;
            return;
        }
    }
    itsCounters.emplace_back(caption, value);
}

void TProgressState::SetPercent(int percent) {
    // Clamped, so 150 reads back as 100 and -5 as 0.
    itsPercent = percent < 0 ? 0 : percent > 100 ? 100 : percent;
}

int64_t TProgressState::Counter(std::string_view caption) const {
    for (const TCounter& counter : itsCounters)
        if (counter.first == caption) return counter.second;
    return -1;
}

} // namespace marvek
