// TLineExporter: one line of moves written as a PGN game, tags first, then wrapped movetext.
#include "src/pgn/LineExporter.h"

#include <cerrno>
#include <cstring>

#include "src/book/Book2.h"
#include "src/book/RichTextBuffer.h"
#include "src/pgn/BookToPGNExporter.h"
#include "src/pgn/PGNExportTags.h"
#include "src/pgn/PGNHeader.h"
#include "src/services/Settings.h"
#include "src/services/UserInterface.h"

namespace marvek {

namespace {

constexpr const char* kOpenProblem = "There was a problem opening the export file. (Check the path.)";

} // namespace

TLineExporter::TLineExporter(const TSettings& settings) : itsSettings(settings) {}

TLineExporter::~TLineExporter() {
    if (itsFile) std::fclose(itsFile);
}

// The text is cut at its first comma, so "e4, ..." gives "e4", and text with no comma is kept
// whole. Only the first character is translated, and only when the local letters give it a nonzero
// kind.
std::string TLineExporter::PgnMove(std::string_view moveText, const TPieceLetters& localLetters) {
    std::string move(moveText.substr(0, moveText.find(',')));
    if (!move.empty()) {
        const int kind = localLetters.Kind(move[0]);
        if (kind != 0) move[0] = kEnglishLetters.Letter(kind);
    }
    return move;
}

bool TLineExporter::Export(const std::string& fileName, const TPackedPosition& start,
                           const std::vector<std::string>& startComment, const std::vector<TPly>& plies) {
    // Clearing these lets one exporter run several exports, so a line or error left by an earlier
    // call does not carry over.
    itsPending.clear();
    itsWriteError = 0;
    // A fresh installation, or a folder since removed: the file's folder is made first.
    CreateFolderOf(fileName);
    if (!itsSettings.PgnExportErase()) itsFile = std::fopen(fileName.c_str(), "ab");
    // This opens for writing when the erase option is set or appending failed, which creates or
    // empties the file.
    if (!itsFile) itsFile = std::fopen(fileName.c_str(), "wb");
    if (!itsFile) {
        UserInterface().ShowMessage(kOpenProblem);
        return false;
    }

    WriteTags(start);
    WriteComment(startComment);
    bool whiteToMove = start.WhiteToMove();
    std::size_t next = 0;
    // Each pass writes one move number with White's ply, then Black's ply. Three plies from White
    // give "1. e4 e5 2. Nf3", and two plies from Black give "1... Nf6 2. c4".
    for (int number = 1; next < plies.size(); ++number) {
        if (whiteToMove) {
            WriteToken(std::to_string(number) + ".");
            WriteToken(plies[next].itsMoveText);
            WriteComment(plies[next].itsComment);
            ++next;
        } else {
            // A line that starts with Black to move: "1..." is valid movetext for the missing move.
            WriteToken(std::to_string(number) + "...");
            whiteToMove = true;
        }
        if (next < plies.size()) {
            WriteToken(plies[next].itsMoveText);
            WriteComment(plies[next].itsComment);
            ++next;
        }
    }
    // The result goes through WriteToken, so it wraps like any move.
    WriteToken(ResultText(itsSettings.PgnExportResult()));
    if (!itsPending.empty()) WriteLine(itsPending);
    // The empty line ends the game, so the next appended game's tags are separated from it.
    WriteLine("");

    // Closing flushes what is buffered, so a full disk may show only here.
    errno = 0;
    // Only the first error is kept; errno stays 0 when the library sets nothing, and EIO stands in
    // then.
    if (std::fflush(itsFile) != 0 && itsWriteError == 0) itsWriteError = errno ? errno : EIO;
    if (std::fclose(itsFile) != 0 && itsWriteError == 0) itsWriteError = errno ? errno : EIO;
    // The pointer is cleared so the destructor does not close the file a second time.
    itsFile = nullptr;
    if (itsWriteError != 0) {
        UserInterface().ShowMessage(std::string(kOpenProblem) + " (" + std::strerror(itsWriteError) + ")");
        return false;
    }
    return true;
}

void TLineExporter::WriteTags(const TPackedPosition& start) {
    for (const std::string& line : ExportTagLines(itsSettings, start, TEcoTag::kAlways, 80)) WriteLine(line);
}

void TLineExporter::WriteToken(std::string_view token) {
    // A token wraps when it plus its space would pass 78: with 75 characters pending, "Nf3" needs
    // 79 and starts a new line. A token is never wrapped onto an empty line, so an overlong word
    // stands alone.
    if (token.size() + itsPending.size() + 1 > kLineLength && !itsPending.empty()) {
        WriteLine(itsPending);
        itsPending.clear();
    }
    // The closing brace joins the last word, as in "word}".
    if (token != "}" && !itsPending.empty()) itsPending += ' ';
    itsPending += token;
}

void TLineExporter::WriteComment(const std::vector<std::string>& lines) {
    bool opened = false;
    for (std::string line : lines) {
        for (char& c : line) {
            // A brace in the text would open or end the PGN comment early, so it becomes a
            // bracket.
            if (c == '{') c = '[';
            if (c == '}') c = ']';
        }
        std::string_view rest = line;
        while (!rest.empty()) {
            const std::size_t space = rest.find(' ');
            std::string_view word = rest.substr(0, space);
            rest = space == std::string_view::npos ? std::string_view() : rest.substr(space + 1);
            // Runs of spaces give empty words, which are skipped.
            if (word.empty()) continue;
            // The first word carries the opening brace, so "{" never ends a line alone. With no
            // words at all, no braces are written.
            WriteToken(opened ? std::string(word) : "{" + std::string(word));
            opened = true;
        }
    }
    if (opened) WriteToken("}");
}

void TLineExporter::WriteLine(std::string_view line) {
    // After a failed write nothing more is written, so the error reported is the first one.
    if (itsWriteError != 0) return;
    errno = 0;
    if (std::fwrite(line.data(), 1, line.size(), itsFile) != line.size() || std::fputc('\n', itsFile) == EOF)
        itsWriteError = errno ? errno : EIO;
}

std::vector<std::string> TLineExporter::CommentLines(TBook2& book, const TPackedPosition& position) {
    TPositionRecord record;
    record.SetPosition(position);
    TRichTextBuffer comment;
    // A position the book cannot fill in, or whose comment holds no text, gives no lines.
    if (!book.FillInEverything(record, &comment) || !comment.HoldsText()) return {};
    return comment.PlainTextLines();
}

} // namespace marvek
