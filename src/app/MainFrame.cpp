// The main window's behaviour: start-up, the book commands, the timers' ticks, the preferences
// and the orderly shutdown.
#include "src/app/MainFrame.h"

#include "src/book/Book2.h"
#include "src/bookwindow/BookWindow.h"
#include "src/platform/Errors.h"
#include "src/platform/File.h"
#include "src/platform/FileSystem.h"
#include "src/platform/Folders.h"
#include "src/platform/IniFile.h"
#include "src/platform/SettingsStore.h"
#include "src/services/MessageNumbers.h"
#include "src/services/Settings.h"
#include "src/services/StringTable.h"
#include "src/services/UserInterface.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace marvek {

namespace {

// Help topics the frame asks for.
constexpr int kHelpWelcome = 6259;
constexpr int kHelpRebuildBook = 6003;

constexpr const char* kOpenBooksFile = "MARVEK.INI";
constexpr const char* kOpenBooksSection = "OpenBooks";
// Only this many books come back at start, and only this many arguments are looked at.
constexpr int kMaxBooksAtStart = 9;
constexpr const char* kBookExtension = ".2MD";
// The game window's scratch book lives in the program folder and is never opened by hand.
constexpr const char* kGameWindowBook = "$GAME$";

std::string Upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

std::string FolderOf(const std::string& path) {
    return WithTrailingSlash(std::filesystem::path(path).parent_path().string());
}

std::string FileNameOf(const std::string& path) {
    return std::filesystem::path(path).filename().string();
}

// The extension of a file name as the open dialog's filter sees it: from its last '.', upper-cased.
std::string ExtensionOf(const std::string& path) {
    std::string name = FileNameOf(path);
    size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : Upper(name.substr(dot));
}

void ShowBookProblem(const EDatabaseProblem& problem) {
    UserInterface().ShowInformationBox("", problem.what(), problem.HelpContext());
}

void ShowWriteFailure(const std::string& what, const std::string& path, int error) {
    UserInterface().ShowMessage("The " + what + " could not be written to \"" + path +
                                "\": " + std::strerror(error) + ".");
}

// Restores the panel shown while a book opens, also when opening raises.
class TLoadingPanel {
public:
    explicit TLoadingPanel(TMainFrameView& view) : itsView(view) { itsView.ShowLoadingPanel(true); }
    ~TLoadingPanel() { itsView.ShowLoadingPanel(false); }
    TLoadingPanel(const TLoadingPanel&) = delete;
    TLoadingPanel& operator=(const TLoadingPanel&) = delete;

private:
    TMainFrameView& itsView;
};

} // namespace

TMainFrame::TMainFrame(TMainFrameView& view, TSettings& settings) : itsView(view), itsSettings(settings) {}

TMainFrame::~TMainFrame() {
    Destroy();
}

// ---- Life

void TMainFrame::Create() {
    try {
        itsStorage = std::make_unique<TStorageSession>();
        if (!itsStorage->SectionBufferReserved()) ShowInformation(0, kMsgEngineNoMemory2);
    } catch (const EMarvekError&) {
        ShowInformation(0, kMsgEngineNoMemory1);
    }
    itsView.EnableTimers(false);
    itsFreshInstallation = !FileExists(SettingsValuePath());
    try {
        LoadPreferences(itsSettings);
    } catch (const EMarvekError& failure) {
        // The program still runs on the factory values; the stored record is left for the user.
        UserInterface().ShowMessage(failure.what());
        itsSettings.FactorySettings();
    }
    CompleteFolders(itsSettings);
    CreateMissingFolders(itsSettings);
    // Filled-in folders are no change of this run: a folder set meanwhile by another process wins.
    if (itsSettings.HasStoredCopy()) itsSettings.RememberAsStored();
    SetLanguageOffset(itsSettings.LanguageOffset());
}

