/*
 * Registers "db verify" and "db stat", which inspect a database's data, index and journal files
 * through the storage verifier. Both commands fill a TVerifyOptions through AddFileOptions: verify
 * passes it to VerifyDatabase, and stat passes it to ReadDatabaseHeaders. PrintText and ToJson
 * render the resulting report. Their walked flag adds the tree and slot walk details, which only
 * verify asks for, so stat prints headers alone.
 */
#include "DbCommands.h"

#include <cctype>
#include <iostream>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "src/platform/Errors.h"
#include "src/storage/Verifier.h"

namespace marvek::cli {

namespace {

// The engine's extension settings hold at most 3 characters and name a file beside the base.
std::string CheckExtension(const std::string& text) {
    // CLI11 treats an empty return as valid and any other text as the error. For example, "GMD"
    // passes, "DATA" is too long and "a.b" is rejected.
    if (text.empty() || text.size() > 3) return "an extension has 1 to 3 characters";
    if (text.find_first_of("/.;") != std::string::npos) return "an extension holds no '/', '.' or ';'";
    return {};
}

void AddFileOptions(CLI::App* cmd, TVerifyOptions& options) {
    cmd->add_option("BASE", options.itsBase, "Base path of the database, or DATA;INDEX")->required();
    // capture_default_str makes the help show the extension the options already hold.
    cmd->add_option("--data-ext", options.itsDataExt, "Extension of the data file")
        ->capture_default_str()
        ->check(CheckExtension);
    cmd->add_option("--index-ext", options.itsIndexExt, "Extension of the index file")
        ->capture_default_str()
        ->check(CheckExtension);
}

std::string FileLine(const char* what, const std::string& path, int64_t bytes) {
    return std::string(what) + ": " + path + " (" + std::to_string(bytes) + " bytes)";
}

// "key 1: entries 63, depth 2, pages 3, free pages 1, key length 8, duplicates no, root page 3";
// the depth only when the tree was walked.
std::string KeyLine(const TKeyIndexReport& key, bool walked) {
    std::string line = "key " + std::to_string(key.itsKeyNr) + ": ";
    // An unreadable key header prints only the key number and this note.
    if (!key.itsHeaderRead) return line + "header unreadable";
    const TKeyHeader& h = key.itsHeader;
    line += "entries " + std::to_string(h.itsEntryCount);
    // A "?" appears for the depth when a walk was asked but this key was not walked, and for a key
    // length that is not positive.
    if (walked) line += ", depth " + (key.itsWalked ? std::to_string(key.itsDepth) : std::string("?"));
    line += ", pages " + std::to_string(h.itsPageCount);
    line += ", free pages " + std::to_string(h.itsFreeCount);
    line += ", key length " + (key.itsKeyLength > 0 ? std::to_string(key.itsKeyLength) : std::string("?"));
    line += std::string(", duplicates ") + (h.itsDupsAllowed != 0 ? "yes" : "no");
    line += ", root page " + std::to_string(h.itsRootPage);
    return line;
}

// The data file line always appears. The header fields appear only when the header was read. The
// index line shows either the file, or "missing" when the header counts indexes and the file is
// absent. A journal size below 0 leaves out the journal line. Only a walked report prints records
// and faults.
void PrintText(const TVerifyReport& report, bool walked, bool variable) {
    std::cout << FileLine("data file", report.itsFiles.itsData, report.itsDataBytes) << '\n';
    if (report.itsHeaderRead) {
        const TDataHeader& h = report.itsHeader;
        std::cout << "FreeHead: " << h.itsFreeHead << '\n'
                  << "FreeCount: " << h.itsFreeCount << '\n'
                  << "HighSlot: " << h.itsHighSlot << '\n'
                  << "SlotBytes: " << h.itsSlotBytes << '\n'
                  << "IndexCount: " << h.itsIndexCount << '\n'
                  << "DirtyMark: " << static_cast<int>(h.itsDirtyMark) << '\n';
        if (report.itsIndexPresent) {
            std::cout << FileLine("index file", report.itsFiles.itsIndex, report.itsIndexBytes) << '\n';
        } else if (h.itsIndexCount > 0) {
            std::cout << "index file: " << report.itsFiles.itsIndex << " (missing)\n";
        }
    }
    if (report.itsJournalBytes >= 0) {
        std::cout << FileLine("journal file", report.itsFiles.itsJournal, report.itsJournalBytes) << '\n';
    }
    for (const TKeyIndexReport& key : report.itsKeys) std::cout << KeyLine(key, walked) << '\n';
    if (!walked) return;

    if (report.itsSlotsWalked) {
        std::cout << "records: " << report.itsRecords;
        if (variable) std::cout << " in " << report.itsSections << " sections";
        std::cout << ", free slots: " << report.itsFreeSlotsFound << '\n';
    }
    for (const std::string& fault : report.itsFaults) std::cout << "fault: " << fault << '\n';
    // The listed faults can be fewer than the count. For example, 120 faults with 100 listed print
    // "(20 more faults not listed)".
    int64_t unlisted = report.itsFaultCount - static_cast<int64_t>(report.itsFaults.size());
    if (unlisted > 0) std::cout << "(" << unlisted << " more faults not listed)\n";
    if (report.itsFaultCount == 0) {
        std::cout << "sound\n";
    } else {
        std::cout << report.itsFaultCount << (report.itsFaultCount == 1 ? " fault\n" : " faults\n");
    }
}

// Gives the same report as PrintText, but with more key fields (free head, page bytes and the walk
// totals) and with "sound" as a boolean.
nlohmann::json ToJson(const TVerifyReport& report, bool walked, bool variable) {
    nlohmann::json out;
    out["dataFile"] = report.itsFiles.itsData;
    out["dataBytes"] = report.itsDataBytes;
    if (report.itsHeaderRead) {
        const TDataHeader& h = report.itsHeader;
        out["header"] = {{"FreeHead", h.itsFreeHead},     {"FreeCount", h.itsFreeCount},
                         {"HighSlot", h.itsHighSlot},     {"SlotBytes", h.itsSlotBytes},
                         {"IndexCount", h.itsIndexCount}, {"DirtyMark", h.itsDirtyMark}};
    }
    if (report.itsIndexPresent) {
        out["indexFile"] = report.itsFiles.itsIndex;
        out["indexBytes"] = report.itsIndexBytes;
    }
    if (report.itsJournalBytes >= 0) {
        out["journalFile"] = report.itsFiles.itsJournal;
        out["journalBytes"] = report.itsJournalBytes;
    }
    out["keys"] = nlohmann::json::array();
    for (const TKeyIndexReport& key : report.itsKeys) {
        nlohmann::json item = {{"keyNr", key.itsKeyNr}};
        if (key.itsHeaderRead) {
            const TKeyHeader& h = key.itsHeader;
            item["entryCount"] = h.itsEntryCount;
            item["pageCount"] = h.itsPageCount;
            item["freeCount"] = h.itsFreeCount;
            item["freeHead"] = h.itsFreeHead;
            item["rootPage"] = h.itsRootPage;
            item["pageBytes"] = h.itsPageBytes;
            item["keyLength"] = key.itsKeyLength;
            item["duplicates"] = h.itsDupsAllowed != 0;
        }
        // Walk totals are added only when a walk was asked and this key was actually walked.
        if (walked && key.itsWalked) {
            item["depth"] = key.itsDepth;
            item["entriesFound"] = key.itsEntriesFound;
            item["pagesInTree"] = key.itsPagesInTree;
            item["freePagesFound"] = key.itsFreePagesFound;
            item["leakedPages"] = key.itsLeakedPages;
        }
        out["keys"].push_back(item);
    }
    // Without a walk, the object ends after the keys, with no faults or sound field.
    if (!walked) return out;
    if (report.itsSlotsWalked) {
        out["records"] = report.itsRecords;
        if (variable) out["sections"] = report.itsSections;
        out["freeSlots"] = report.itsFreeSlotsFound;
    }
    out["faults"] = report.itsFaults;
    out["faultCount"] = report.itsFaultCount;
    out["sound"] = report.Sound();
    return out;
}

} // namespace

void AddDbCommands(CLI::App& app, int& result) {
    auto* db = app.add_subcommand("db", "Check and describe database files");
    db->require_subcommand(1);

    // db verify BASE
    {
        auto* cmd = db->add_subcommand("verify", "Check a database's files and print one line per fault");
        auto options = std::make_shared<TVerifyOptions>();
        auto json = std::make_shared<bool>(false);
        AddFileOptions(cmd, *options);
        cmd->add_flag("--variable", options->itsVariable, "Records are variable-length chains of slots");
        cmd->add_flag("--equal-counts", options->itsEqualKeyCounts,
                      "Every key index holds one entry per record or game (on for a game index, GMD)");
        cmd->add_flag("--json", *json, "Print a JSON object");
        cmd->callback([options, json, &result] {
            // A game file's index holds each game once in every key.
            std::string dataExt = options->itsDataExt;
            // The extension is uppercased so that "gmd" also matches; a GMD file forces equal
            // counts whatever the flag says.
            for (char& c : dataExt) c = char(std::toupper(static_cast<unsigned char>(c)));
            if (dataExt == "GMD") options->itsEqualKeyCounts = true;
            TVerifyReport report = VerifyDatabase(*options);
            if (!report.Opened()) throw EMarvekError("cannot verify: " + report.itsOpenError);
            if (*json) {
                // verify always renders with walked set, so records, faults and soundness are
                // printed.
                std::cout << ToJson(report, true, options->itsVariable).dump() << '\n';
            } else {
                PrintText(report, true, options->itsVariable);
            }
            result = report.Sound() ? 0 : 1;
        });
    }

    // db stat BASE
    {
        auto* cmd = db->add_subcommand("stat", "Print the headers of a database's files");
        auto options = std::make_shared<TVerifyOptions>();
        auto json = std::make_shared<bool>(false);
        AddFileOptions(cmd, *options);
        cmd->add_flag("--json", *json, "Print a JSON object");
        cmd->callback([options, json, &result] {
            TVerifyReport report = ReadDatabaseHeaders(*options);
            if (!report.Opened()) throw EMarvekError("cannot read: " + report.itsOpenError);
            // When the data header is unreadable, the first listed fault becomes the error text.
            if (!report.itsHeaderRead) throw EMarvekError("cannot read: " + report.itsFaults.front());
            if (*json) {
                std::cout << ToJson(report, false, false).dump() << '\n';
            } else {
                PrintText(report, false, false);
            }
            // stat exits 0 whenever the headers were read, without judging the counts.
            result = 0;
        });
    }
}

} // namespace marvek::cli
