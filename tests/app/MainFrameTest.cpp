// The main window's behaviour: start-up, the book commands and the shutdown, against a recording
// view and real books in a scratch folder.

#include "src/app/MainFrame.h"

#include "src/book/Book2.h"
#include "src/book/PositionRecord.h"
#include "src/bookwindow/BookWindow.h"
#include "src/platform/Errors.h"
#include "src/platform/File.h"
#include "src/platform/FileSystem.h"
#include "src/platform/Folders.h"
#include "src/platform/IniFile.h"
#include "src/services/MessageNumbers.h"
#include "src/services/Settings.h"
#include "src/services/StringTable.h"
#include "src/storage/StorageSession.h"
#include "tests/support/ChessFixtures.h"
#include "tests/support/FileHelpers.h"
#include "tests/support/RecordingUserInterface.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <unistd.h>

namespace marvek::test {
namespace {

using testsupport::TRecordingUserInterface;
using testsupport::TScopedEnvironment;
using testsupport::TScratchFolder;

// Records what the frame asks of its window and answers its dialogs from a script.
class TRecordingView : public TMainFrameView {
public:
    // Keeps each window's caption by its address, because RemoveBookWindow and ActivateBookWindow
    // get only the window and must log the same name that was added.
    void AddBookWindow(TBookWindow& window, const std::string& caption) override {
        itsCaptions[&window] = caption;
        Log("add " + caption);
    }
    // operator[] on the map means a window never added is logged as "remove " with an empty name
    // rather than failing; a test that expects a name therefore shows that the window was added
    // first.
    void RemoveBookWindow(TBookWindow& window) override { Log("remove " + itsCaptions[&window]); }
    void ActivateBookWindow(TBookWindow& window) override { Log("activate " + itsCaptions[&window]); }
    void ShowLoadingPanel(bool visible) override { Log(visible ? "panel on" : "panel off"); }
    // Stands where the real event loop would run. "events" is logged before the hook, so a test
    // can run code here that the loop would deliver, such as another start of the program handing
    // over books, and still see it after "events".
    void ProcessPendingEvents() override {
        Log("events");
        if (itsOnEvents) itsOnEvents();
    }
    // " as <name>" is logged only when the frame suggests a file name. The answer is the next
    // scripted entry, and an empty script answers nullopt, the same as a cancelled dialog.
    std::optional<std::string> ChooseNewBook(const std::string& title, const std::string& folder,
                                             const std::string& fileName) override {
        Log("choose new " + title + " in " + folder + (fileName.empty() ? "" : " as " + fileName));
        return Next(itsNewBooks);
    }
    // As with ChooseNewBook, an unscripted call answers nullopt, so a frame that offers this
    // dialog when the test did not expect it sees a cancel rather than a crash.
    std::optional<TOpenBookChoice> ChooseBookToOpen(const std::string& title,
                                                    const std::string& folder) override {
        Log("choose open " + title + " in " + folder);
        return Next(itsOpenBooks);
    }
    // Names the window by its own Caption() rather than by the stored map, so the test can compare
    // this line with BookWindows()[0]->Caption() directly.
    void ImportGames(TBookWindow& window, const std::string& pgnFile) override {
        itsLog.push_back("import " + pgnFile + " into " + window.Caption());
    }
    // Gives the same answer to every call; tests that need both answers set the field again before
    // each call.
    bool ConfirmReplaceBook(const std::string& fileName) override {
        Log("confirm " + fileName);
        return itsConfirmReplace;
    }
    TWelcomeResult ShowWelcome() override {
        Log("welcome");
        return itsWelcome;
    }
    void ShowHelpContext(int context) override { Log("help " + std::to_string(context)); }
    void ShowCommentWindow() override { Log("comments on"); }
    void HideCommentWindow() override { Log("comments off"); }
    void SetShowHints(bool show) override { Log(show ? "hints on" : "hints off"); }
    void UpdateMenuItems(bool haveBookWindows) override { Log(haveBookWindows ? "menu on" : "menu off"); }
    void EnableTimers(bool enabled) override { Log(enabled ? "timers on" : "timers off"); }
    // Shutdown is expected to store this geometry, so tests set itsGeometry before calling
    // Shutdown.
    TWindowGeometry MainWindowGeometry() const override { return itsGeometry; }

    // Finds the entry anywhere in the log, whatever its order. Tests that care about order compare
    // itsLog.back() or the whole vector instead.
    bool Saw(const std::string& entry) const {
        return std::find(itsLog.begin(), itsLog.end(), entry) != itsLog.end();
    }

    std::vector<std::string> itsLog;
    // One std::function is called from both this hook and a box hook in the hand-over test, so it
    // has to be safe to call more than once.
    std::function<void()> itsOnEvents; // what the event loop delivers meanwhile
    // Consumed front to back, one entry per ChooseNewBook call; a nullopt entry stands for a
    // cancel placed at a chosen point in the script.
    std::deque<std::optional<std::string>> itsNewBooks;
    std::deque<std::optional<TOpenBookChoice>> itsOpenBooks;
    // The answer ConfirmReplaceBook gives when a new book would replace an existing file.
    bool itsConfirmReplace = false;
    TWelcomeResult itsWelcome;
    TWindowGeometry itsGeometry;

private:
    void Log(const std::string& entry) { itsLog.push_back(entry); }
    // Takes and removes the front answer. On an empty deque it gives nullopt instead of calling
    // front(), which would be undefined behaviour on an empty deque.
    template <typename T>
    static std::optional<T> Next(std::deque<std::optional<T>>& script) {
        if (script.empty()) return std::nullopt;
        std::optional<T> next = script.front();
        script.pop_front();
        return next;
    }

