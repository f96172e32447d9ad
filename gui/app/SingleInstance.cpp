// TSingleInstance: the per-user socket, the hand-over request and its listener.
#include "gui/app/SingleInstance.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>

#include <cerrno>
#include <cstring>
#include <memory>

namespace marvek::gui {

namespace {

constexpr char kServerName[] = "Marvek 2000 Vantro";
constexpr char kGreeting[] = "Marvek activate";
constexpr char kAnswer[] = "ok\n";
constexpr int kMostBooks = 9;
// Far above any real request; a client past these is not one of ours.
constexpr qsizetype kLongestLine = 16 * 1024;
constexpr int kMostLines = 2 + kMostBooks;
// A client that connects and then says nothing is not kept for long.
constexpr int kSilentClientMs = 5000;
// How long Listen waits to learn whether the socket it found has a live instance behind it.
constexpr int kLivenessMs = 500;
// How long the listener rests after it could not take a connection (no descriptor left).
constexpr int kAcceptRetryMs = 200;

// What one connection has sent so far.
struct TPendingRequest {
    QByteArray itsBuffer;
    QStringList itsBooks;
    int itsLines = 0;
    bool itsGreeted = false;
    bool itsDone = false;
};

enum class TReadOutcome { kNeedMore, kComplete, kGarbage };

TReadOutcome ConsumeLines(TPendingRequest& request) {
    for (;;) {
        qsizetype end = request.itsBuffer.indexOf('\n');
        if (end < 0)
            return request.itsBuffer.size() > kLongestLine ? TReadOutcome::kGarbage : TReadOutcome::kNeedMore;
        if (end > kLongestLine || ++request.itsLines > kMostLines) return TReadOutcome::kGarbage;
        QByteArray line = request.itsBuffer.left(end);
        request.itsBuffer.remove(0, end + 1);

        if (!request.itsGreeted) {
            if (line != kGreeting) return TReadOutcome::kGarbage;
            request.itsGreeted = true;
        } else if (line == "end") {
            return TReadOutcome::kComplete;
        } else if (line.startsWith("book ")) {
            QString path = QString::fromUtf8(QByteArray::fromPercentEncoding(line.mid(5)));
            if (!QDir::isAbsolutePath(path)) return TReadOutcome::kGarbage;
            request.itsBooks << path;
        } else {
            return TReadOutcome::kGarbage;
        }
    }
}

bool OwnedByUs(const QString& path) {
    return QFileInfo(path).ownerId() == ::geteuid();
}

bool SomeoneListensOn(const QString& path) {
    QLocalSocket probe;
    probe.connectToServer(path);
    bool live = probe.waitForConnected(kLivenessMs);
    probe.abort();
    return live;
}

// A socket bound to path, not yet listening; -1 with error set when that fails.
int BoundSocket(const QByteArray& path, int& error) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (std::size_t(path.size()) >= sizeof address.sun_path) {
        error = ENAMETOOLONG;
        return -1;
    }
    std::memcpy(address.sun_path, path.constData(), std::size_t(path.size()));
    const int descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (descriptor < 0) {
        error = errno;
        return -1;
    }
    if (::bind(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        error = errno;
        ::close(descriptor);
        return -1;
    }
    return descriptor;
}

} // namespace

TSingleInstance::TSingleInstance(QObject* parent) : QObject(parent), itsRetry(new QTimer(this)) {
    itsRetry->setSingleShot(true);
    itsRetry->setInterval(kAcceptRetryMs);
    connect(itsRetry, &QTimer::timeout, this, [this] {
        if (itsNotifier != nullptr) itsNotifier->setEnabled(true);
    });
}

TSingleInstance::~TSingleInstance() {
    Close();
}

bool TSingleInstance::AllowsSecondInstance(const QStringList& arguments) {
    for (const QString& argument : arguments)
        if (argument.compare(QLatin1String("multi"), Qt::CaseInsensitive) == 0) return true;
    return false;
}

QStringList TSingleInstance::BookArguments(const QStringList& arguments, const QString& currentFolder) {
    QStringList books;
    QDir folder(currentFolder);
    for (qsizetype i = 1; i < arguments.size() && i <= kMostBooks; ++i) {
        const QString& argument = arguments[i];
        if (argument.contains(QLatin1String(".2MD"), Qt::CaseInsensitive))
            books << QDir::cleanPath(folder.absoluteFilePath(argument));
    }
    return books;
}

QString TSingleInstance::ServerPath() {
    QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) folder = QDir::tempPath();
    return QDir(folder).filePath(QStringLiteral("%1-%2").arg(QLatin1String(kServerName)).arg(::geteuid()));
}

