// Building the key index of a PGN file, and the build-index command.
#include "src/games/PGN2GM2Converter.h"

#include <cerrno>

#include "src/platform/Clock.h"
#include "src/platform/File.h"
#include "src/platform/FileSystem.h"
#include "src/services/MessageNumbers.h"
#include "src/services/StringTable.h"
#include "src/services/UserInterface.h"
#include "src/storage/IsamErrors.h"

namespace marvek {

namespace {

const std::string kLinesRead = "Lines Read:";
const std::string kGamesImported = "Games Imported:";

} // namespace

TPGN2GM2Converter::TPGN2GM2Converter(TProgress* progress, int closingPauseMs)
    : TPGNGameReader(kDepthLimit, kPlyLimit, false), itsProgress(progress),
      itsClosingPauseMs(closingPauseMs) {}

bool TPGN2GM2Converter::OpenFile(const std::string& fileName) {
    int64_t size = 0;
    if (marvek::FileSize(fileName, &size) != 0) {
        UserInterface().ShowMessage("There was a problem opening the PGN file.");
        return false;
    }
    // The file must be one we could write to, on a drive with room, as for an import.
    bool writable = FreeBytes(fileName) != 0;
    if (writable && IsReadOnly(fileName)) writable = ClearReadOnly(fileName) == 0;
    if (writable) {
        TFile probe;
        writable = probe.Open(fileName, TFileMode::kReadWrite) == 0;
    }
    if (!writable) {
        UserInterface().ShowMessage("The PGN file " + fileName + " is locked.");
        return false;
    }
    // Offsets in the index are 32 bits; past 4 GiB they would point at the wrong games.
    if (size >= TGameIndex::kMaxGameFileSize) {
        UserInterface().ShowMessage("The PGN file " + fileName +
                                    " is 4 GB or larger.  Game files are indexed only below 4 GB; split "
                                    "the file into smaller ones.");
        return false;
    }
    if (OpenInput(fileName) != 0) {
        UserInterface().ShowMessage("There was a problem opening the PGN file.");
        return false;
    }
    if (size == 0) {
        CloseInput();
        UserInterface().ShowMessage("The PGN file " + fileName + " was empty.");
        return false;
    }
    return true;
}

TConversionResult TPGN2GM2Converter::Convert(const std::string& fileName) {
    itsResult = TConversionResult();
    itsFileName = fileName;
    if (!OpenFile(fileName)) {
        itsResult.itsFailed = true;
        return itsResult;
    }
    if (!HasRoom()) {
        CloseInput();
        UserInterface().ShowMessage(LoadMessage(kMsgNotEnoughDiskSpace));
        itsResult.itsFailed = itsResult.itsOutOfSpace = true;
        return itsResult;
    }
    if (!itsIndex.Create(fileName)) {
        CloseInput();
        bool full = OutOfSpace();
        if (full) TGameIndex::Erase(fileName);
        UserInterface().ShowMessage(full ? LoadMessage(kMsgNotEnoughDiskSpace)
                                    : itsIndex.Created()
                                        ? "There was a problem opening the BTree files."
                                        : "There was a problem creating the new BTree file.");
        itsResult.itsFailed = true;
        itsResult.itsOutOfSpace = full;
        return itsResult;
    }
    if (!itsIndex.IsComplete()) {
        itsIndex.Close();
        CloseInput();
        UserInterface().ShowMessage("There was a problem opening the BTree files.");
        itsResult.itsFailed = true;
        return itsResult;
    }
    itsResult.itsRan = true;
    if (itsProgress != nullptr) {
        itsProgress->Start("Converting");
        itsProgress->SetText(0, "Importing from... " + fileName);
    }
    int64_t start = TickCount();
    while (!AtEndOfFile() && !itsResult.itsFailed) {
        SkipToNextGame();
        if (AtEndOfFile()) break;
        itsGameOffset = CurrentOffset();
        ReadTags();
        SetUpStartPosition();
        ReadMovetext();
        if (GameHasContent())
            FinishGame();
        else
            TPGNGameReader::FinishGame();
        if (itsProgress != nullptr && itsProgress->ProcessMessages()) {
            itsResult.itsStopped = true;
            break;
        }
    }
    // Closing writes the pages still in memory, which a full disk can refuse too.
    if (!itsIndex.Close() && !itsResult.itsFailed) {
        itsResult.itsFailed = true;
        itsResult.itsOutOfSpace = OutOfSpace();
        if (!itsResult.itsOutOfSpace)
            UserInterface().ShowMessage("There was a problem writing the BTree files. (" +
                                        std::to_string(IsamError()) + ")");
    }
    // A half-written index on a full disk is of no use and takes the room of what is left.
    if (itsResult.itsOutOfSpace) {
        TGameIndex::Erase(fileName);
        UserInterface().ShowMessage(LoadMessage(kMsgNotEnoughDiskSpace));
    }
    itsResult.itsSeconds = (TickCount() - start) / 1000;
    ShowProgress();
    if (itsProgress != nullptr) itsProgress->ProcessMessages();
    if (itsClosingPauseMs > 0) Wait(itsClosingPauseMs);
    if (itsProgress != nullptr) itsProgress->Finish();
    CloseInput();
    if (itsShowResults) itsShowResults(itsResult);
    return itsResult;
}

bool TPGN2GM2Converter::HasRoom() const {
    int64_t free = FreeBytes(TGameIndex::BaseName(itsFileName) + ".GMX");
    return free < 0 || free >= kMinimumFreeBytes;
}

bool TPGN2GM2Converter::OutOfSpace() {
    return IsamOsError() == ENOSPC || IsamError() == isam::kShortWrite;
}

void TPGN2GM2Converter::ShowProgress() {
    if (itsProgress == nullptr) return;
    itsProgress->SetCounter(kLinesRead, LineCount());
    itsProgress->SetCounter(kGamesImported, itsResult.itsGamesConverted);
    itsProgress->SetText(1, Header().itsWhite);
    itsProgress->SetText(2, Header().itsBlack);
    itsProgress->SetText(3, Header().itsSite);
    itsProgress->SetPercent(PercentRead());
}

void TPGN2GM2Converter::TagsRead() {
    // Drawing the display for every game would cost more than reading it.
    if (itsResult.itsGamesConverted % 10 == 0) ShowProgress();
}

void TPGN2GM2Converter::ReadComment(bool) {
    TPGNGameReader::ReadComment(false);
}

void TPGN2GM2Converter::FinishGame() {
    ++itsResult.itsGamesConverted;
    const TPGNHeader& header = Header();
    int failed = itsIndex.AddGame(uint32_t(itsGameOffset), header.itsWhite, header.itsBlack, header.itsECO,
                                  TGameIndex::MoveString(MainLine(), MainLineLength()), header.itsDate);
    if (failed != 0 && OutOfSpace()) {
        itsResult.itsFailed = itsResult.itsOutOfSpace = true;
    } else if (failed != 0) {
        std::string text = "BTAddKey had an IsamError. (10" + std::to_string(failed) + "0)";
        if (failed == kMovesKey) text += " (" + std::to_string(IsamError()) + ")";
        UserInterface().ShowMessage(text);
        itsResult.itsFailed = true;
    } else if (itsResult.itsGamesConverted % kRoomCheckGames == 0 && !HasRoom()) {
        // The disk fills without a failed write while pages wait in memory; stop while the
        // index can still be closed and removed.
        itsResult.itsFailed = itsResult.itsOutOfSpace = true;
    }
    TPGNGameReader::FinishGame();
}

bool TPGN2GM2Converter::BuildIndex(const std::string& fileName, TConversionResult* result) {
    std::string control = TGameIndex::ControlFileName(fileName);
    // The control file is held from here until the new stamp is in it, so that a second build
    // cannot erase this one's files under it, nor a search read them half-built.
    TFile lock;
    int code = TGameIndex::LockForBuilding(fileName, lock);
    if (code == EWOULDBLOCK) {
        UserInterface().ShowMessage(TGameIndex::InUseText(fileName));
        return false;
    }
    if (code != 0) {
        UserInterface().ShowMessage(FileExists(control)
                                        ? "There was a problem erasing the control file " + control
                                        : "There was a problem opening to the control file " + control);
        return false;
    }
    TConversionResult outcome = Convert(fileName);
    if (result != nullptr) *result = outcome;
    if (!outcome.itsRan || outcome.itsFailed) {
        // Removed while still held: a file without a stamp would mean the same, but leave clutter.
        RemoveFile(control);
        return false;
    }
    TGameIndex::TControlStage stage = TGameIndex::TControlStage::kNone;
    if (TGameIndex::WriteControlFile(fileName, lock, &stage) == 0) return true;
    RemoveFile(control);
    const char* what =
        stage == TGameIndex::TControlStage::kOpen    ? "There was a problem opening to the control file "
        : stage == TGameIndex::TControlStage::kWrite ? "There was a problem writing to the control file "
                                                     : "There was a problem closing to the control file ";
    UserInterface().ShowMessage(what + control);
    return false;
}

} // namespace marvek
