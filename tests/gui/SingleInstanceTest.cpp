// TSingleInstance: real program starts meeting over the per-user socket, and a listener that
// shrugs off stray clients.
#include <sys/resource.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "gui/app/SingleInstance.h"
#include "tests/support/FileHelpers.h"
#include "tests/support/ScratchFolder.h"

using marvek::gui::TSingleInstance;
using marvek::testsupport::ReadWholeFile;
using marvek::testsupport::TScopedEnvironment;
using marvek::testsupport::TScratchFolder;

namespace {

// The socket name carries the effective user id, so each user's instances meet only each other.
const QString kSocketName = QStringLiteral("Marvek 2000 Vantro-%1").arg(::geteuid());

// Starts of the probe program that share one private runtime folder, so tests running side by
// side never meet. Each start logs to its own file.
class TProbeStarts {
public:
    // "run" stands in for the runtime and temporary folders; "work" is the working directory that
    // relative book names resolve against.
    TProbeStarts() {
        QDir().mkpath(Folder("run"));
        QDir().mkpath(Folder("work"));
    }
    // Kills any probe still running before the members are destroyed: itsProcesses is declared
    // after itsScratch, so it is destroyed first, and no probe outlives its folder.
    ~TProbeStarts() {
        for (auto& process : itsProcesses) {
            process->kill();
            process->waitForFinished(5000);
        }
    }

    QString Folder(const QString& name) const {
        return QString::fromStdString(itsScratch / name.toStdString());
    }
    // Where the probe's socket must appear, given the XDG_RUNTIME_DIR that Start sets.
    QString SocketPath() const { return Folder("run") + "/" + kSocketName; }

    // Setting both XDG_RUNTIME_DIR and TMPDIR to "run" keeps the socket in the private folder
    // whichever one the probe uses. The returned reference stays valid while this object lives,
    // because each QProcess sits behind its own unique_ptr.
    QProcess& Start(const QString& name, const QStringList& arguments) {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("XDG_RUNTIME_DIR", Folder("run"));
        environment.insert("TMPDIR", Folder("run"));
        environment.insert("MARVEK_PROBE_LOG", LogPath(name));
        process->setProcessEnvironment(environment);
        process->setWorkingDirectory(Folder("work"));
        process->setProcessChannelMode(QProcess::ForwardedChannels);
        process->start(MARVEK_INSTANCE_PROBE_PATH, arguments);
        // EXPECT rather than ASSERT, because an ASSERT cannot be used in a function that returns a
        // reference.
        EXPECT_TRUE(process->waitForStarted(5000)) << name.toStdString();
        itsProcesses.push_back(std::move(process));
        return *itsProcesses.back();
    }