TWindowGeometry TMainFrame::InitialGeometry() const {
    TWindowGeometry geometry;
    geometry.itsLeft = itsSettings.MainWindowLeft();
    geometry.itsTop = itsSettings.MainWindowTop();
    geometry.itsWidth = itsSettings.MainWindowWidth();
    geometry.itsHeight = itsSettings.MainWindowHeight();
    int state = itsSettings.MainWindowState();
    geometry.itsState = state <= 2 ? static_cast<TWindowState>(state) : TWindowState::kNormal;
    // A place never changed from the factory's is no choice of the user's either (the command-line
    // tool may have written settings before the first start).
    TSettings factory;
    factory.FactorySettings();
    const bool factoryPlace =
        geometry.itsLeft == factory.MainWindowLeft() && geometry.itsTop == factory.MainWindowTop() &&
        geometry.itsWidth == factory.MainWindowWidth() && geometry.itsHeight == factory.MainWindowHeight() &&
        geometry.itsState == TWindowState::kNormal;
    geometry.itsFitScreen = itsFreshInstallation || factoryPlace;
    return geometry;
}

void TMainFrame::PlaceToolWindowsBesideTheBoard(int left, int top, int width, int height) {
    constexpr int kMargin = 24;
    const int right = left + width - kMargin;
    // The book window's board takes its left side; its list and line the right.
    const int commentWidth = std::min(itsSettings.CommentWindowWidth(), width / 2 - kMargin);
    itsSettings.SetCommentWindowWidth(commentWidth);
    itsSettings.SetCommentWindowLeft(right - commentWidth);
    itsSettings.SetCommentWindowTop(top + height - itsSettings.CommentWindowHeight() - kMargin);
    itsSettings.SetUciWindowLeft(right - itsSettings.UciWindowWidth());
    itsSettings.SetUciWindowTop(top + height / 5);
    itsSettings.SetWinboardWindowLeft(right - itsSettings.WinboardWindowWidth() - kMargin);
    itsSettings.SetWinboardWindowTop(top + height / 5 + kMargin);
}

void TMainFrame::FirstActivation(const std::vector<std::string>& arguments) {
    if (itsActivated) return;
    itsActivated = true;
    if (itsSettings.ShowWelcomeMessage()) {
        TWelcomeResult welcome = itsView.ShowWelcome();
        if (welcome.itsHelpFilePressed) itsView.ShowHelpContext(kHelpWelcome);
        if (welcome.itsDontShowAgain) itsSettings.SetShowWelcomeMessage(false);
    }
    itsView.SetShowHints(itsSettings.ShowHints());
    ReopenBooks();
    itsGameFiles.Read();
    OpenBooksFromArguments(arguments);
    ApplyPreferences();
    if (itsWindows.empty()) OpenBook();
}

void TMainFrame::Shutdown() {
    if (itsShutDown) return;
    itsShutDown = true;
    itsView.EnableTimers(false);
    WriteOpenBooks();
    WriteGameFiles();
    while (!itsWindows.empty()) DestroyBookWindow(*itsWindows.back());
    SavePreferences();
}

void TMainFrame::Destroy() {
    // Books close before the engine stops under them.
    itsActive = nullptr;
    itsWindows.clear();
    itsStorage.reset();
}

void TMainFrame::ReopenBooks() {
    TIniFile ini(ProgramFolder() + kOpenBooksFile);
    for (int n = 1; n <= kMaxBooksAtStart; ++n) {
        std::string key = "Book" + std::to_string(n);
        std::string path = ini.ReadString(kOpenBooksSection, key, "");
        if (path.empty() || !TBook2::Exists(path)) continue;
        bool readOnly = ini.ReadBool(kOpenBooksSection, key + "ReadOnly", false);
        if (FreeBytes(path) == 0) readOnly = true;
        if (TBookWindow* open = FindBookWindow(path)) {
            Activate(*open);
            continue;
        }
        OpenBookOffering(path, readOnly);
    }
}

void TMainFrame::OpenBooksFromArguments(const std::vector<std::string>& arguments) {
    size_t count = std::min<size_t>(arguments.size(), kMaxBooksAtStart);
    for (size_t i = 0; i < count; ++i) {
        const std::string& argument = arguments[i];
        size_t at = argument.find(kBookExtension);
        if (at == std::string::npos || !FileExists(argument)) continue;
        // Recorded at shutdown and read back from another folder: the path must not depend on this one.
        std::error_code error;
        std::filesystem::path absolute = std::filesystem::absolute(argument.substr(0, at), error);
        std::string path = error ? argument.substr(0, at) : absolute.lexically_normal().string();
        // A book already open (recorded at the last shutdown, or handed over twice) keeps its window.
        if (TBookWindow* open = FindBookWindow(path)) {
            Activate(*open);
            continue;
        }
        OpenBookOffering(path, FreeBytes(path) == 0);
    }
}

