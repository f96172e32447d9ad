// The Winboard exchange: analyze mode, positions by setboard or edit mode, thinking and status lines.
#include "src/engines/WinboardSession.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "src/chess/Notation.h"
#include "src/services/MessageNumbers.h"
#include "src/services/StringTable.h"

namespace marvek {

namespace {

std::string_view SkipSpaces(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    return text;
}

// Splits off the next space-ended field.
std::string_view NextField(std::string_view& text) {
    text = SkipSpaces(text);
    const auto end = text.find_first_of(" \t");
    std::string_view field = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end);
    return field;
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Thinking output starts with a tab or, after spaces, with the depth.
bool LooksLikeThinking(std::string_view line) {
    const std::string_view text = SkipSpaces(line);
    return line.starts_with("\t") || (!text.empty() && IsDigit(text.front()));
}

} // namespace

int WinboardMateDistance(int64_t score) {
    const int64_t magnitude = score < 0 ? -score : score;
    // Older engines count plies down from 32768 or (phalanx) 30000; the protocol's own form is
    // 100000 + moves; some engines count plies down from 100000 or (sjeng) from a million.
    constexpr int64_t kMostPlies = 1000;
    if (magnitude > 30000 - kMostPlies && magnitude <= 30000) return int((30000 - magnitude + 1) / 2);
    if (magnitude <= 32000) return 0;
    if (magnitude <= 32768) return int((32768 - magnitude) / 2);
    if (magnitude >= 100000 && magnitude < 100000 + kMostPlies) return int(magnitude - 100000);
    if (magnitude > 100000 - kMostPlies && magnitude < 100000) return int((100000 - magnitude + 1) / 2);
    if (magnitude > 1000000 - kMostPlies && magnitude <= 1000000) return int((1000000 - magnitude + 1) / 2);
    return 0;
}

TWinboardSession::TWinboardSession(TEngineOptions options, TSink sink)
    : TEngineSession(std::move(options), std::move(sink)) {}

std::vector<std::string> TWinboardSession::StartArguments(const std::string& tablebaseFolder) {
    // An empty "tbpath=" is read by some engines as a file to load, and they give up.
    if (tablebaseFolder.empty()) return {};
    return {"tbpath=" + tablebaseFolder};
}

void TWinboardSession::Clear() {
    TEngineSession::Clear();
    itsSetboard = false;
    itsPing = false;
    itsAwaitedPong = 0;
    itsSeconds = 0;
    itsFeatures = TFeatures::kNotAsked;
    itsStatusRequests = true;
}

namespace {

std::string FirstWord(std::string_view text) {
    text = SkipSpaces(text);
    return std::string(text.substr(0, text.find_first_of(" \t")));
}

} // namespace

void TWinboardSession::Started(int64_t now) {
    bool asked = false;
    itsSentCommands.clear();
    itsNewRefusal = false;
    if (itsOptions.itsSendStartupCommands) {
        for (const std::string& command : itsOptions.itsStartupCommands) {
            if (command.empty()) continue;
            const std::string word = FirstWord(command);
            if (std::find(itsRefused.begin(), itsRefused.end(), word) != itsRefused.end()) continue;
            if (command.starts_with("protover")) asked = true;
            Send(command);
            itsSentCommands.push_back(word);
            // Version 2 of the protocol: the engine says what it can ("feature" lines).
            if (command == "xboard" && !asked) {
                Send("protover 2");
                asked = true;
            }
        }
    }
    itsFeatures = asked ? TFeatures::kAsked : TFeatures::kNotAsked;
    itsHandshakeStart = now;
    itsLastStatusRequest = now;
}

bool TWinboardSession::TakeRestartWithoutRefused() {
    const bool wanted = itsNewRefusal;
    itsNewRefusal = false;
    return wanted;
}

std::string TWinboardSession::StartNote() const {
    if (itsRefused.empty()) return {};
    std::string note = "left out:";
    for (const std::string& word : itsRefused) note += " " + word;
    return note;
}

bool TWinboardSession::HandshakeStep(int64_t now) {
    // An engine of the first version of the protocol never answers: it is given kFeatureWait.
    // One that says "done=0" needs longer, up to kLongFeatureWait.
    const int64_t waited = now - itsHandshakeStart;
    const bool over = itsFeatures == TFeatures::kNotAsked || itsFeatures == TFeatures::kDone ||
                      (itsFeatures == TFeatures::kAsked && waited > kFeatureWait) ||
                      waited > kLongFeatureWait;
    if (!over) return false;
    Send("post");
    Send("analyze");
    itsLastStatusRequest = now;
    return true;
}

void TWinboardSession::HandleFeatures(std::string_view text) {
    // name=value pairs, a value in double quotes when it holds spaces; each is answered.
    for (text = SkipSpaces(text); !text.empty(); text = SkipSpaces(text)) {
        const auto equals = text.find('=');
        if (equals == std::string_view::npos) return;
        const std::string_view name = text.substr(0, equals);
        text.remove_prefix(equals + 1);
        std::string_view value;
        if (!text.empty() && text.front() == '"') {
            const auto close = text.find('"', 1);
            value = text.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1);
            text.remove_prefix(close == std::string_view::npos ? text.size() : close + 1);
        } else {
            value = NextField(text);
        }
        if (name == "done") {
            itsFeatures = value == "0" ? TFeatures::kWaiting : TFeatures::kDone;
            continue; // not answered
        }
        if (name == "setboard") itsSetboard = value == "1";
        if (name == "ping") itsPing = value == "1";
        if (name == "myname") TakeEngineName(std::string(value));
        // Moves are never sent as moves, so a "usermove" prefix would only confuse edit mode.
        Send((name == "usermove" ? "rejected " : "accepted ") + std::string(name));
    }
}