    // Filled only by AddBookWindow; entries are never erased, so a removed window's caption stays
    // in the map.
    std::map<const TBookWindow*, std::string> itsCaptions;
};

// Each test starts with a created frame whose home, configuration and books live in scratch
// folders. The environment variables point the program's INI files at itsHome and itsConfig for as
// long as the fixture lives.
class MainFrameTest : public ::testing::Test {
protected:
    void SetUp() override { StartFrame(); }
    // The frame is destroyed before the free-space seam is reset, and the reset stops the zero
    // free space set by one test from reaching the next.
    void TearDown() override {
        itsFrame.reset();
        FreeSpaceSeam().Reset();
    }

    // A frame as the program makes it at start, the welcome message switched off.
    void StartFrame() {
        // Resetting first destroys the old frame before the new one is built. Assigning
        // make_unique alone would construct the new frame while the old one still existed.
        itsFrame.reset();
        itsFrame = std::make_unique<TMainFrame>(itsView, itsSettings);
        itsFrame->Create();
        // Switched off after Create, so the first start still sees its stored value. The welcome
        // test turns it back on when it needs the dialog.
        itsSettings.SetShowWelcomeMessage(false);
    }

    // An empty book, or one holding the start position and the positions of a few moves.
    std::string MakeBook(const std::string& name, int positions = 0) {
        // The book is named without an extension; its files are this path plus extensions such as
        // ".2MD", ".2MX" and ".2MS", which the tests add by hand.
        std::string path = itsBooks / name;
        TBook2 book;
        EXPECT_TRUE(book.Create(path));
        book.Open(path, false, false);
        // positions must be at most five, the length of this table. Entry i is the line played
        // from the start position; "" is the start itself. Example: positions 3 stores the start,
        // the position after e4 and the position after e4 e5.
        const char* lines[] = {"", "e4", "e4 e5", "d4", "c4"};
        for (int i = 0; i < positions; ++i) {
            TPositionRecord record;
            record.SetPosition(testsupport::PositionAfter(lines[i]));
            book.UpdateEverything(record, nullptr);
        }
        // Closing releases the files. A TBook2 still holding them makes the frame report the book
        // as open in another program, as the held-book test shows.
        book.Close();
        return path;
    }

    // In the order the frame keeps its windows, which the tests expect to be the order of opening.
    std::vector<std::string> Captions() const {
        std::vector<std::string> captions;
        for (const auto& window : itsFrame->BookWindows()) captions.push_back(window->Caption());
        return captions;
    }
    // The INI files sit in itsHome because MARVEK_HOME points there.
    std::string IniPath(const char* file) const { return itsHome / file; }
    // Queues one answer for the next open dialog; OpenBook then opens that file as if the user had
    // picked it.
    void ChooseToOpen(const std::string& file, bool readOnly = false) {
        itsView.itsOpenBooks.push_back(TOpenBookChoice{file, readOnly});
    }

