/*
 * Registers the "book" subcommands with CLI11: create, show, stats, names, name, unname, verify
 * and rebuild. Each subcommand keeps its option values in a shared TBookOptions that its callback
 * captures, because CLI11 fills the option targets by reference and runs the callbacks after
 * registration has returned. A callback parses any position first, then opens the book through
 * TOpenBook or OpenBookFor. It prints text or JSON and stores the exit code in the caller's
 * result. Wherever a TStorageSession is used alongside a book, it is constructed first and
 * therefore outlives that book.
 */
#include "BookCommands.h"

#include <iostream>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "Arguments.h"
#include "src/book/Book2.h"
#include "src/book/BookVerifier.h"
#include "src/book/PositionRecord.h"
#include "src/book/RichTextBuffer.h"
#include "src/chess/Notation.h"
#include "src/platform/Errors.h"
#include "src/platform/File.h"
#include "src/platform/FileSystem.h"
#include "src/platform/Utf8.h"
#include "src/storage/Isam.h"
#include "src/storage/StorageSession.h"

namespace marvek::cli {

namespace {

// Option storage for every book subcommand; each subcommand binds only the fields it uses.
struct TBookOptions {
    std::string itsBook;
    std::string itsFen;
    std::string itsLine;
    std::string itsName;
    bool itsJson = false;
};

// CLI11 rejects --fen given together with --line. Giving neither leaves both empty, which
// PositionArgument reads as the start position.
void AddPositionOptions(CLI::App* cmd, TBookOptions& o) {
    auto* fen = cmd->add_option("--fen", o.itsFen, "The position as FEN, or startpos");
    cmd->add_option("--line", o.itsLine,
                    "The position after these moves from the start, such as \"e4 e5 Nf3\"")
        ->excludes(fen);
}

// The storage engine and one book, open for the length of a subcommand.
class TOpenBook {
public:
    // Members are built in declaration order, so the storage session exists before OpenBookFor
    // runs in this body. If OpenBookFor throws, both members are destroyed again.
    TOpenBook(const std::string& path, TBookAccess access) {
        OpenBookFor(itsBook, BookArgument(path), access);
    }

