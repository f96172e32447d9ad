// TRecordingBookDialogs: the book window's dialogs answered from a script, keeping what they were
// opened with.
#pragma once

#include "src/bookwindow/BookWindowDialogs.h"
#include "src/bookwindow/JumpList.h"

#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace marvek::test {

// TRecordingBookDialogs stores each dialog's inputs in a public field and answers from fields the
// test fills beforehand, so no real dialog is shown.
class TRecordingBookDialogs : public TBookWindowDialogs {
public:
    // Each entry is one press of OK with that name; nullopt is Cancel. The dialog stays open
    // while the check refuses, taking the next entry; with none left it is cancelled.
    bool EditPositionName(const std::string& oldName, const TNameCheck& check, std::string& name) override {
        itsRenameOpenedWith.push_back(oldName);
        // Entries the check refuses are used up. With {"a", "b", nullopt} and "a" refused, the
        // call returns "b" and leaves nullopt for the next call.
        while (!itsNameEntries.empty()) {
            const std::optional<std::string> entry = itsNameEntries.front();
            itsNameEntries.pop_front();
            if (!entry) return false;
            if (check(*entry)) {
                name = *entry;
                return true;
            }
        }
        // An empty queue answers as Cancel and leaves name unchanged.
        return false;
    }
    bool ChooseJumpName(TJumpList& list) override {
        itsJumpListShown = list.Names();
        itsJumpHighlightShown = list.Highlighted();
        // Without a scripted answer the jump list is cancelled.
        return itsJumpAnswer ? itsJumpAnswer(list) : false;
    }
    bool AskJumpName(std::string& text) override {
        // With no scripted text the answer is Cancel, and text is left as it was.
        if (!itsJumpText) return false;
        text = *itsJumpText;
        return true;
    }
    bool SetupPosition(TBook2& /*book*/, const TPackedPosition& board, TPackedPosition& result,
                       std::string& name) override {
        // The board is recorded even when the answer is Cancel.
        itsSetupOpenedWith = board;
        if (!itsSetupResult) return false;
        result = *itsSetupResult;
        name = itsSetupName;
        return true;
    }
    std::optional<std::string> ChooseBookFile(const std::string& title, const std::string& folder,
                                              const std::string& fileName) override {
        // Stored in the order title, folder, file name.
        itsFileDialog = {title, folder, fileName};
        return itsChosenFile;
    }
    void ShowBookStatistics(const TBookStatistics& statistics) override { itsStatistics = statistics; }
    void SetCaption(const std::string& caption) override { itsCaption = caption; }
    void CloseWindow() override { ++itsCloses; }
    bool WhiteAtBottom() const override { return itsWhiteAtBottom; }
    void SetWhiteAtBottom(bool on) override { itsWhiteAtBottom = on; }

    std::deque<std::optional<std::string>> itsNameEntries;
    std::vector<std::string> itsRenameOpenedWith;
    std::function<bool(TJumpList&)> itsJumpAnswer;
    std::vector<std::string> itsJumpListShown;
    // Stays at -2 until ChooseJumpName overwrites it.
    int itsJumpHighlightShown = -2;
    std::optional<std::string> itsJumpText;
    std::optional<TPackedPosition> itsSetupOpenedWith;
    std::optional<TPackedPosition> itsSetupResult;
    std::string itsSetupName;
    std::vector<std::string> itsFileDialog;
    std::optional<std::string> itsChosenFile;
    std::optional<TBookStatistics> itsStatistics;
    std::string itsCaption;
    int itsCloses = 0;
    // SetWhiteAtBottom changes what WhiteAtBottom later reports; it starts as true.
    bool itsWhiteAtBottom = true;
};

} // namespace marvek::test
