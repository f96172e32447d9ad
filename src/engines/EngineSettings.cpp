// Reading the engine preferences.
#include "src/engines/EngineSettings.h"

#include "src/services/Settings.h"

namespace marvek {

TEngineOptions EngineOptionsFromSettings(const TSettings& settings, bool uci) {
    TEngineOptions options;
    options.itsSendStartupCommands = settings.SendStartupCommands();
    for (int line = 0; line < TSettings::kStartupCommandLines; ++line)
        options.itsStartupCommands.push_back(uci ? settings.UciStartupCommand(line)
                                                 : settings.WinboardStartupCommand(line));
    options.itsWinsThreshold = settings.WinningThreshold();
    options.itsClearAdvantageThreshold = settings.ClearAdvantageThreshold();
    options.itsSlightAdvantageThreshold = settings.SlightAdvantageThreshold();
    options.itsNickname = uci ? settings.UciEngineName() : settings.WinboardEngineName();
    options.itsTablebaseFolder = settings.TablebaseFolder();
    return options;
}

} // namespace marvek
