/*
 * Turns command-line text into positions and book paths, and opens books for commands. A position
 * comes either from a FEN or from a line of moves played from the start position. A bad FEN raises
 * CLI::ValidationError so it is reported as a usage error; other failures raise EMarvekError with
 * text the user can act on. OpenBookFor checks the book's existence, free space and read-only
 * media before opening it, and afterwards checks that a book opened for change is writable.
 */
#include "Arguments.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <sstream>

#include "src/book/Book2.h"
#include "src/platform/Errors.h"
#include "src/platform/FileSystem.h"
#include "src/services/MessageNumbers.h"
#include "src/services/Settings.h"
#include "src/services/StringTable.h"

namespace marvek::cli {

// "startpos" is matched exactly and case-sensitively before any FEN parsing; every other text goes
// through FromFEN.
TPackedPosition ReadFenArgument(const std::string& text) {
    if (text == "startpos") return StartPosition();
    TChessPosition position;
    TPackedPosition packed;
    if (!position.FromFEN(text, packed)) throw CLI::ValidationError("FEN", "invalid FEN: " + text);
    return packed;
}

void UseSettingsLetters(TChessParser& parser) {
    const TSettings& settings = Settings();
    parser.SetPieceLetters(settings.KingLetter(), settings.QueenLetter(), settings.RookLetter(),
                           settings.BishopLetter(), settings.KnightLetter());
}

// Tokens are split on whitespace. Coordinate moves such as "e2e4" count as legal when
// CoordinateToNotation returns non-empty text; all other tokens are parsed as notation. ApplyMove
// plays the move the parser last accepted, so the check must come first. An empty line yields the
// start position.
TPackedPosition PositionAfterLine(const std::string& line) {
    TChessParser parser;
    UseSettingsLetters(parser);
    parser.LoadPosition(StartPosition());
    std::istringstream moves(line);
    std::string move;
    while (moves >> move) {
        bool legal = false;
        if (IsCoordinateMove(move)) {
            legal = !parser.CoordinateToNotation(move).empty();
        } else {
            parser.SetMoveText(move);
            legal = parser.ParseMove();
        }
        if (!legal) throw EMarvekError("illegal move: " + move);
        parser.ApplyMove();
    }
    return parser.CurrentPosition();
}

TPackedPosition PositionArgument(const std::string& fen, const std::string& line) {
    // A non-empty fen wins; otherwise the line is played, and an empty line gives the start
    // position.
    if (!fen.empty()) return ReadFenArgument(fen);
    return PositionAfterLine(line);
}

// The suffix is compared on an uppercased copy but cut from the original, so "Main.2md" becomes
// "Main". The size must exceed 4, so a bare ".2MD" is returned unchanged.
std::string BookArgument(const std::string& path) {
    std::string upper = path;
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return std::toupper(c); });
    if (upper.size() > 4 && upper.compare(upper.size() - 4, 4, ".2MD") == 0)
        return path.substr(0, path.size() - 4);
    return path;
}

namespace {

// A path as it would be typed into a shell.
std::string ShellWord(const std::string& text) {
    // A word is plain when it is non-empty and made only of letters, digits and the listed
    // punctuation. Any other word is single-quoted, with each quote written as '\''. For example,
    // "it's" becomes 'it'\''s' and an empty word becomes ''.
    bool plain = !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) {
        return std::isalnum(c) || std::strchr("/._-+,:@%", c) != nullptr;
    });
    if (plain) return text;
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

} // namespace

void OpenBookFor(TBook2& book, const std::string& base, TBookAccess access) {
    if (!TBook2::Exists(base))
        throw EMarvekError("no book at " + base + " (its file " + base + ".2MD is missing)");
    // IsReadOnlyMedia is asked only when no free bytes are reported, so a full disk and read-only
    // media are told apart only in that case.
    const int64_t free = FreeBytes(base + ".2MD");
    const bool onReadOnlyMedia = free == 0 && IsReadOnlyMedia(base + ".2MD");
    // A full disk is no CD: the user can make room, so the message says so.
    if (access != TBookAccess::kRead && free == 0 && !onReadOnlyMedia)
        throw ENotEnoughDiskSpace(LoadMessage(kMsgNotEnoughDiskSpace));
    if (access != TBookAccess::kRead && onReadOnlyMedia)
        throw EMarvekError("the book " + base + " is on read-only media, so it cannot be changed");
    // A rebuild passes true for both of Open's last two flags.
    const bool rebuild = access == TBookAccess::kRebuild;
    try {
        book.Open(base, access == TBookAccess::kRead || onReadOnlyMedia, false, rebuild, rebuild);
    } catch (const EBookNotOpened& problem) {
        // The open failure's own text is kept. A rebuild hint is added only for a damaged book
        // when no rebuild is already being attempted.
        std::string text = problem.what();
        // What the program offers for a damaged book, as a command.
        if (problem.Failure() == TBookOpenFailure::kDamaged && !rebuild)
            text +=
                "\nThis book is damaged and should be rebuilt: marvek-cli book rebuild " + ShellWord(base);
        throw EMarvekError(text);
    }
    // Open can still leave a book read-only even though write access was asked. The book is closed
    // before raising, so a changing command never receives a read-only book. FilesAreReadOnly
    // chooses between the two messages.
    if (access != TBookAccess::kRead && book.IsReadOnly()) {
        book.Close();
        if (book.FilesAreReadOnly())
            throw EMarvekError(TBook2::ReadOnlyFilesMessage(base) + "  Nothing was changed.");
        throw EMarvekError("the book " + base + " is read-only");
    }
}

} // namespace marvek::cli