    // These operators let callbacks write *book and book-> as with a pointer.
    TBook2& operator*() { return itsBook; }
    TBook2* operator->() { return &itsBook; }

private:
    TStorageSession itsStorage; // started first, stopped after the book is closed
    TBook2 itsBook;
};

// Indexed by rate 0 to 10; RateText checks the range before indexing.
const char* const kRateNames[] = {
    "White wins",   "White clearly better",  "White slightly better", "equal",      "unclear",
    "compensation", "Black slightly better", "Black clearly better",  "Black wins", "none",
    "special"};

// For example, 3 gives "3 (equal)", while 11 or -1 gives "11 (unsupported)" or "-1 (unsupported)".
std::string RateText(int rate) {
    if (rate >= 0 && rate <= 10) return std::to_string(rate) + " (" + kRateNames[rate] + ")";
    return std::to_string(rate) + " (unsupported)";
}

std::string AssessmentText(int assessment) {
    return assessment == kNoAssessment ? std::string("none") : std::to_string(assessment);
}

// Marks are listed in the fixed order green, yellow, red and joined by commas. For example, green
// and red give "green,red", and no marks give "-".
std::string MarksText(const TCandidate& c) {
    std::string marks;
    for (auto [on, word] : {std::pair{c.itsGreen, "green"}, {c.itsYellow, "yellow"}, {c.itsRed, "red"}})
        if (on) marks += (marks.empty() ? "" : ",") + std::string(word);
    return marks.empty() ? "-" : marks;
}

// A take-back entry as the move that led here: "e2e4".
std::string TakeBackText(const TTakeBack& t) {
    return SquareName(t.itsFrom) + SquareName(t.itsTo);
}

// itsCandidate points into the record that ShowRecord fills, so a row is valid only while that
// record lives. The defaults are rate 9 ("none" in kRateNames), count 0 and no assessment. They
// remain when the candidate's target is not in the book.
struct TShownCandidate {
    std::string itsMove;
    const TCandidate* itsCandidate;
    bool itsTargetInBook = false;
    int itsRate = 9;
    int itsCount = 0;
    int16_t itsAssessment = kNoAssessment;
};

// Prints the book's record for the position: candidates with the rate of the position each one
// leads to, name, rates, take-backs, marks and comment. A position not in the book prints to
// stderr and sets result to 1.
void ShowRecord(TBook2& book, const TPackedPosition& position, bool json, int& result) {
    std::string fen = TChessPosition(position).ToFEN();
    if (!book.IsInBook(position)) {
        std::cerr << "not in the book: " << fen << '\n';
        result = 1;
        return;
    }
    TPositionRecord record;
    record.SetPosition(position);
    TRichTextBuffer comment;
    // FillInEverything fills both the record and the comment buffer that is later split into
    // lines.
    book.FillInEverything(record, &comment);

    TChessParser parser;
    UseSettingsLetters(parser);
    std::vector<TShownCandidate> shown;
    for (int i = 0; i < record.CandidateCount(); ++i) {
        TShownCandidate c{{}, &record.Candidate(i)};
        // The parser is reloaded for every candidate because ApplyMove on the previous candidate
        // moved it on.
        parser.LoadPosition(position);
        // The stored move is written in the user's letters and parsed back, so that ApplyMove can
        // play it. If the notation is empty or the parse fails, the row stays marked as not in the
        // book.
        c.itsMove = parser.NotationFor(c.itsCandidate->itsMove);
        parser.SetMoveText(c.itsMove);
        if (!c.itsMove.empty() && parser.ParseMove()) {
            parser.ApplyMove();
            // ref is only an out parameter of the lookup and is not used afterwards.
            RecRef ref = 0;
            // Returns whether the position after the candidate is in the book, and fills that
            // position's rate, count and assessment.
            c.itsTargetInBook = book.GetPositionCodeForThisBoard(parser.CurrentPosition(), c.itsRate, ref,
                                                                 c.itsCount, c.itsAssessment);
        }
        shown.push_back(c);
    }
    std::string name;
    // The text output prints a name line only when the name is non-empty; JSON always includes the
    // name.
    book.GetNameForThisBoard(position, name);
    std::vector<std::string> takeBacks;
    for (int i = 0; i < record.TakeBackCount(); ++i) takeBacks.push_back(TakeBackText(record.TakeBack(i)));
    std::vector<std::string> lines = comment.PlainTextLines();

    if (json) {
        nlohmann::json candidates = nlohmann::json::array();
        for (const TShownCandidate& c : shown) {
            nlohmann::json entry = {{"move", c.itsMove},
                                    {"symbol", std::string(SymbolText(c.itsCandidate->itsMove.itsSymbol))},
                                    {"green", c.itsCandidate->itsGreen},
                                    {"yellow", c.itsCandidate->itsYellow},
                                    {"red", c.itsCandidate->itsRed}};
            // A "target" object is added only for candidates whose resulting position is in the
            // book.
            if (c.itsTargetInBook)
                entry["target"] = {
                    {"rate", c.itsRate}, {"count", c.itsCount}, {"assessment", c.itsAssessment}};
            candidates.push_back(entry);
        }
        nlohmann::json out = {{"fen", fen},
                              {"name", name},
                              {"candidates", candidates},
                              {"informantRate", record.InformantRate()},
                              {"backsolvedRate", record.BacksolvedRate()},
                              {"backsolvedCount", record.BacksolvedCount()},
                              {"assessment", record.Assessment()},
                              {"certainty", record.Certainty()},
                              {"openingCode", record.OpeningCode()},
                              {"takeBacks", takeBacks},
                              {"marks", record.ScriptList()},
                              {"comment", lines}};
        std::cout << out.dump() << '\n';
        result = 0;
        return;
    }
    std::cout << "position: " << fen << '\n';
    if (!name.empty()) std::cout << "name: " << name << '\n';
    std::cout << "candidates: " << shown.size() << '\n';
    for (const TShownCandidate& c : shown) {
        std::cout << "  " << c.itsMove << SymbolText(c.itsCandidate->itsMove.itsSymbol) << "\tmarks "
                  << MarksText(*c.itsCandidate) << '\t';
        if (c.itsTargetInBook)
            std::cout << "rate " << RateText(c.itsRate) << ", count " << c.itsCount << ", assessment "
                      << AssessmentText(c.itsAssessment);
        else
            std::cout << "not in the book";
        std::cout << '\n';
    }
    // Joins the parts with single spaces; an empty list gives an empty string.
    auto joined = [](const std::vector<std::string>& parts) {
        std::string text;
        for (const std::string& part : parts) text += (text.empty() ? "" : " ") + part;
        return text;
    };
    std::cout << "Informant rate: " << RateText(record.InformantRate()) << '\n'
              << "backsolved rate: " << RateText(record.BacksolvedRate()) << ", count "
              << record.BacksolvedCount() << '\n'
              << "assessment: " << AssessmentText(record.Assessment()) << '\n'
              << "certainty: " << record.Certainty() << '\n'
              << "opening code: " << record.OpeningCode() << '\n'
              << "reached by: " << joined(takeBacks) << '\n'
              << "marks: " << joined(record.ScriptList()) << '\n'
              << "comment:\n";
    for (const std::string& line : lines) std::cout << "  " << line << '\n';
    result = 0;
}

void AddCreateCommand(CLI::App* book, int& result) {
    auto o = std::make_shared<TBookOptions>();
    auto* cmd =
        book->add_subcommand("create", "Create an empty book (an existing one of that name is replaced)");
    cmd->add_option("BOOK", o->itsBook, "Path of the book, without extension")->required();
    cmd->callback([o, &result] {
        // The session is declared before the book so it is destroyed after it.
        TStorageSession storage;
        TBook2 book;
        // The ".2MD" suffix is cut first, then CleanBookName is applied; the cleaned name is the
        // one created and printed.
        std::string name = TBook2::CleanBookName(BookArgument(o->itsBook));
        if (!book.Create(name)) throw EMarvekError("the book " + name + " could not be created");
        std::cout << "created " << name << ".2MD\n";
        result = 0;
    });
}

void AddShowCommand(CLI::App* book, int& result) {
    auto o = std::make_shared<TBookOptions>();
    auto* cmd = book->add_subcommand("show", "The record of a position as the book window shows it");
    cmd->add_option("BOOK", o->itsBook, "Path of the book")->required();
    AddPositionOptions(cmd, *o);
    cmd->add_flag("--json", o->itsJson, "Machine-readable output");
    cmd->callback([o, &result] {
        // The position is parsed before the book is opened, so a bad FEN or move fails without
        // opening the book.
        TPackedPosition position = PositionArgument(o->itsFen, o->itsLine);
        TOpenBook book(o->itsBook, TBookAccess::kRead);
        ShowRecord(*book, position, o->itsJson, result);
    });
}

void ShowStats(TBook2& book, bool json) {
    nlohmann::json files = nlohmann::json::array();
    // The position files in order, then the names file (number 0).
    for (int n = 1; n <= book.PositionFileCount() + 1; ++n) {
        int k = n <= book.PositionFileCount() ? n : 0;
        for (char kind : {'D', 'X'}) {
            std::string file = book.ExpandedName() + "." + TBook2::Extension(k, kind);
            // size starts at 0, and the row shows whatever it holds after FileSize; FileSize's own
            // result is not checked.
            int64_t size = 0;
            FileSize(file, &size);
            files.push_back({{"file", file}, {"bytes", size}});
        }
    }
    // Here zero free bytes alone counts as read-only. OpenBookFor treats zero free bytes without
    // read-only media as a full disk instead.
    bool readOnly = FreeBytes(book.ExpandedName() + ".2MD") == 0 || IsReadOnly(book.ExpandedName() + ".2MD");
    if (json) {
        nlohmann::json out = {{"book", book.ExpandedName()}, {"positions", book.PositionCount()},
                              {"names", book.NameCount()},   {"positionFiles", book.PositionFileCount()},
                              {"readOnly", readOnly},        {"files", files}};
        std::cout << out.dump() << '\n';
        return;
    }
    std::cout << "book: " << book.ExpandedName() << '\n'
              << "positions: " << book.PositionCount() << '\n'
              << "named positions: " << book.NameCount() << '\n'
              << "position files: " << book.PositionFileCount() << '\n'
              << "read-only: " << (readOnly ? "yes" : "no") << '\n';
    // The text listing reads back the same JSON array that --json prints.
    for (const auto& f : files)
        std::cout << f["file"].get<std::string>() << '\t' << f["bytes"].get<int64_t>() << '\n';
}

void AddStatsCommand(CLI::App* book, int& result) {
    auto o = std::make_shared<TBookOptions>();
    auto* cmd = book->add_subcommand("stats", "Positions, named positions and files of a book");
    cmd->add_option("BOOK", o->itsBook, "Path of the book")->required();
    cmd->add_flag("--json", o->itsJson, "Machine-readable output");
    cmd->callback([o, &result] {
        TOpenBook book(o->itsBook, TBookAccess::kRead);
        ShowStats(*book, o->itsJson);
        result = 0;
    });
}

void AddNamesCommand(CLI::App* book, int& result) {
    auto o = std::make_shared<TBookOptions>();
    auto* cmd = book->add_subcommand("names", "The named positions of a book, in name order, with their FEN");
    cmd->add_option("BOOK", o->itsBook, "Path of the book")->required();
    cmd->add_flag("--json", o->itsJson, "Machine-readable output");
    cmd->callback([o, &result] {
        TOpenBook book(o->itsBook, TBookAccess::kRead);
        nlohmann::json out = nlohmann::json::array();
        std::string name;
        // A name whose position cannot be found is still listed, with an empty FEN.
        while (book->NextBoardName(name)) {
            TPackedPosition position;
            std::string fen;
            if (book->GetBoardForThisName(name, position)) {
                TChessPosition p;
                p.SetPosition(position);
                fen = p.ToFEN();
            }
            if (o->itsJson)
                out.push_back({{"name", name}, {"fen", fen}});
            else
                std::cout << name << '\t' << fen << '\n';
        }
        if (o->itsJson) std::cout << out.dump() << '\n';
        result = 0;
    });
}

void AddNameCommand(CLI::App* book, int& result) {
    auto o = std::make_shared<TBookOptions>();
    auto* cmd = book->add_subcommand(
        "name", "Give a position a name (its earlier name, and the name's earlier position, let go)");
    cmd->add_option("BOOK", o->itsBook, "Path of the book")->required();
    cmd->add_option("NAME", o->itsName, "The name (at most 41 characters)")->required();
    AddPositionOptions(cmd, *o);
    cmd->callback([o, &result] {
        // Unlike show, naming requires an explicit position, so the default start position is not
        // accepted here.
        if (o->itsFen.empty() && o->itsLine.empty())
            throw CLI::ValidationError("--fen or --line", "name which position");
        TPackedPosition position = PositionArgument(o->itsFen, o->itsLine);
        TOpenBook book(o->itsBook, TBookAccess::kWrite);
        book->UpdateBoardName(position, o->itsName);
        // The name is looked up as CutUtf8 shortens it to kMaxNameLength. If it is not found after
        // the update, the exit code is 1.
        result = book->ThisBoardNameExists(CutUtf8(o->itsName, kMaxNameLength)) ? 0 : 1;
    });
}

void AddUnnameCommand(CLI::App* book, int& result) {
    auto o = std::make_shared<TBookOptions>();
    auto* cmd = book->add_subcommand("unname", "Remove a name");
    cmd->add_option("BOOK", o->itsBook, "Path of the book")->required();
    cmd->add_option("NAME", o->itsName, "The name")->required();
    cmd->callback([o, &result] {
        TOpenBook book(o->itsBook, TBookAccess::kWrite);
        // A missing name is reported on stderr with exit code 1.
        if (!book->DeleteBoardName(o->itsName)) {
            std::cerr << "no position is named " << o->itsName << '\n';
            result = 1;
            return;
        }
        result = 0;
    });
}

void AddVerifyCommand(CLI::App* book, int& result) {
    auto o = std::make_shared<TBookOptions>();
    auto* cmd = book->add_subcommand("verify", "Check every file and record of a book without changing it");
    cmd->add_option("BOOK", o->itsBook, "Path of the book")->required();
    cmd->callback([o, &result] {
        TStorageSession storage;
        // VerifyBook takes the book path itself, so only the storage session is opened here. A
        // book that cannot be opened is an error, not a report of faults.
        TBookVerifyReport report = VerifyBook(BookArgument(o->itsBook));
        if (!report.itsOpened) throw EMarvekError("cannot verify: " + report.itsOpenError);
        std::cout << "position files: " << report.itsPositionFiles << '\n'
                  << "positions: " << report.itsPositions << '\n'
                  << "named positions: " << report.itsNames << '\n';
        for (const std::string& fault : report.itsFaults) std::cout << "fault: " << fault << '\n';
        if (report.Sound())
            std::cout << "sound\n";
        else
            std::cout << report.itsFaults.size() << (report.itsFaults.size() == 1 ? " fault\n" : " faults\n");
        // Sound() sets the exit code: 0 when sound, 1 otherwise.
        result = report.Sound() ? 0 : 1;
    });
}

void AddRebuildCommand(CLI::App* book, int& result) {
    auto o = std::make_shared<TBookOptions>();
    auto* cmd = book->add_subcommand("rebuild", "Rebuild every database of a book from its records");
    cmd->add_option("BOOK", o->itsBook, "Path of the book")->required();
    cmd->callback([o, &result] {
        TStorageSession storage;
        TBook2 book;
        // kRebuild makes OpenBookFor pass the rebuild flags to Open; the counts printed come from
        // the book after that open.
        OpenBookFor(book, BookArgument(o->itsBook), TBookAccess::kRebuild);
        std::cout << "rebuilt " << book.ExpandedName() << ": " << book.PositionCount() << " positions, "
                  << book.NameCount() << " named positions\n";
        result = 0;
    });
}

} // namespace

// require_subcommand(1) makes "book" alone a usage error. Every callback stores into result, so
// result must outlive parsing.
void AddBookCommands(CLI::App& app, int& result) {
    CLI::App* book = app.add_subcommand("book", "Books: create, inspect, name positions, rebuild");
    book->require_subcommand(1);
    AddCreateCommand(book, result);
    AddShowCommand(book, result);
    AddStatsCommand(book, result);
    AddNamesCommand(book, result);
    AddNameCommand(book, result);
    AddUnnameCommand(book, result);
    AddVerifyCommand(book, result);
    AddRebuildCommand(book, result);
}

} // namespace marvek::cli