void TMainFrame::HandOverBooks(const std::vector<std::string>& books) {
    for (const std::string& book : books) {
        const auto seen = [&book](const std::vector<std::string>& list) {
            return std::find(list.begin(), list.end(), book) != list.end();
        };
        if (!seen(itsHandedOver) && !seen(itsHandOverTried)) itsHandedOver.push_back(book);
    }
    if (itsHandingOver) return;
    itsHandingOver = true;
    struct TDone {
        TMainFrame& itsFrame;
        ~TDone() {
            itsFrame.itsHandingOver = false;
            itsFrame.itsHandedOver.clear();
            itsFrame.itsHandOverTried.clear();
        }
    } done{*this};
    while (!itsHandedOver.empty()) {
        const std::string book = itsHandedOver.front();
        itsHandedOver.erase(itsHandedOver.begin());
        itsHandOverTried.push_back(book);
        OpenBooksFromArguments({book});
    }
}

void TMainFrame::WriteOpenBooks() {
    // The list is this program's to say at exit; the rest of the file is left to whoever wrote it.
    std::string path = ProgramFolder() + kOpenBooksFile;
    int error = TIniFile::Update(path, [this](TIniFile& ini) {
        ini.EraseSection(kOpenBooksSection);
        int n = 1;
        for (const auto& window : itsWindows) {
            std::string key = "Book" + std::to_string(n++);
            ini.WriteString(kOpenBooksSection, key, window->BookName());
            ini.WriteBool(kOpenBooksSection, key + "ReadOnly", window->ReadOnly());
        }
    });
    if (error != 0) ShowWriteFailure("list of open books", path, error);
}

void TMainFrame::WriteGameFiles() {
    int error = itsGameFiles.Write();
    if (error != 0) ShowWriteFailure("list of game files", TGameFileList::IniPath(), error);
}

// ---- Commands

void TMainFrame::NewBook() {
    // The dialog opens in the books folder, which may have been removed since the start.
    CreateFolder(itsSettings.BooksFolder());
    std::optional<std::string> chosen =
        itsView.ChooseNewBook(LoadMessage(kMsgNewChessBook), itsSettings.BooksFolder(), "");
    if (!chosen || chosen->empty()) return;
    CreateBookAt(*chosen);
    itsView.ShowCommentWindow();
}

TBookWindow* TMainFrame::CreateBookAt(const std::string& chosen) {
    std::string folder = FolderOf(chosen);
    itsSettings.SetBooksFolder(folder);
    std::string file = chosen;
    if (ExtensionOf(file) == kBookExtension)
        file.replace(file.size() - 4, 4, kBookExtension);
    else
        file += kBookExtension;
    // The book made is the name without its dots, so that is the file a replacement would lose.
    std::string path = TBook2::CleanBookName(file);
    if (FileNameOf(path).empty()) {
        UserInterface().ShowMessage("A book name needs more than dots.");
        return nullptr;
    }
    if (FileExists(path + kBookExtension) && !itsView.ConfirmReplaceBook(path + kBookExtension))
        return nullptr;
    if (!OpenBookWindowGuarded(path, true, false, false)) return nullptr;
    return FindBookWindow(path);
}

void TMainFrame::MakeBookOfGames(const std::string& gameFile) {
    CreateFolder(itsSettings.BooksFolder());
    std::string stem = FileNameOf(gameFile);
    stem = stem.substr(0, stem.rfind('.'));
    std::optional<std::string> chosen = itsView.ChooseNewBook(
        LoadMessage(kMsgNewChessBook), itsSettings.BooksFolder(), stem + kBookExtension);
    if (!chosen || chosen->empty()) return;
    TBookWindow* window = CreateBookAt(*chosen);
    itsView.ShowCommentWindow();
    if (window != nullptr) itsView.ImportGames(*window, gameFile);
}