    // Declared before the environment variables that use their paths, so the folders exist when
    // the variables are set. Members are destroyed in reverse order, so the frame goes first and
    // the folders are removed last.
    TScratchFolder itsHome;
    TScratchFolder itsConfig;
    TScratchFolder itsBooks;
    TScopedEnvironment itsHomeVariable{"MARVEK_HOME", itsHome.Path()};
    TScopedEnvironment itsConfigVariable{"XDG_CONFIG_HOME", itsConfig.Path()};
    // Records the message boxes shown (itsShown) and answers questions from itsAnswers; the tests
    // read it through Texts() and the recorded kind and help context of each box.
    TRecordingUserInterface itsUi;
    TRecordingView itsView;
    TSettings itsSettings;
    std::unique_ptr<TMainFrame> itsFrame;
};

// Eleven books are opened and only Book2 is read-only (n == 2). Every one is written to the book
// list, but at the next start the expected captions stop at Book9, and Book3 is missing because
// its file is removed below.
TEST_F(MainFrameTest, EveryOpenBookIsRecordedButNineComeBack) {
    std::vector<std::string> paths;
    for (int n = 1; n <= 11; ++n) {
        paths.push_back(MakeBook("Book" + std::to_string(n)));
        // The third argument is the read-only choice that the book list stores as "BookNReadOnly".
        itsFrame->OpenBookWindow(paths.back(), false, n == 2, false);
    }
    itsFrame->Shutdown();
    EXPECT_TRUE(itsFrame->BookWindows().empty());
    // The last thing Shutdown tells the view is that no book windows are left.
    EXPECT_EQ(itsView.itsLog.back(), "menu off");
    // Closed last to first.
    auto first = std::find(itsView.itsLog.begin(), itsView.itsLog.end(), "remove Book11");
    ASSERT_NE(first, itsView.itsLog.end());
    // Exactly one log entry lies between two removals, so Book10 is removed right after Book11.
    EXPECT_EQ(*(first + 2), "remove Book10");

    TIniFile ini(IniPath("MARVEK.INI"));
    // Two keys per book, the path and the ReadOnly flag: 11 × 2 = 22.
    EXPECT_EQ(ini.ReadSection("OpenBooks").size(), 22u);
    EXPECT_EQ(ini.ReadString("OpenBooks", "Book11", ""), paths[10]);
    EXPECT_TRUE(ini.ReadBool("OpenBooks", "Book2ReadOnly", false));
    EXPECT_FALSE(ini.ReadBool("OpenBooks", "Book1ReadOnly", true));

    // A book removed since is skipped without a word; the tenth and eleventh stay closed.
    RemoveFile(paths[2] + ".2MD");
    StartFrame();
    // An empty argument list means that only the recorded books are reopened.
    itsFrame->FirstActivation({});
    EXPECT_EQ(Captions(), (std::vector<std::string>{"Book1", "Book2", "Book4", "Book5", "Book6", "Book7",
                                                    "Book8", "Book9"}));
    EXPECT_TRUE(itsFrame->BookWindows()[1]->ReadOnly());
    EXPECT_FALSE(itsFrame->BookWindows()[0]->ReadOnly());
    // Because books came back, the frame does not offer the open dialog.
    EXPECT_FALSE(itsView.Saw("choose open Open Chess Book in " + itsSettings.BooksFolder()));
    EXPECT_TRUE(itsUi.itsShown.empty());
}

// The list is read in index order and stops at the first missing index. PGNFile3 comes after a gap
// at index 2, so only two files are read; PGNFileChecked1 is absent, so file 1 counts as
// unchecked.
TEST_F(MainFrameTest, TheGameFileListComesAndGoesThroughGamesIni) {
    TIniFile games(IniPath("GAMES.INI"));
    games.WriteString("GameFiles", "PGNFile0", "/games/a.pgn");
    games.WriteBool("GameFiles", "PGNFileChecked0", true);
    games.WriteString("GameFiles", "PGNFile1", "/games/b.pgn");
    games.WriteString("GameFiles", "PGNFile3", "/games/after the gap.pgn");
    games.WriteString("Other", "Kept", "yes");
    // No book is recorded, so FirstActivation offers the open dialog; this nullopt answers it as a
    // cancel.
    itsView.itsOpenBooks.push_back(std::nullopt);
    itsFrame->FirstActivation({});
    ASSERT_EQ(itsFrame->GameFiles().Count(), 2u);
    EXPECT_EQ(itsFrame->GameFiles().Name(0), "/games/a.pgn");
    EXPECT_TRUE(itsFrame->GameFiles().IsChecked(0));
    EXPECT_FALSE(itsFrame->GameFiles().IsChecked(1));
    // No book came back, so the open dialog was offered.
    EXPECT_EQ(itsView.itsLog.back(), "choose open Open Chess Book in " + itsSettings.BooksFolder());

    // After these two calls the list is b.pgn then c.pgn. Written back, they become indices 0 and
    // 1, c.pgn is checked, and the stale PGNFile3 key is gone, since only four keys remain.
    itsFrame->GameFiles().Remove({0});
    itsFrame->GameFiles().Add("/games/c.pgn");
    itsFrame->Shutdown();
    TIniFile written(IniPath("GAMES.INI"));
    EXPECT_EQ(written.ReadSection("GameFiles"),
              (std::vector<std::string>{"PGNFile0", "PGNFileChecked0", "PGNFile1", "PGNFileChecked1"}));
    EXPECT_EQ(written.ReadString("GameFiles", "PGNFile1", ""), "/games/c.pgn");
    EXPECT_TRUE(written.ReadBool("GameFiles", "PGNFileChecked1", false));
    // Other sections of GAMES.INI survive the rewrite of GameFiles.
    EXPECT_EQ(written.ReadString("Other", "Kept", ""), "yes");
}

// Another process's TSettings, game list and INI section are changed between start-up and
// shutdown. After Shutdown, both its changes and the frame's own must be in the files, so the
// frame cannot simply overwrite them with what it read at start.
TEST_F(MainFrameTest, ShutdownKeepsWhatOthersChangedWhileItRan) {
    itsView.itsOpenBooks.push_back(std::nullopt);
    itsFrame->FirstActivation({});
    // While the program runs, the command-line tool changes a setting and adds a game file.
    TSettings tool;
    LoadPreferences(tool);
    tool.SetKnightLetter('S');
    SavePreferences(tool);
    TGameFileList toolFiles;
    toolFiles.Read();
    toolFiles.Add("/games/tool.pgn");
    // Write reports success as 0.
    ASSERT_EQ(toolFiles.Write(), 0);
    TIniFile(IniPath("MARVEK.INI")).WriteString("Tool", "Kept", "yes");

    itsSettings.SetSortCandidates(2);
    // Only the left edge is checked below; a normal state lets the place be stored, as the next
    // test shows.
    itsView.itsGeometry = {21, 22, 600, 400, TWindowState::kNormal};
    itsFrame->GameFiles().Add("/games/own.pgn");
    itsFrame->OpenBookWindow(MakeBook("Open"), false, false, false);
    itsFrame->Shutdown();
    EXPECT_TRUE(itsUi.itsShown.empty());

    TSettings stored;
    LoadPreferences(stored);
    EXPECT_EQ(stored.KnightLetter(), 'S');
    EXPECT_EQ(stored.SortCandidates(), 2);
    EXPECT_EQ(stored.MainWindowLeft(), 21);
    EXPECT_FALSE(stored.ShowWelcomeMessage());
    TGameFileList files;
    files.Read();
    ASSERT_EQ(files.Count(), 2u);
    // The tool's file comes first and the frame's own addition follows it.
    EXPECT_EQ(files.Name(0), "/games/tool.pgn");
    EXPECT_EQ(files.Name(1), "/games/own.pgn");
    TIniFile books(IniPath("MARVEK.INI"));
    EXPECT_EQ(books.ReadString("Tool", "Kept", ""), "yes");
    EXPECT_EQ(books.ReadString("OpenBooks", "Book1", ""), itsBooks / "Open");
}

// With the welcome message on and both welcome answers true, FirstActivation is expected to open
// the help context shown, log "hints off" from the stored setting, and switch the message off.
TEST_F(MainFrameTest, TheWelcomeDialogLeadsToHelpAndCanBeSwitchedOff) {
    itsSettings.SetShowWelcomeMessage(true);
    itsSettings.SetShowHints(false);
    itsView.itsWelcome = {true, true};
    itsFrame->FirstActivation({});
    EXPECT_TRUE(itsView.Saw("help 6259"));
    EXPECT_TRUE(itsView.Saw("hints off"));
    EXPECT_FALSE(itsSettings.ShowWelcomeMessage());
    EXPECT_TRUE(itsFrame->FirstActivationDone());
    size_t logged = itsView.itsLog.size();
    // A second FirstActivation adds nothing to the log: the frame runs it only once.
    itsFrame->FirstActivation({});
    EXPECT_EQ(itsView.itsLog.size(), logged);
}

// A normal window stores its left edge (40). A maximized one stores only its state and leaves the
// earlier left edge of 3. In both cases the next frame's InitialGeometry returns what was stored.
TEST_F(MainFrameTest, TheWindowPlaceIsSavedOnlyWhenNormal) {
    struct TCase {
        TWindowState itsState;
        int32_t itsExpectedLeft;
    };
    for (TCase c : {TCase{TWindowState::kNormal, 40}, TCase{TWindowState::kMaximized, 3}}) {
        SCOPED_TRACE(static_cast<int>(c.itsState));
        // A fresh frame for each case; the previous case's Shutdown has already stored its
        // preferences.
        StartFrame();
        itsSettings.SetMainWindowLeft(3);
        itsView.itsGeometry = {40, 50, 600, 400, c.itsState};
        itsFrame->Shutdown();
        TSettings stored;
        LoadPreferences(stored);
        EXPECT_EQ(stored.MainWindowState(), static_cast<int>(c.itsState));
        EXPECT_EQ(stored.MainWindowLeft(), c.itsExpectedLeft);
        EXPECT_FALSE(stored.ShowWelcomeMessage());
        StartFrame();
        EXPECT_EQ(itsFrame->InitialGeometry().itsState, c.itsState);
        EXPECT_EQ(itsFrame->InitialGeometry().itsLeft, c.itsExpectedLeft);
    }
}

// With MARVEK.INI made read-only, writing the book list fails. The frame is expected to show one
// box naming the file in quotes, and still close every window and store the window geometry.
TEST_F(MainFrameTest, AnUnwritableBookListIsReportedAndTheShutdownGoesOn) {
    std::string path = MakeBook("Kept");
    itsFrame->OpenBookWindow(path, false, false, false);
    // Writing the key first ensures MARVEK.INI exists before it is made read-only.
    TIniFile(IniPath("MARVEK.INI")).WriteString("OpenBooks", "Book1", "/old");
    ASSERT_EQ(SetReadOnly(IniPath("MARVEK.INI")), 0);
    itsView.itsGeometry = {11, 12, 500, 300, TWindowState::kNormal};
    itsFrame->Shutdown();
    ASSERT_EQ(itsUi.itsShown.size(), 1u);
    EXPECT_NE(itsUi.itsShown[0].itsText.find("\"" + IniPath("MARVEK.INI") + "\""), std::string::npos)
        << itsUi.itsShown[0].itsText;
    EXPECT_TRUE(itsFrame->BookWindows().empty());
    TSettings stored;
    LoadPreferences(stored);
    EXPECT_EQ(stored.MainWindowLeft(), 11);
}

// A missing file, the program's own temporary file, and a book in the older format (answered No,
// then Yes) all leave no window open. The older book is never changed and no .2MD is made from it.
// "\r" separates the lines of a box text.
TEST_F(MainFrameTest, OpenBookRefusesWhatIsNoBook) {
    std::string old = itsBooks / "OLD.B8M";
    std::string game = itsHome / "$GAME$.2MD";
    testsupport::WriteWholeFile(old, "old book");
    testsupport::WriteWholeFile(game, "scratch");
    const std::string gameText = "This file is a temporary file used by the Marvek program.  It cannot be "
                                 "opened.\rEbooks are usually kept in the " +
                                 DefaultBooksFolder() + " folder.";
    const std::string convert = "This book is in an older format. Create a new format book from it? \r(The "
                                "original book will not be changed.)";
    struct TCase {
        std::string itsFile;
        std::deque<TAnswer> itsAnswers;
        std::vector<std::string> itsShown;
    };
    const TCase cases[] = {
        {itsBooks / "Missing.2MD", {}, {"This file does not exist."}},
        {game, {}, {gameText}},
        {old, {TAnswer::kNo}, {convert}},
        {old, {TAnswer::kYes}, {convert, "Converting books of the older format is not available yet."}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.itsFile);
        // Boxes and answers are reset for each case, so Texts() shows only what this case caused.
        itsUi.itsShown.clear();
        itsUi.itsAnswers = c.itsAnswers;
        ChooseToOpen(c.itsFile);
        itsFrame->OpenBook();
        EXPECT_EQ(itsUi.Texts(), c.itsShown);
        EXPECT_TRUE(itsFrame->BookWindows().empty());
    }
    EXPECT_EQ(testsupport::ReadWholeFile(old), "old book");
    EXPECT_FALSE(FileExists(itsBooks / "OLD.2MD"));
}

// A PGN file chosen as a book is offered as the games of a new one; any other file is no book.
TEST_F(MainFrameTest, AGameFileChosenAsABookCanMakeOne) {
    const std::string games = itsBooks / "Sicilian.pgn";
    testsupport::WriteWholeFile(games, "[White \"A\"]\n\n1. e4 c5 *\n");
    const std::string question = "\"Sicilian.pgn\" is a file of games, not a book.\rDo you want to make a "
                                 "new book of its games?";
    itsUi.itsAnswers = {TAnswer::kNo};
    ChooseToOpen(games);
    itsFrame->OpenBook();
    EXPECT_EQ(itsUi.Texts(), std::vector<std::string>{question});
    EXPECT_TRUE(itsFrame->BookWindows().empty());

    itsUi.itsShown.clear();
    itsUi.itsAnswers = {TAnswer::kYes};
    itsView.itsNewBooks.push_back(itsBooks / "Sicilian.2MD");
    const std::string folder = itsSettings.BooksFolder();
    // Cleared so the checks below see only what the Yes answer caused.
    itsView.itsLog.clear();
    ChooseToOpen(games);
    itsFrame->OpenBook();
    EXPECT_EQ(itsUi.Texts(), std::vector<std::string>{question});
    ASSERT_EQ(itsFrame->BookWindows().size(), 1u);
    EXPECT_NE(std::find(itsView.itsLog.begin(), itsView.itsLog.end(),
                        "choose new " + LoadMessage(kMsgNewChessBook) + " in " + folder + " as Sicilian.2MD"),
              itsView.itsLog.end());
    EXPECT_EQ(itsView.itsLog.back(), "import " + games + " into " + itsFrame->BookWindows()[0]->Caption());

    itsUi.itsShown.clear();
    const std::string text = itsBooks / "notes.txt";
    testsupport::WriteWholeFile(text, "notes");
    ChooseToOpen(text);
    itsFrame->OpenBook();
    EXPECT_EQ(itsUi.Texts(),
              std::vector<std::string>{"\"notes.txt\" is not a book.  Books are the files named *.2MD."});
}

// Opening picks the book by its .2MD file, but BookName is the path without the extension. The
// books folder follows the folder of the chosen file, and the comment window is shown last. Every
// wait started while opening has ended, so the wait depth is back to 0.
TEST_F(MainFrameTest, OpenBookOpensOnceAndThenOnlyActivates) {
    std::string path = MakeBook("Repertoire", 2);
    ChooseToOpen(path + ".2MD");
    itsFrame->OpenBook();
    ASSERT_EQ(Captions(), std::vector<std::string>{"Repertoire"});
    EXPECT_EQ(itsFrame->BookWindows()[0]->BookName(), path);
    EXPECT_EQ(itsFrame->BookWindows()[0]->PositionCount(), 2);
    EXPECT_EQ(itsSettings.BooksFolder(), itsBooks.Path());
    EXPECT_EQ(itsView.itsLog.back(), "comments on");
    EXPECT_EQ(itsUi.itsWaitDepth, 0);

    std::string other = MakeBook("Other");
    itsFrame->OpenBookWindow(other, false, false, false);
    // The same book chosen again only activates its window and shows no box.
    ChooseToOpen(path + ".2MD");
    itsFrame->OpenBook();
    EXPECT_EQ(Captions(), (std::vector<std::string>{"Repertoire", "Other"}));
    EXPECT_TRUE(itsView.Saw("activate Repertoire"));
    EXPECT_EQ(itsFrame->ActiveBookWindow(), itsFrame->BookWindows()[0].get());
    EXPECT_TRUE(itsUi.itsShown.empty());

    // Closing follows the active window; the comment window goes with the last book.
    itsFrame->CloseBook();
    EXPECT_EQ(Captions(), std::vector<std::string>{"Other"});
    EXPECT_FALSE(itsView.Saw("comments off"));
    // The second CloseBook closes the window the frame takes as active, so Other is activated
    // first.
    itsFrame->BookWindowActivated(itsFrame->BookWindows()[0].get());
    itsFrame->CloseBook();
    EXPECT_EQ(itsFrame->ActiveBookWindow(), nullptr);
    EXPECT_EQ(itsView.itsLog.back(), "comments off");
    itsFrame->DelayedRefreshTimerTimer(); // nothing to tick
    // With no window left, both calls must do nothing.
    itsFrame->CloseBook();
}

// A book is found by its file: another name of it activates its window; a book whose name
// differs only in case is another book.
TEST_F(MainFrameTest, OneBookIsOneFileWhateverItsNameAndCaseIsPartOfTheName) {
    std::string path = MakeBook("Repertoire", 2);
    std::string upper = MakeBook("REPERTOIRE");
    itsFrame->OpenBookWindow(path, false, false, false);
    // The folder must exist for "sub/.." to resolve on POSIX.
    std::filesystem::create_directory(itsBooks / "sub");
    for (const std::string& other : {itsBooks / "sub/../Repertoire.2MD", upper + ".2MD"}) {
        ChooseToOpen(other);
        itsFrame->OpenBook();
    }
    EXPECT_EQ(Captions(), (std::vector<std::string>{"Repertoire", "REPERTOIRE"}));
    // A symbolic link is a third name of the same file and must also only activate.
    std::filesystem::create_symlink(path + ".2MD", itsBooks / "Linked.2MD");
    ChooseToOpen(itsBooks / "Linked.2MD");
    itsFrame->OpenBook();
    EXPECT_EQ(Captions(), (std::vector<std::string>{"Repertoire", "REPERTOIRE"}));
    EXPECT_EQ(itsFrame->ActiveBookWindow(), itsFrame->BookWindows()[0].get());
}

// With zero free space on the books folder, every book opens read-only without a box: the one
// recorded in the book list, the one named in the arguments and the one chosen. The argument
// naming a missing file is skipped without a word.
TEST_F(MainFrameTest, BooksOnMediaWithoutFreeSpaceOpenReadOnly) {
    std::string chosen = MakeBook("Chosen");
    std::string recorded = MakeBook("Recorded");
    std::string named = MakeBook("Named");
    TIniFile(IniPath("MARVEK.INI")).WriteString("OpenBooks", "Book1", recorded);
    FreeSpaceSeam().Set(itsBooks.Path(), 0);

    itsFrame->FirstActivation({"multi", named + ".2MD", itsBooks / "NotThere.2MD"});
    ChooseToOpen(chosen + ".2MD");
    itsFrame->OpenBook();
    ASSERT_EQ(Captions(), (std::vector<std::string>{"Recorded", "Named", "Chosen"}));
    for (const auto& window : itsFrame->BookWindows()) EXPECT_TRUE(window->ReadOnly()) << window->Caption();
    EXPECT_TRUE(itsUi.itsShown.empty());

    FreeSpaceSeam().Reset();
    // Chosen is the active window here; once it is closed and the seam reset, the same book opens
    // writable.
    itsFrame->CloseBook();
    ChooseToOpen(chosen + ".2MD");
    itsFrame->OpenBook();
    EXPECT_FALSE(itsFrame->BookWindows().back()->ReadOnly());
}

TEST_F(MainFrameTest, ADamagedBookIsOfferedARebuild) {
    struct TCase {
        const char* itsName;
        const char* itsDamagedFile;
        bool itsRebuildBlocked; // a folder where the rebuild puts its working copy
        TAnswer itsAnswer;
        const char* itsOutcome; // nullptr: no rebuild tried
        bool itsOpen;
    };
    const TCase cases[] = {
        {"Rebuilt", ".2MX", false, TAnswer::kYes, "The book was rebuilt successfully.", true},
        {"Declined", ".2MD", false, TAnswer::kNo, nullptr, false},
        {"Lost", ".2MD", true, TAnswer::kYes, "The book could not be rebuilt.", false},
        {"Garbage", ".2MX", false, TAnswer::kYes, "The book was rebuilt successfully.", true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.itsName);
        std::string path = MakeBook(c.itsName, 3);
        if (std::string(c.itsName) == "Garbage") {
            // A whole file of noise, as a copy gone wrong leaves it.
            std::string noise(3000, '\0');
            // A fixed seed and a linear congruential step give the same 3000 bytes on every run;
            // the top eight bits of each new state become one byte.
            uint32_t state = 12345;
            for (char& byte : noise) byte = char((state = state * 1103515245u + 12345u) >> 24);
            testsupport::WriteWholeFile(path + c.itsDamagedFile, noise);
        } else {
            // Overwrites the first 16 bytes with 0xFF and leaves the file's length as it was.
            testsupport::PatchFile(path + c.itsDamagedFile, 0, std::string(16, '\xff'));
        }
        if (c.itsRebuildBlocked) {
            ASSERT_EQ(CreateFolder(path + ".2MS"), 0);
        }
        itsUi.itsShown.clear();
        itsUi.itsAnswers = {c.itsAnswer};
        ChooseToOpen(path + ".2MD");
        itsFrame->OpenBook();

        ASSERT_GE(itsUi.itsShown.size(), 2u);
        EXPECT_EQ(itsUi.itsShown[0].itsKind, "information");
        EXPECT_EQ(itsUi.itsShown[0].itsHelpContext, EDatabaseProblem::kDefaultHelpContext);
        EXPECT_EQ(itsUi.itsShown[1].itsKind, "question");
        EXPECT_EQ(itsUi.itsShown[1].itsText,
                  "This book is damaged and should be rebuilt. Click Help for more "
                  "information.\rDo you want to rebuild the book now?");
        EXPECT_EQ(itsUi.itsShown[1].itsHelpContext, 6003);
        if (c.itsOutcome != nullptr) {
            EXPECT_EQ(itsUi.itsShown.back().itsText, c.itsOutcome);
        } else {
            EXPECT_EQ(itsUi.itsShown.size(), 2u);
        }
        EXPECT_EQ(itsFrame->FindBookWindow(path) != nullptr, c.itsOpen);
        if (c.itsOpen) {
            EXPECT_EQ(itsFrame->FindBookWindow(path)->PositionCount(), 3);
        }
        // The comment window is shown at the end of each case, even when no book opened.
        EXPECT_EQ(itsView.itsLog.back(), "comments on");
    }
}

// A TBook2 in this process holds the book, so the box names this process's id. A writer blocks the
// open outright, with no question and no rebuild. A reader lets the frame offer a read-only open,
// and Yes gives a read-only window with 3 positions.
TEST_F(MainFrameTest, ABookAnotherProgramHoldsIsOfferedReadOnlyNeverARebuild) {
    std::string path = MakeBook("Held", 3);
    const std::string holder = "The book \"" + path +
                               "\" is open in another program (marvek_tests, process " +
                               std::to_string(getpid()) + ").";
    struct TCase {
        const char* itsName;
        bool itsHolderReads;
        TAnswer itsAnswer;
        bool itsOpen;
    };
    const TCase cases[] = {
        {"held for writing", false, TAnswer::kYes, false},
        {"held for reading, declined", true, TAnswer::kNo, false},
        {"held for reading, accepted", true, TAnswer::kYes, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.itsName);
        // Destroyed at the end of each iteration, which releases the book before the next case;
        // the window is closed for the same reason.
        TBook2 held;
        held.Open(path, c.itsHolderReads, false);
        itsUi.itsShown.clear();
        itsUi.itsAnswers = {c.itsAnswer};
        ChooseToOpen(path + ".2MD");
        itsFrame->OpenBook();

        ASSERT_GE(itsUi.itsShown.size(), 1u);
        EXPECT_EQ(itsUi.itsShown[0].itsText,
                  holder + (c.itsHolderReads ? "  It can be opened read-only." : ""));
        if (c.itsHolderReads) {
            ASSERT_EQ(itsUi.itsShown.size(), 2u);
            EXPECT_EQ(itsUi.itsShown[1].itsKind, "question");
            EXPECT_EQ(itsUi.itsShown[1].itsText, "Do you want to open it read-only?");
        } else {
            EXPECT_EQ(itsUi.itsShown.size(), 1u); // no rebuild offered: the book is not damaged
        }
        TBookWindow* window = itsFrame->FindBookWindow(path);
        ASSERT_EQ(window != nullptr, c.itsOpen);
        if (window != nullptr) {
            EXPECT_TRUE(window->ReadOnly());
            EXPECT_EQ(window->PositionCount(), 3);
            itsFrame->CloseBookWindow(*window);
        }
    }
}

// Every file in the books folder is made readable only by its owner. The book opens read-only with
// one explanatory box, and after closing every file holds the same bytes as before.
TEST_F(MainFrameTest, ABookWhoseFilesAreReadOnlyOpensReadOnlyAndSaysWhy) {
    std::string path = MakeBook("Protected", 3);
    // Keyed by path, so the comparison below does not depend on the directory iterator's
    // unspecified order.
    std::map<std::string, std::string> before;
    for (const auto& entry : std::filesystem::directory_iterator(itsBooks.Path())) {
        std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_read);
        before[entry.path().string()] = testsupport::ReadWholeFile(entry.path().string());
    }
    ChooseToOpen(path + ".2MD");
    itsFrame->OpenBook();
    TBookWindow* window = itsFrame->FindBookWindow(path);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->ReadOnly());
    EXPECT_EQ(window->PositionCount(), 3);
    EXPECT_EQ(itsUi.Texts(), std::vector<std::string>{TBook2::ReadOnlyFilesMessage(path)});
    itsFrame->CloseBookWindow(*window);
    std::map<std::string, std::string> after;
    for (const auto& entry : std::filesystem::directory_iterator(itsBooks.Path()))
        after[entry.path().string()] = testsupport::ReadWholeFile(entry.path().string());
    EXPECT_EQ(after, before);
}