void TWinboardSession::Tick(int64_t now) {
    if (itsStatusRequests && now - itsLastStatusRequest > kStatusInterval) {
        Send(".");
        itsLastStatusRequest = now;
    }
}

void TWinboardSession::HandleLine(const std::string& line, int64_t) {
    std::string_view text(line);
    if (text.starts_with("Crafty v")) {
        itsSetboard = true;
        itsDisplay.itsProgramName = "Crafty";
        itsDisplay.itsVersion = line.size() > 8 ? line.substr(8, 5) : std::string();
        itsDisplay.itsAuthor = "by its author";
    }
    if (text.starts_with("feature ")) {
        HandleFeatures(text.substr(8));
        return;
    }
    // An engine that does not know "." takes it as a new search each second: it is not sent again.
    if (text.starts_with("Error") && text.ends_with(": .")) {
        itsStatusRequests = false;
        return;
    }
    if (text.starts_with("pong ")) {
        int64_t number = 0;
        if (ReadNumber(SkipSpaces(text.substr(5)), number) && number == itsAwaitedPong) itsAwaitedPong = 0;
        return;
    }
    // Until the engine has answered the ping sent with a position, its thinking is about the old one.
    if (itsAwaitedPong != 0 && LooksLikeThinking(text)) return;
    if (HandleThinking(text)) return;
    // A start-up command the engine does not know: it is left out of later starts.
    if (text.starts_with("Error") || text.starts_with("Invalid move") || text.starts_with("Illegal move")) {
        const auto colon = text.rfind(": ");
        const std::string word =
            colon == std::string_view::npos ? std::string() : FirstWord(text.substr(colon + 2));
        if (!word.empty() &&
            std::find(itsSentCommands.begin(), itsSentCommands.end(), word) != itsSentCommands.end() &&
            std::find(itsRefused.begin(), itsRefused.end(), word) == itsRefused.end()) {
            itsRefused.push_back(word);
            itsNewRefusal = true;
            // Refused after the start was over: the window says so at once.
            const std::string connected = LoadMessage(kMsgConnected);
            if (itsDisplay.itsConnected.starts_with(connected))
                itsDisplay.itsConnected = connected + " (" + StartNote() + ")";
            return;
        }
    }
    // An engine that knows setboard may know no edit mode.
    if (text.starts_with("Error") && text.ends_with(": edit")) {
        const bool resend = !itsSetboard && text.starts_with("Error") && !itsFEN.empty();
        itsSetboard = true;
        if (resend) Send(SetboardCommand(itsFEN));
    }
    if (text.starts_with("stat01:")) {
        HandleStatus(text.substr(7));
    } else if (text.starts_with("search_time ")) {
        ShowTime(text.substr(12));
    } else if (text.starts_with("node_count ")) {
        ShowNodes(text.substr(11));
    } else if (text.starts_with("move ") || text.starts_with("ack ")) {
    } else if (text.starts_with("version ")) {
        HandleVersion(text.substr(8));
    } else {
        itsDisplay.itsIterations = line;
    }
}

