// TWinboardSession: a Winboard (xboard) engine kept in analyze mode on the book window's position.
#pragma once

#include <string>
#include <vector>

#include "src/engines/EngineSession.h"

namespace marvek {

class TWinboardSession : public TEngineSession {
public:
    static constexpr int64_t kStatusInterval = 1000;
    // How long the start waits for the engine's "feature" lines after "protover 2".
    static constexpr int64_t kFeatureWait = 2000;
    static constexpr int64_t kLongFeatureWait = 10000;

    TWinboardSession(TEngineOptions options, TSink sink);

    // The arguments a Winboard engine is started with: "tbpath=" and the tablebase folder, as one
    // argument whatever spaces the folder holds, when a folder is set.
    static std::vector<std::string> StartArguments(const std::string& tablebaseFolder);
    std::vector<std::string> StartArguments() const { return StartArguments(itsOptions.itsTablebaseFolder); }

    void Clear() override;
    void Started(int64_t now) override;
    bool HandshakeStep(int64_t now) override;
    bool TakeRestartWithoutRefused() override;
    std::string StartNote() const override;
    void HandleLine(const std::string& line, int64_t now) override;
    void Tick(int64_t now) override;
    void SetEnginePosition(const std::string& fen, int plyCount, bool onlyIfChanged, int64_t now) override;

    bool AcceptsSetboard() const { return itsSetboard; }
    // Whether "." (a status request) is still sent each second.
    bool SendsStatusRequests() const { return itsStatusRequests; }
    int Seconds() const { return itsSeconds; }

private:
    bool HandleThinking(std::string_view line);
    void ShowBookMove(std::string_view moves);
    // Reads an engine's move and plays it on the parser's board; its SAN, or empty when illegal.
    std::string PlayEngineMove(std::string_view token);
    void HandleFeatures(std::string_view text);
    void HandleStatus(std::string_view text);
    void HandleVersion(std::string_view text);
    void ShowReportedScore(std::string_view text);
    void ShowTime(std::string_view text);
    void ShowNodes(std::string_view text);
    void SendByEditMode();
    std::string SetboardCommand(const std::string& fen) const;

    enum class TFeatures { kNotAsked, kAsked, kWaiting, kDone };
    TFeatures itsFeatures = TFeatures::kNotAsked;
    int64_t itsHandshakeStart = 0;
    bool itsStatusRequests = true;
    // Start-up commands (their first word) the engine answered with an error: left out from the
    // next start on. Kept across starts.
    std::vector<std::string> itsRefused;
    std::vector<std::string> itsSentCommands;
    bool itsNewRefusal = false;
    bool itsSetboard = false;
    // The engine answers "ping N" with "pong N" once it has read everything sent before.
    bool itsPing = false;
    int64_t itsLastPing = 0;
    int64_t itsAwaitedPong = 0;
    int itsSeconds = 0;
    int64_t itsLastStatusRequest = 0;
};

// The distance of a Winboard mate score, or 0 when the score is no mate.
int WinboardMateDistance(int64_t score);

} // namespace marvek