// The dialog answers "Old.2md", yet the confirmation names "Old.2MD", so the extension is
// normalised before the check. Declining keeps the 3 positions; confirming replaces the book with
// a new one holding 1 position, which stays after closing.
TEST_F(MainFrameTest, NewBookReplacesAnOldBookOnlyWhenConfirmed) {
    std::string old = MakeBook("Old", 3);
    struct TCase {
        bool itsConfirm;
        int32_t itsPositions; // in the old book afterwards
    };
    for (TCase c : {TCase{false, 3}, TCase{true, 1}}) {
        SCOPED_TRACE(c.itsConfirm);
        itsView.itsConfirmReplace = c.itsConfirm;
        itsView.itsNewBooks.push_back(old + ".2md");
        itsFrame->NewBook();
        EXPECT_TRUE(itsView.Saw("confirm " + old + ".2MD"));
        EXPECT_EQ(itsFrame->BookWindows().empty(), !c.itsConfirm);
        if (c.itsConfirm) {
            EXPECT_EQ(itsFrame->FindBookWindow(old)->PositionCount(), c.itsPositions);
        }
    }
    itsFrame->CloseBook();
    TBook2 book;
    book.Open(old, true, false);
    EXPECT_EQ(book.PositionCount(), 1);
}

// Only the file name loses its dot ("King's.Indian" becomes "King'sIndian"); the folder
// "Open.ings/" keeps its own. No replacement is confirmed because no such book existed, and the
// books folder moves to the folder of the new book.
TEST_F(MainFrameTest, NewBookTakesTheDotsOutOfTheFileNameOnly) {
    std::string folder = itsBooks / "Open.ings/";
    ASSERT_EQ(CreateFolder(folder), 0);
    itsView.itsNewBooks = {folder + "King's.Indian", std::nullopt};
    std::string before = itsSettings.BooksFolder();
    itsFrame->NewBook();
    EXPECT_TRUE(itsView.Saw("choose new New Chess Book in " + before));
    ASSERT_EQ(Captions(), std::vector<std::string>{"King'sIndian"});
    EXPECT_EQ(itsFrame->BookWindows()[0]->BookName(), folder + "King'sIndian");
    EXPECT_TRUE(FileExists(folder + "King'sIndian.2MD"));
    EXPECT_EQ(itsFrame->BookWindows()[0]->PositionCount(), 1);
    EXPECT_EQ(itsSettings.BooksFolder(), folder);
    EXPECT_FALSE(itsView.Saw("confirm " + folder + "King'sIndian.2MD"));
    EXPECT_EQ(itsView.itsLog.back(), "comments on");

    // Cancelling the dialog changes nothing.
    itsFrame->NewBook();
    EXPECT_EQ(itsFrame->BookWindows().size(), 1u);
}