void TWinboardSession::ShowReportedScore(std::string_view text) {
    int64_t score = 0;
    if (!ReadNumber(text, score)) {
        ShowUnreadableScore();
        return;
    }
    // In analyze mode the engine scores for the side to move; we keep White's view, as the book does.
    if (!itsWhiteToMove) score = -score;
    const int distance = WinboardMateDistance(score);
    if (distance == 0 && (score > 32000 || score < -32000)) {
        ShowScore(int32_t(score > 0 ? kWhiteMates : kBlackMates));
        return;
    }
    if (distance == 0) {
        ShowScore(int32_t(score));
        return;
    }
    itsScore = score > 0 ? kWhiteMates : kBlackMates;
    itsDisplay.itsRateGlyph = score > 0 ? "i" : "q";
    ShowMateCaption(distance);
}

void TWinboardSession::ShowTime(std::string_view text) {
    int64_t hundredths = 0;
    if (!ReadNumber(text, hundredths)) {
        itsSeconds = 0;
        return;
    }
    itsSeconds = int(hundredths / 100);
    itsDisplay.itsSeconds = std::to_string(itsSeconds);
}

void TWinboardSession::ShowNodes(std::string_view text) {
    int64_t nodes = 0;
    if (!ReadNumber(text, nodes)) return;
    itsNodeCount = nodes;
    itsDisplay.itsNodes = GroupDigits(nodes);
    if (itsSeconds > 0) {
        itsNodesPerSecond = std::llround(double(nodes) / itsSeconds);
        itsDisplay.itsNodesPerSecond = GroupDigits(itsNodesPerSecond);
    }
}

std::string TWinboardSession::PlayEngineMove(std::string_view token) {
    // SAN, coordinates or long algebraic; legal where the moves before it lead, or nothing.
    std::string move = itsParser.CoordinateToNotation(CoordinatesOf(token));
    if (move.empty()) {
        itsParser.SetMoveText(NormalizeMoveText(token, 'K', 'Q', 'R', 'B', 'N'));
        if (!itsParser.ParseMove()) return {};
        move = itsParser.NotationFor(itsParser.GetChessMove());
        if (move.empty()) return {};
    }
    itsParser.SetMoveText(move);
    if (!itsParser.ParseMove()) return {};
    itsParser.ApplyMove();
    return move;
}

void TWinboardSession::ShowBookMove(std::string_view moves) {
    // Phalanx answers a position of its opening book at depth 0 with the book's moves in
    // parentheses, "(d2-d4  Nf3-g5  d2-d3  , book1)": the first is the one it plays. It thinks no
    // further there, so that move is its analysis.
    const auto open = moves.find('(');
    if (open == std::string_view::npos || moves.find(", book", open) == std::string_view::npos) return;
    std::string_view rest = moves.substr(open + 1);
    LoadFEN(itsFEN);
    const std::string move = PlayEngineMove(NextField(rest));
    if (move.empty()) return;
    itsDisplay.itsDepth = "0";
    ShowBestLine({move}, itsScore, itsNodeCount);
}

bool TWinboardSession::HandleThinking(std::string_view line) {
    // depth score time nodes moves..., after white space; some engines add a mark to the depth.
    std::string_view rest = line;
    if (!LooksLikeThinking(line)) return false;
    std::string_view fields[4];
    for (auto& field : fields) {
        field = NextField(rest);
        if (field.empty()) return line.starts_with("\t");
    }
    int64_t number = 0;
    for (int i = 1; i < 4; ++i)
        if (!ReadNumber(fields[i], number)) return line.starts_with("\t");
    std::string_view depthText = fields[0];
    std::size_t digits = 0;
    while (digits < depthText.size() && IsDigit(depthText[digits])) ++digits;
    int64_t depth = 0;
    if (digits == 0 || !ReadNumber(depthText.substr(0, digits), depth) || depth < 0) return true;
    if (depth == 0) {
        ShowBookMove(rest);
        return true;
    }

    const int32_t keptScore = itsScore;
    const int64_t keptNodes = itsNodeCount;
    itsDepth = int(depth);
    itsDisplay.itsDepth = GroupDigits(depth);
    ShowReportedScore(fields[1]);
    ShowTime(fields[2]);
    ShowNodes(fields[3]);

    // The moves may come as SAN or as coordinates; each must be legal where the ones before lead.
    LoadFEN(itsFEN);
    std::vector<std::string> san;
    for (std::string_view token = NextField(rest); !token.empty(); token = NextField(rest)) {
        if (token.find('.') != std::string_view::npos || IsDigit(token.front())) continue;
        const std::string move = PlayEngineMove(token);
        if (move.empty()) break;
        san.push_back(move);
    }
    if (san.empty()) {
        ShowWaiting();
        return true;
    }
    ShowBestLine(san, keptScore, keptNodes);
    return true;
}