void TSingleInstance::BringToFront(QWidget* window) {
    if (window == nullptr) return;
    if (window->isMinimized()) window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();
}

QByteArray TSingleInstance::EncodeRequest(const QStringList& books) {
    QByteArray request = QByteArray(kGreeting) + '\n';
    for (const QString& book : books) request += "book " + book.toUtf8().toPercentEncoding("/") + '\n';
    request += "end\n";
    return request;
}

bool TSingleInstance::HandOver(const QStringList& arguments, int timeoutMs) {
    const QString path = ServerPath();
    // Someone else's socket under our name is not an instance of ours to hand anything to.
    if (!QFileInfo::exists(path) || !OwnedByUs(path)) return false;

    QDeadlineTimer deadline(timeoutMs);
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(int(deadline.remainingTime()))) return false;

    socket.write(EncodeRequest(BookArguments(arguments, QDir::currentPath())));
    while (socket.bytesToWrite() > 0)
        if (!socket.waitForBytesWritten(int(deadline.remainingTime()))) return false;

    // Only an answer counts: an instance that hangs must not keep the user from starting anew.
    QByteArray answer;
    while (!answer.contains('\n')) {
        if (!socket.waitForReadyRead(int(deadline.remainingTime()))) break;
        answer += socket.readAll();
    }
    socket.abort();
    return answer == kAnswer;
}

bool TSingleInstance::Listen() {
    if (IsListening()) return true;
    const QString path = ServerPath();
    const QByteArray native = QFile::encodeName(path);
    int error = 0;
    int listener = BoundSocket(native, error);
    if (listener < 0) {
        if (error != EADDRINUSE) return false;
        // A crashed instance leaves its socket file behind; only a live one may keep it.
        if (!OwnedByUs(path) || SomeoneListensOn(path)) return false;
        ::unlink(native.constData());
        listener = BoundSocket(native, error);
        if (listener < 0) return false;
    }
    // In the shared temporary folder the socket must not let other users knock; it is closed to
    // them before it listens.
    if (::chmod(native.constData(), S_IRUSR | S_IWUSR) != 0 || ::listen(listener, SOMAXCONN) != 0) {
        ::close(listener);
        ::unlink(native.constData());
        return false;
    }
    itsListener = listener;
    itsPath = path;
    itsNotifier = new QSocketNotifier(qintptr(listener), QSocketNotifier::Read, this);
    connect(itsNotifier, &QSocketNotifier::activated, this, &TSingleInstance::Accept);
    return true;
}

void TSingleInstance::Close() {
    if (!IsListening()) return;
    delete itsNotifier;
    itsNotifier = nullptr;
    itsRetry->stop();
    ::close(itsListener);
    itsListener = -1;
    ::unlink(QFile::encodeName(itsPath).constData());
}

// Out of descriptors, the sanitizer build cannot look up an object's dynamic type (it needs a
// descriptor for that) and reports every call on a Qt object here as a bad one; nothing else in
// this function needs that check.
#if defined(__GNUC__)
__attribute__((no_sanitize("vptr")))
#endif
void TSingleInstance::Accept() {
    for (;;) {
        const int descriptor = ::accept4(itsListener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (descriptor >= 0) {
            Serve(descriptor);
            continue;
        }
        if (errno == EINTR || errno == ECONNABORTED) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return;
        // No descriptor (or memory) for it now: the connection stays queued and is taken when
        // the retry comes. The notifier rests meanwhile, or it would fire again at once.
        itsNotifier->setEnabled(false);
        itsRetry->start();
        return;
    }
}

void TSingleInstance::Serve(int descriptor) {
    auto* socket = new QLocalSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        ::close(descriptor);
        delete socket;
        return;
    }
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    QTimer::singleShot(kSilentClientMs, socket, [socket] { socket->abort(); });

    auto request = std::make_shared<TPendingRequest>();
    auto read = [this, socket, request] {
        if (request->itsDone) {
            socket->readAll();
            return;
        }
        request->itsBuffer += socket->readAll();
        switch (ConsumeLines(*request)) {
        case TReadOutcome::kNeedMore: return;
        case TReadOutcome::kGarbage:
            request->itsDone = true;
            socket->abort();
            return;
        case TReadOutcome::kComplete:
            request->itsDone = true;
            // Answer before acting, so the new start can end while the books open here.
            socket->write(kAnswer);
            socket->flush();
            socket->disconnectFromServer();
            emit ActivationRequested(request->itsBooks);
            return;
        }
    };
    connect(socket, &QLocalSocket::readyRead, this, read);
    if (socket->bytesAvailable() > 0) read();
}

} // namespace marvek::gui
