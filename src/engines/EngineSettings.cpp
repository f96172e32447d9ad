// Reading the engine preferences.
#include "src/engines/EngineSettings.h"

#include "src/services/Settings.h"

namespace marvek {

TEngineOptions EngineOptionsFromSettings(const TSettings& settings, bool uci) {
    TEngineOptions options;
    options.itsSendStartupCommands = settings.SendStartupCommands();
    // One entry is made per startup line, empty ones included, so the list always has
    // kStartupCommandLines entries. TUciSession::Started skips the empty ones.
    for (int line = 0; line < TSettings::kStartupCommandLines; ++line)
        options.itsStartupCommands.push_back(uci ? settings.UciStartupCommand(line)
                                                 : settings.WinboardStartupCommand(line));
    options.itsWinsThreshold = settings.WinningThreshold();
    options.itsClearAdvantageThreshold = settings.ClearAdvantageThreshold();
    options.itsSlightAdvantageThreshold = settings.SlightAdvantageThreshold();
    options.itsNickname = uci ? settings.UciEngineName() : settings.WinboardEngineName();
    // The factory's nickname names no engine of the user's: the engine's own name is used then.
    TSettings factory;
    factory.FactorySettings();
    const std::string factoryName = uci ? factory.UciEngineName() : factory.WinboardEngineName();
    // An empty nickname, or one equal to the factory default of the same protocol, does not count
    // as the user's. For example, a nickname left at its factory value gives false here.
    options.itsNicknameIsUsers = !options.itsNickname.empty() && options.itsNickname != factoryName;
    options.itsTablebaseFolder = settings.TablebaseFolder();
    return options;
}

} // namespace marvek
