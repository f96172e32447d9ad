// The engine preferences as a session needs them.
#pragma once

#include <string>

#include "src/engines/EngineSession.h"

namespace marvek {

class TSettings;

// Startup commands, thresholds, nickname and tablebase folder of one protocol.
TEngineOptions EngineOptionsFromSettings(const TSettings& settings, bool uci);

} // namespace marvek