void TMainFrame::OpenBook() {
    CreateFolder(itsSettings.BooksFolder());
    std::optional<TOpenBookChoice> choice =
        itsView.ChooseBookToOpen(LoadMessage(kMsgOpenChessBook), itsSettings.BooksFolder());
    if (!choice || choice->itsPath.empty()) return;
    const std::string& file = choice->itsPath;
    if (!FileExists(file)) {
        ShowInformation(0, kMsgFileDoesNotExist);
        return;
    }
    if (file.find(kGameWindowBook) != std::string::npos) {
        UserInterface().ShowMessage(
            "This file is a temporary file used by the Marvek program.  It cannot be opened.\r"
            "Ebooks are usually kept in the " +
            DefaultBooksFolder() + " folder.");
        return;
    }
    std::string extension = ExtensionOf(file);
    if (extension == kBookExtension) itsSettings.SetBooksFolder(FolderOf(file));
    if (extension == ".B8M") {
        ConvertOldBook(file);
        return;
    }
    if (extension != kBookExtension) {
        // A file of games chosen for a book: its games can make one.
        if (extension == ".PGN") {
            if (UserInterface().AskYesNo("\"" + FileNameOf(file) +
                                         "\" is a file of games, not a book.\rDo you want to make a new "
                                         "book of its games?"))
                MakeBookOfGames(file);
        } else {
            UserInterface().ShowMessage("\"" + FileNameOf(file) +
                                        "\" is not a book.  Books are the files named *" + kBookExtension +
                                        ".");
        }
        return;
    }
    std::string name = FileNameOf(file);
    std::string path = FolderOf(file) + name.substr(0, name.find('.'));
    if (TBookWindow* open = FindBookWindow(path)) {
        Activate(*open);
        return;
    }
    OpenBookOffering(path, choice->itsReadOnly || FreeBytes(file) == 0);
    itsView.ShowCommentWindow();
}

void TMainFrame::OpenBookOffering(const std::string& path, bool readOnly) {
    TOpenOutcome outcome = OpenBookWindowGuarded(path, false, readOnly, false);
    if (!outcome && outcome.itsReadOnlyPossible) {
        // Another program has the book open but only reads it; reading it here too is safe.
        if (UserInterface().AskYesNo("Do you want to open it read-only?"))
            OpenBookWindowGuarded(path, false, true, false);
    } else if (!outcome && outcome.itsRebuildMayHelp) {
        TAnswer answer =
            UserInterface().Ask("This book is damaged and should be rebuilt. Click Help for more "
                                "information.\rDo you want to rebuild the book now?",
                                TButtons::kYesNoCancel, TBoxKind::kConfirmation, kHelpRebuildBook);
        if (answer == TAnswer::kYes) {
            if (OpenBookWindowGuarded(path, false, false, true))
                UserInterface().ShowMessage("The book was rebuilt successfully.");
            else
                UserInterface().ShowMessage("The book could not be rebuilt.");
        }
    }
}

void TMainFrame::ConvertOldBook(const std::string&) {
    // The question is asked as it will be; the conversion itself comes with the old-format import.
    bool yes =
        UserInterface().AskYesNo("This book is in an older format. Create a new format book from it? \r"
                                 "(The original book will not be changed.)");
    if (yes) UserInterface().ShowMessage("Converting books of the older format is not available yet.");
}

void TMainFrame::CloseBook() {
    if (itsActive != nullptr) CloseBookWindow(*itsActive);
}

void TMainFrame::CloseBookWindow(TBookWindow& window) {
    DestroyBookWindow(window);
    if (itsWindows.empty()) itsView.HideCommentWindow();
}

void TMainFrame::PreferencesClosed(bool ok) {
    // Factory settings empty the books and games folders; New and Open book need them at once.
    if (ok) CompleteFolders(itsSettings);
    if (ok) ApplyPreferences();
    SavePreferences();
}

void TMainFrame::ApplyPreferences() {
    for (const auto& window : itsWindows) window->ApplyPreferences();
    itsView.SetShowHints(itsSettings.ShowHints());
}