    // Polls the probe's log until it holds the line.
    bool WaitForLine(const QString& name, const QString& line, int timeoutMs = 10000) const {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < end) {
            // QStringList::contains matches whole lines, so "request " matches only a request with
            // no books, not every request.
            if (Lines(name).contains(line)) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    QStringList Lines(const QString& name) const {
        QString text = QString::fromStdString(ReadWholeFile(LogPath(name).toStdString()));
        // SkipEmptyParts drops the empty piece after the final newline.
        return text.split('\n', Qt::SkipEmptyParts);
    }

private:
    QString LogPath(const QString& name) const { return Folder(name + ".log"); }

    TScratchFolder itsScratch;
    std::vector<std::unique_ptr<QProcess>> itsProcesses;
};

// A second start that handed over ends at once, with status 0 and without ever listening.
void ExpectHandedOver(QProcess& process) {
    // A start that handed over must end by itself within 10 s; a crash fails the NormalExit check.
    ASSERT_TRUE(process.waitForFinished(10000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0);
}

} // namespace

TEST(SingleInstance, SecondStartHandsItsBooksToTheFirstAndEnds) {
    TProbeStarts starts;
    starts.Start("first", {});
    ASSERT_TRUE(starts.WaitForLine("first", "listening"));

    // The expected request drops notes.txt, makes the relative name absolute against "work",
    // accepts both .2MD and .2md, and keeps the blank in "Main Line".
    QProcess& second = starts.Start("second", {"sub/Main Line.2MD", "notes.txt", "/books/Other.2md"});
    ExpectHandedOver(second);
    // An empty log shows the second start returned before it opened its log.
    EXPECT_TRUE(starts.Lines("second").isEmpty());

    QString expected = "request " + starts.Folder("work") + "/sub/Main Line.2MD|/books/Other.2md";
    EXPECT_TRUE(starts.WaitForLine("first", expected)) << starts.Lines("first").join("\n").toStdString();

    // A start without books still brings the first one to the front.
    ExpectHandedOver(starts.Start("third", {}));
    EXPECT_TRUE(starts.WaitForLine("first", "request "));
}

TEST(SingleInstance, MultiRunsBesideTheFirstWhichKeepsReceivingRequests) {
    TProbeStarts starts;
    starts.Start("first", {});
    ASSERT_TRUE(starts.WaitForLine("first", "listening"));

    QProcess& beside = starts.Start("beside", {"a.2MD", "MuLtI"});
    // "MuLtI" lets this start run although the first holds the socket; it reports that it is not
    // listening.
    ASSERT_TRUE(starts.WaitForLine("beside", "not listening"));
    EXPECT_EQ(beside.state(), QProcess::Running);

    // The extra instance ending must not take the first one's socket with it.
    beside.terminate();
    ASSERT_TRUE(beside.waitForFinished(10000));
    EXPECT_EQ(beside.exitCode(), 0);

    // A later start still reaches the first instance, so the socket survived.
    ExpectHandedOver(starts.Start("later", {"b.2MD"}));
    EXPECT_TRUE(starts.WaitForLine("first", "request " + starts.Folder("work") + "/b.2MD"));
}

TEST(SingleInstance, SocketLeftByAKilledInstanceDoesNotBlockTheNextStart) {
    TProbeStarts starts;
    QProcess& crashed = starts.Start("crashed", {});
    ASSERT_TRUE(starts.WaitForLine("crashed", "listening"));
    // SIGKILL gives the probe no chance to clean up, so the socket file stays behind, as the next
    // assertion checks.
    crashed.kill();
    ASSERT_TRUE(crashed.waitForFinished(5000));
    ASSERT_TRUE(QFileInfo::exists(starts.SocketPath()));

    starts.Start("next", {});
    ASSERT_TRUE(starts.WaitForLine("next", "listening"));
    ExpectHandedOver(starts.Start("later", {"c.2MD"}));
    EXPECT_TRUE(starts.WaitForLine("next", "request " + starts.Folder("work") + "/c.2MD"));
}

// Runs the listener in this process, with the runtime folder pointed at a scratch folder.
TEST(SingleInstance, ListenerDropsStrayClientsAndStillServesARealRequest) {
    TScratchFolder scratch;
    TScopedEnvironment runtime("XDG_RUNTIME_DIR", scratch.Path());
    TSingleInstance instance;
    ASSERT_TRUE(instance.Listen());
    QSignalSpy requests(&instance, &TSingleInstance::ActivationRequested);

    // In order: a wrong greeting, binary bytes, a relative path, an unknown line, a 20000-byte
    // line with no newline, and ten book lines, one more than the nine that BookArguments keeps.
    // Each must be dropped without a signal.
    const QByteArray strays[] = {
        "hello\n",
        QByteArray("\x00\xff\xfe\x01\n", 5),
        "Marvek activate\nbook relative/path.2MD\nend\n",
        "Marvek activate\nopen everything\nend\n",
        "Marvek activate\n" + QByteArray(20000, 'x'),
        "Marvek activate\n" + QByteArray("book /a.2MD\n").repeated(10) + "end\n",
    };
    for (const QByteArray& stray : strays) {
        QLocalSocket client;
        client.connectToServer(TSingleInstance::ServerPath());
        ASSERT_TRUE(client.waitForConnected(2000));
        client.write(stray);
        // qWaitFor runs the event loop, letting the listener read the bytes and close the
        // connection.
        EXPECT_TRUE(QTest::qWaitFor([&] { return client.state() == QLocalSocket::UnconnectedState; }, 5000))
            << stray.left(40).toStdString();
        EXPECT_EQ(requests.count(), 0);
    }

    // Names with blanks, a line break or non-ASCII letters arrive intact.
    QStringList books = {"/b/Main Line.2MD", "/b/odd\nname.2MD", "/b/Kasparov–Karpow.2MD"};
    QLocalSocket client;
    client.connectToServer(TSingleInstance::ServerPath());
    ASSERT_TRUE(client.waitForConnected(2000));
    client.write(TSingleInstance::EncodeRequest(books));
    ASSERT_TRUE(requests.wait(5000));
    EXPECT_EQ(requests.at(0).at(0).toStringList(), books);
    // A valid request is acknowledged with "ok\n".
    EXPECT_TRUE(QTest::qWaitFor([&] { return client.bytesAvailable() >= 3; }, 5000));
    EXPECT_EQ(client.readAll(), "ok\n");
}

// A connection that comes when no file descriptor is left cannot be taken at once; the listener
// keeps its socket, takes the connection when it can, and serves the starts after it.
TEST(SingleInstance, ListenerOutOfDescriptorsKeepsListening) {
    TScratchFolder scratch;
    TScopedEnvironment runtime("XDG_RUNTIME_DIR", scratch.Path());
    TSingleInstance instance;
    ASSERT_TRUE(instance.Listen());
    QSignalSpy requests(&instance, &TSingleInstance::ActivationRequested);

    QLocalSocket client;
    // This connection is made before descriptors run out, so the listener has not yet accepted it.
    client.connectToServer(TSingleInstance::ServerPath());
    ASSERT_TRUE(client.waitForConnected(2000));
    rlimit limits{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limits), 0);
    // dup returns the lowest unused descriptor number, so every number below it is in use.
    const int lowestFree = ::dup(0);
    ASSERT_GE(lowestFree, 0);
    ::close(lowestFree);
    rlimit exhausted = limits;
    // With the soft limit equal to that number (for example 10 when 0 to 9 are open), no new
    // descriptor can be opened, so the listener cannot accept.
    exhausted.rlim_cur = rlim_t(lowestFree);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &exhausted), 0);
    // Gives the listener a few passes to notice the waiting connection while it cannot accept it.
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    // Restores the limit before any assertion can return early and leave the process starved.
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limits), 0);

    EXPECT_TRUE(instance.IsListening());
    EXPECT_TRUE(QFileInfo::exists(TSingleInstance::ServerPath()));
    // The connection made while descriptors were exhausted is served once they are available
    // again.
    client.write(TSingleInstance::EncodeRequest({"/b/First.2MD"}));
    ASSERT_TRUE(requests.wait(5000));
    EXPECT_EQ(requests.at(0).at(0).toStringList(), QStringList{"/b/First.2MD"});

    QLocalSocket later;
    later.connectToServer(TSingleInstance::ServerPath());
    ASSERT_TRUE(later.waitForConnected(2000));
    later.write(TSingleInstance::EncodeRequest({"/b/Later.2MD"}));
    ASSERT_TRUE(requests.wait(5000));
    EXPECT_EQ(requests.at(1).at(0).toStringList(), QStringList{"/b/Later.2MD"});
    EXPECT_TRUE(QTest::qWaitFor([&] { return later.bytesAvailable() >= 3; }, 5000));
    EXPECT_EQ(later.readAll(), "ok\n");
}

