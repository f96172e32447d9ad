// The engine settings dialog's rules over the preferences record.
#include "src/engines/EngineSettingsEditor.h"

#include <charconv>

#include "src/services/Settings.h"

namespace marvek {

// The two engine paths are copied at construction. ChooseFile changes only these copies, and they
// reach the settings only in Accept.
TEngineSettingsEditor::TEngineSettingsEditor(TSettings& settings, std::string winboardNickname,
                                             std::string uciNickname)
    : itsSettings(settings), itsWinboardPath(settings.WinboardEnginePath()),
      itsUciPath(settings.UciEnginePath()), itsWinboardNickname(std::move(winboardNickname)),
      itsUciNickname(std::move(uciNickname)) {}

// Any stored kind other than UCI counts as WinBoard.
int TEngineSettingsEditor::Type() const {
    return itsSettings.EngineKind() == kUciEngineType ? kUciEngineType : kWinboardEngineType;
}

const std::string& TEngineSettingsEditor::Path() const {
    return Type() == kUciEngineType ? itsUciPath : itsWinboardPath;
}

// Empty startup lines are dropped, so the memo shows only filled lines. StoreLines pads the rest
// back with empty lines.
std::vector<std::string> TEngineSettingsEditor::StartupLines() const {
    std::vector<std::string> lines;
    for (int line = 0; line < TSettings::kStartupCommandLines; ++line) {
        std::string text = Type() == kUciEngineType ? itsSettings.UciStartupCommand(line)
                                                    : itsSettings.WinboardStartupCommand(line);
        if (!text.empty()) lines.push_back(std::move(text));
    }
    return lines;
}

// Memo lines beyond kStartupCommandLines are ignored, and each kept line is cut to
// kStartupCommandLength characters.
void TEngineSettingsEditor::StoreLines(int type, const std::vector<std::string>& memo) {
    for (int line = 0; line < TSettings::kStartupCommandLines; ++line) {
        // Each line is cut to its field; lines the memo does not have become empty.
        const std::string text = std::size_t(line) < memo.size()
                                     ? memo[std::size_t(line)].substr(0, TSettings::kStartupCommandLength)
                                     : std::string();
        if (type == kUciEngineType)
            itsSettings.SetUciStartupCommand(line, text);
        else
            itsSettings.SetWinboardStartupCommand(line, text);
    }
}

void TEngineSettingsEditor::SwitchType(int newType, const std::vector<std::string>& memo) {
    // The memo still holds the lines of the kind being left, so they are stored under the old kind
    // before the kind changes.
    StoreLines(Type(), memo);
    itsSettings.SetEngineKind(newType == kUciEngineType ? kUciEngineType : kWinboardEngineType);
}

void TEngineSettingsEditor::ChooseFile(const std::string& path) {
    (Type() == kUciEngineType ? itsUciPath : itsWinboardPath) = path;
}

// Spaces anywhere are removed before parsing, so "1 33" reads as 133. Text that is empty, has
// anything after the number, or overflows int gives defaultValue. from_chars also accepts a
// leading minus.
int TEngineSettingsEditor::ReadThreshold(const std::string& text, int defaultValue) {
    std::string digits;
    for (char c : text)
        if (c != ' ') digits += c;
    int value = 0;
    const char* end = digits.data() + digits.size();
    const auto [at, error] = std::from_chars(digits.data(), end, value);
    return digits.empty() || error != std::errc() || at != end ? defaultValue : value;
}

void TEngineSettingsEditor::Accept(const TEngineSettingsAnswer& answer) {
    itsSettings.SetEngineKind(answer.itsType == kUciEngineType ? kUciEngineType : kWinboardEngineType);
    // The lines go under the kind just set from the answer, not the kind the dialog opened with.
    StoreLines(Type(), answer.itsStartupLines);
    itsSettings.SetWinboardEnginePath(itsWinboardPath);
    itsSettings.SetUciEnginePath(itsUciPath);
    itsSettings.SetTablebaseFolder(answer.itsTablebaseFolder);
    itsSettings.SetSendStartupCommands(answer.itsSendStartupCommands);
    // Unreadable threshold text is stored as the fixed fallback given here, not as the previous
    // setting.
    itsSettings.SetWinningThreshold(ReadThreshold(answer.itsWinsThreshold, 133));
    itsSettings.SetClearAdvantageThreshold(ReadThreshold(answer.itsClearAdvantageThreshold, 67));
    itsSettings.SetSlightAdvantageThreshold(ReadThreshold(answer.itsSlightAdvantageThreshold, 34));
    itsSettings.SetWinboardEngineName(answer.itsWinboardNickname);
    itsSettings.SetUciEngineName(answer.itsUciNickname);
    // The editor's nicknames are read back from the settings, so they hold exactly what the
    // setters stored.
    itsWinboardNickname = itsSettings.WinboardEngineName();
    itsUciNickname = itsSettings.UciEngineName();
}

} // namespace marvek