void TMainFrame::SavePreferences() {
    TWindowGeometry geometry = itsView.MainWindowGeometry();
    itsSettings.SetMainWindowState(static_cast<int>(geometry.itsState));
    // A maximised or minimised window's bounds are not the ones to come back to.
    if (geometry.itsState == TWindowState::kNormal) {
        itsSettings.SetMainWindowLeft(geometry.itsLeft);
        itsSettings.SetMainWindowTop(geometry.itsTop);
        itsSettings.SetMainWindowWidth(geometry.itsWidth);
        itsSettings.SetMainWindowHeight(geometry.itsHeight);
    }
    try {
        marvek::SavePreferences(itsSettings);
    } catch (const EMarvekError& failure) {
        UserInterface().ShowMessage(failure.what());
    }
}

// ---- Timers

void TMainFrame::DelayedRefreshTimerTimer() {
    if (itsActive != nullptr) itsActive->DelayedRefresh();
}

void TMainFrame::TrainingTimerTimer() {
    if (itsActive != nullptr) itsActive->TrainingStep();
}

// ---- Book windows

TBookWindow& TMainFrame::OpenBookWindow(const std::string& path, bool create, bool readOnly, bool rebuild) {
    TWaitCursor wait;
    TLoadingPanel panel(itsView);
    itsView.ProcessPendingEvents();
    itsWindows.push_back(std::make_unique<TBookWindow>());
    TBookWindow& window = *itsWindows.back();
    try {
        itsView.AddBookWindow(window, TBookWindow::CaptionFor(path));
        itsActive = &window;
        itsView.UpdateMenuItems(true);
        window.OpenBook(path, {.itsNew = create,
                               .itsSafeSave = itsSettings.DatabaseSafety(),
                               .itsReadOnly = readOnly,
                               .itsRebuild = rebuild});
        window.Refresh();
    } catch (...) {
        DestroyBookWindow(window);
        throw;
    }
    return window;
}

TMainFrame::TOpenOutcome TMainFrame::OpenBookWindowGuarded(const std::string& path, bool create,
                                                           bool readOnly, bool rebuild) {
    TOpenOutcome outcome;
    try {
        OpenBookWindow(path, create, readOnly, rebuild);
        return outcome;
    } catch (const EDatabaseProblem& problem) {
        ShowBookProblem(problem);
        outcome.itsOpened = false;
        outcome.itsRebuildMayHelp = true;
        if (const auto* notOpened = dynamic_cast<const EBookNotOpened*>(&problem)) {
            outcome.itsRebuildMayHelp = notOpened->Failure() == TBookOpenFailure::kDamaged;
            outcome.itsReadOnlyPossible = notOpened->ReadOnlyPossible();
        }
        return outcome;
    }
}

void TMainFrame::DestroyBookWindow(TBookWindow& window) {
    auto found = std::find_if(itsWindows.begin(), itsWindows.end(),
                              [&window](const auto& held) { return held.get() == &window; });
    MARVEK_ASSERT(found != itsWindows.end());
    itsView.RemoveBookWindow(window);
    std::unique_ptr<TBookWindow> closing = std::move(*found);
    itsWindows.erase(found);
    // The view reports the window it activates next; until it does, the newest one stands in.
    if (itsActive == &window) itsActive = itsWindows.empty() ? nullptr : itsWindows.back().get();
    closing.reset();
    itsView.UpdateMenuItems(!itsWindows.empty());
}

void TMainFrame::Activate(TBookWindow& window) {
    itsView.ActivateBookWindow(window);
    itsActive = &window;
}

void TMainFrame::BookWindowActivated(TBookWindow* window) {
    auto found = std::find_if(itsWindows.begin(), itsWindows.end(),
                              [window](const auto& held) { return held.get() == window; });
    itsActive = found != itsWindows.end() ? window : nullptr;
}

TBookWindow* TMainFrame::FindBookWindow(const std::string& path) const {
    // A book is its main file: two names of it (a link, "..") are one book, and names that
    // differ only in case are two books, as the file system sees them.
    for (const auto& window : itsWindows)
        if (SameFile(window->BookName() + kBookExtension, path + kBookExtension)) return window.get();
    return nullptr;
}

} // namespace marvek