// The expected log shows the whole sequence: the loading panel goes on, events are processed, and
// the window is added and then removed again when the open throws. The menu follows, and the panel
// goes off, so nothing is left behind.
TEST_F(MainFrameTest, AFailedOpenTakesItsWindowAwayAndRestoresThePanel) {
    itsView.itsLog.clear();
    EXPECT_THROW(itsFrame->OpenBookWindow(itsBooks / "Nothing", false, false, false), EDatabaseProblem);
    EXPECT_EQ(itsView.itsLog, (std::vector<std::string>{"panel on", "events", "add Nothing", "menu on",
                                                        "remove Nothing", "menu off", "panel off"}));
    EXPECT_TRUE(itsFrame->BookWindows().empty());
    EXPECT_EQ(itsFrame->ActiveBookWindow(), nullptr);
    EXPECT_EQ(itsUi.itsWaitDepth, 0);

    // At start-up the same failure is shown, with the rebuild offered as the Open command does,
    // and start-up goes on.
    itsFrame->OpenBooksFromArguments({itsBooks / "Nothing.2MD"});
    testsupport::WriteWholeFile(itsBooks / "Broken.2MD", "not a book");
    itsUi.itsAnswers = {TAnswer::kNo};
    itsFrame->OpenBooksFromArguments({itsBooks / "Broken.2MD"});
    ASSERT_EQ(itsUi.itsShown.size(), 2u);
    EXPECT_EQ(itsUi.itsShown[0].itsHelpContext, EDatabaseProblem::kDefaultHelpContext);
    EXPECT_EQ(itsUi.itsShown[1].itsKind, "question");
    EXPECT_TRUE(itsFrame->BookWindows().empty());
}