void TWinboardSession::HandleStatus(std::string_view text) {
    ShowTime(NextField(text));
    ShowNodes(NextField(text));
    int64_t depth = 0;
    if (!ReadNumber(NextField(text), depth)) return;
    itsDepth = int(depth);
    itsDisplay.itsDepth = GroupDigits(depth);
    if (depth == 0) {
        if (itsScore > 32000 || itsScore < -32000 || itsScore == kWhiteMates || itsScore == kBlackMates)
            itsDisplay.itsCaption = "Mate";
        else if (itsScore == 0)
            itsDisplay.itsCaption = "Draw";
    }
}

void TWinboardSession::HandleVersion(std::string_view text) {
    std::string_view rest = SkipSpaces(text);
    const std::string_view name = NextField(rest);
    std::string_view version = NextField(rest);
    version = version.substr(0, version.find(','));
    itsDisplay.itsProgramName = std::string(name);
    if (!itsOptions.itsNicknameIsUsers || NicknameIsEngines()) {
        itsDisplay.itsNickname = "[" + std::string(name) + "]";
        itsNicknameIsEngines = true;
    }
    itsDisplay.itsVersion = std::string(version);
    const auto at = rest.find("opyright");
    if (at != std::string_view::npos && at > 0) itsDisplay.itsAuthor = std::string(rest.substr(at - 1));
}

void TWinboardSession::SetEnginePosition(const std::string& fen, int plyCount, bool onlyIfChanged, int64_t) {
    if (onlyIfChanged && fen == itsFEN) return;
    itsDisplay.itsLine.clear();
    itsDisplayLine.clear();
    itsBestLine.clear();
    itsBestMove.clear();
    itsPlyCount = plyCount;
    itsNodeCount = 0;
    itsDepth = 0;
    itsFEN = fen;
    if (!LoadFEN(fen)) return;
    ShowGameOver();
    // The ping goes first: its "pong" marks where the engine has left the old position, and what
    // follows is about the new one (an engine that searches to the end before it reads on would
    // otherwise answer the ping only after its lines about the new position).
    if (itsPing) {
        itsAwaitedPong = ++itsLastPing;
        Send("ping " + std::to_string(itsAwaitedPong));
    }
    if (itsSetboard)
        Send(SetboardCommand(fen));
    else
        SendByEditMode();
}

std::string TWinboardSession::SetboardCommand(const std::string& fen) const {
    // The protocol's setboard takes a whole FEN: the book keeps no count of quiet moves.
    return "setboard " + fen + " 0 " + std::to_string(MoveNumber());
}

void TWinboardSession::SendByEditMode() {
    // Edit mode is only sure to take hold outside analyze mode, and "a2a3" (which puts Black on
    // move) needs the start position: leave analysis, start afresh, and analyse again after.
    Send("exit");
    Send("new");
    Send("force");
    if (!itsWhiteToMove) Send("a2a3");
    Send("edit");
    Send("#");
    bool white = true;
    const TPackedPosition& position = itsParser.CurrentPosition();
    for (int rank = 0; rank < 8; ++rank) {
        for (int file = 0; file < 8; ++file) {
            const TSquare square = TSquare(rank * 10 + file);
            const int piece = position.Piece(square);
            if (piece == kEmpty) continue;
            const bool pieceIsWhite = IsWhitePiece(piece);
            if (pieceIsWhite != white) {
                Send("c");
                white = pieceIsWhite;
            }
            static constexpr char kLetters[] = " PNBRQK";
            Send(std::string(1, kLetters[PieceKind(piece)]) + SquareName(square));
        }
    }
    Send(".");
    Send("analyze");
}

} // namespace marvek
