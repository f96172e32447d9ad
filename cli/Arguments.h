#pragma once

#include <string>

#include "src/chess/ChessParser.h"
#include "src/chess/ChessPosition.h"

// Arguments several commands share.

namespace marvek {
class TBook2;
}

namespace marvek::cli {

// "startpos" or a FEN text; a bad text is a usage error.
TPackedPosition ReadFenArgument(const std::string& text);

// Moves are read and written in the user's piece letters, as the program does.
void UseSettingsLetters(TChessParser& parser);

// The position after a line of moves from the start position ("e4 e5 Nf3"); an illegal move is
// an EMarvekError naming it.
TPackedPosition PositionAfterLine(const std::string& line);

// The position a command names by --fen or --line (the start position when neither is given).
TPackedPosition PositionArgument(const std::string& fen, const std::string& line);

// A book path as given: without extension, or with ".2MD", which is cut.
std::string BookArgument(const std::string& path);

// What a command does with a book.
enum class TBookAccess { kRead, kWrite, kRebuild };

// Opens the book at base (a path without extension) for a command, or raises EMarvekError with
// what the user can do about it: no book there, another program has it open, it needs a rebuild
// (and the command that does it), or, for a command that changes it, its files are read-only.
// Books on read-only media are opened read-only, as the program does.
void OpenBookFor(TBook2& book, const std::string& base, TBookAccess access);

} // namespace marvek::cli