// A box is a loop of its own, as is the wait while a book opens: later starts of the program get
// through while they run. Fifteen starts naming a file that is no book show one box, not a stack
// of them; a real book handed over meanwhile opens once the box is gone.
TEST_F(MainFrameTest, HandOversWhileABoxIsUpAddNoSecondBox) {
    class TBoxWithLoop : public TRecordingUserInterface {
    public:
        // Stands in for a modal box. itsWhileUp runs while the box is up, as a nested loop would
        // run it, and itsDepth records how deeply boxes nest.
        void ShowInformationBox(const std::string& title, const std::string& text, int helpContext) override {
            TRecordingUserInterface::ShowInformationBox(title, text, helpContext);
            ++itsDepth;
            itsMostDepth = std::max(itsMostDepth, itsDepth);
            if (itsWhileUp) itsWhileUp();
            --itsDepth;
        }
        std::function<void()> itsWhileUp;
        int itsDepth = 0;
        int itsMostDepth = 0;
    } ui;
    const std::string broken = itsBooks / "Broken.2MD";
    testsupport::WriteWholeFile(broken, "not a book");
    const std::string good = MakeBook("Good", 2);

    int starts = 1;
    bool goodSent = false;
    // Whichever hook runs first makes starts 2 to 15 hand over Broken, then hands over Good once.
    // Later calls only return, because starts is 15 and goodSent is set.
    auto anotherStart = [&] {
        while (starts < 15) {
            ++starts;
            itsFrame->HandOverBooks({broken});
        }
        if (goodSent) return;
        goodSent = true;
        itsFrame->HandOverBooks({good + ".2MD", broken});
    };
    ui.itsWhileUp = anotherStart;
    itsView.itsOnEvents = anotherStart;
    itsFrame->HandOverBooks({broken});

    EXPECT_EQ(starts, 15);
    // The problem, and the rebuild offer after it.
    ASSERT_EQ(ui.itsShown.size(), 2u);
    EXPECT_EQ(ui.itsShown[0].itsHelpContext, EDatabaseProblem::kDefaultHelpContext);
    EXPECT_EQ(ui.itsShown[1].itsKind, "question");
    // A depth of 1 means that no box ever opened while another was up.
    EXPECT_EQ(ui.itsMostDepth, 1);
    EXPECT_EQ(Captions(), std::vector<std::string>{"Good"});

    // Once the box is gone, the next start naming the same file is told again.
    ui.itsWhileUp = nullptr;
    itsView.itsOnEvents = nullptr;
    itsFrame->HandOverBooks({broken});
    EXPECT_EQ(ui.itsShown.size(), 4u);
}