TEST(SingleInstance, MultiInAnyLetterCaseAllowsASecondInstance) {
    struct TCase {
        QStringList itsArguments;
        bool itsAllowed;
    };
    // "multi" counts in any letter case and in any position, but only as the whole argument:
    // "multiple" and "--multi" do not.
    const TCase cases[] = {
        {{"marvek"}, false},         {{"marvek", "multi"}, true},     {{"marvek", "a.2MD", "MULTI"}, true},
        {{"marvek", "MuLtI"}, true}, {{"marvek", "multiple"}, false}, {{"marvek", "--multi"}, false},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(TSingleInstance::AllowsSecondInstance(c.itsArguments), c.itsAllowed)
            << c.itsArguments.join(' ').toStdString();
}

TEST(SingleInstance, BookArgumentsAreTheFirstNineNamingBooksMadeAbsolute) {
    // The first argument, the program name, is skipped; notes.txt and "multi" are dropped;
    // "../d/e.2MD" against /home/u/w becomes the cleaned path /home/u/d/e.2MD.
    QStringList arguments = {"marvek", "a.2MD", "notes.txt", "/x/C.2md", "../d/e.2MD", "multi"};
    EXPECT_EQ(TSingleInstance::BookArguments(arguments, "/home/u/w"),
              QStringList({"/home/u/w/a.2MD", "/x/C.2md", "/home/u/d/e.2MD"}));

    QStringList many = {"marvek"};
    for (int i = 1; i <= 10; ++i) many << QString("/b/%1.2MD").arg(i);
    // Of ten books only the first nine are kept, so /b/10.2MD is dropped.
    QStringList books = TSingleInstance::BookArguments(many, "/");
    ASSERT_EQ(books.size(), 9);
    EXPECT_EQ(books.last(), "/b/9.2MD");
}

TEST(SingleInstance, SocketIsPerUserInTheRuntimeFolderElseTheTemporaryFolder) {
    TScratchFolder scratch;
    QString folder = QString::fromStdString(scratch.Path());
    {
        TScopedEnvironment runtime("XDG_RUNTIME_DIR", scratch.Path());
        // The scratch path ends in a separator, as the plain concatenations here rely on.
        EXPECT_EQ(TSingleInstance::ServerPath(), folder + kSocketName);
    }
    // With XDG_RUNTIME_DIR unset, the socket falls back to TMPDIR.
    TScopedEnvironment noRuntime("XDG_RUNTIME_DIR", std::nullopt);
    TScopedEnvironment temporary("TMPDIR", scratch / "tmp");
    QDir().mkpath(folder + "tmp");
    EXPECT_EQ(TSingleInstance::ServerPath(), folder + "tmp/" + kSocketName);
}

TEST(SingleInstance, BringingToFrontRestoresAMinimisedWindow) {
    QWidget window;
    window.showMaximized();
    window.showMinimized();
    ASSERT_TRUE(window.isMinimized());
    // The window returns to the maximised state it had before it was minimised, and is visible.
    TSingleInstance::BringToFront(&window);
    EXPECT_FALSE(window.isMinimized());
    EXPECT_TRUE(window.isMaximized());
    EXPECT_TRUE(window.isVisible());
}