// A TStorageSession already alive leaves the frame's engine unable to start. Create is expected to
// report it in one box, keep valid settings with a books folder, and tell the view only "timers
// off".
TEST(MainFrameStartTest, AStorageEngineThatCannotStartIsReportedAndStartUpGoesOn) {
    TScratchFolder home;
    TScopedEnvironment homeVariable("MARVEK_HOME", home.Path());
    TScopedEnvironment configVariable("XDG_CONFIG_HOME", home.Path());
    TRecordingUserInterface ui;
    TRecordingView view;
    TSettings settings;
    TStorageSession running; // the engine is taken already
    {
        TMainFrame frame(view, settings);
        frame.Create();
        EXPECT_EQ(ui.Texts(), std::vector<std::string>{
                                  "There was not enough RAM memory to start Marvek's database engine. (1)"});
        EXPECT_TRUE(settings.IsValid());
        EXPECT_FALSE(settings.BooksFolder().empty());
        EXPECT_EQ(view.itsLog, std::vector<std::string>{"timers off"});
    }
}

// A fresh installation finds the folders of its books, games and exports there, so the first
// dialog opens in its folder; one removed while the program runs is made again for the dialog.
TEST_F(MainFrameTest, AFreshStartMakesTheFoldersItsSettingsName) {
    TScratchFolder home;
    TScratchFolder config;
    TScopedEnvironment homeVariable("HOME", home.Path());
    TScopedEnvironment configVariable("XDG_CONFIG_HOME", config.Path());
    TSettings settings;
    TMainFrame frame(itsView, settings);
    frame.Create();
    for (const char* folder : {"Books", "Games", "Text", "EPD"})
        EXPECT_TRUE(FolderExists(home / ("Marvek Files/" + std::string(folder)))) << folder;

    std::filesystem::remove(home / "Marvek Files/Books");
    itsView.itsOpenBooks.push_back(std::nullopt);
    frame.OpenBook();
    EXPECT_TRUE(FolderExists(home / "Marvek Files/Books"));
}

// On a fresh installation the tool windows stay off the board, which takes the book window's left
// half: along the main window's right edge, inside it.
TEST_F(MainFrameTest, AFreshInstallationsToolWindowsCoverNoBoard) {
    // The arguments here are left 160, top 100, width 1280 and height 800, so the middle is 160 +
    // 640 = 800. The comment window must lie between x 800 and 1440 and end at or above y 900, and
    // both engine windows must start at or right of 800.
    itsFrame->PlaceToolWindowsBesideTheBoard(160, 100, 1280, 800);
    const int middle = 160 + 1280 / 2;
    EXPECT_GE(itsSettings.CommentWindowLeft(), middle);
    EXPECT_LE(itsSettings.CommentWindowLeft() + itsSettings.CommentWindowWidth(), 160 + 1280);
    EXPECT_LE(itsSettings.CommentWindowTop() + itsSettings.CommentWindowHeight(), 100 + 800);
    EXPECT_GE(itsSettings.UciWindowLeft(), middle);
    EXPECT_GE(itsSettings.WinboardWindowLeft(), middle);
    EXPECT_LE(itsSettings.UciWindowLeft() + itsSettings.UciWindowWidth(), 160 + 1280);
}

// An empty books folder is refilled with the default when preferences are taken with OK, and the
// default is stored as well.
TEST_F(MainFrameTest, PreferencesTakenWithOkKeepTheFoldersFilled) {
    StartFrame();
    itsSettings.SetBooksFolder("");
    itsFrame->PreferencesClosed(true);
    EXPECT_EQ(itsSettings.BooksFolder(), DefaultBooksFolder());
    TSettings stored;
    LoadPreferences(stored);
    EXPECT_EQ(stored.BooksFolder(), DefaultBooksFolder());
}

} // namespace
} // namespace marvek::test
