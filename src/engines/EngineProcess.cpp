// Starting, reading, writing and ending an engine's child process.
#include "src/engines/EngineProcess.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "src/platform/Clock.h"

// The parent's environment, copied into the child's with the engine's folder added to PATH.
extern char** environ;

namespace marvek {

namespace {

std::string FolderOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    // No slash gives "." and a slash at the front gives "/". Example: "/opt/e/crafty" gives
    // "/opt/e".
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

} // namespace

TEngineProcess::TEngineProcess() {
    // A write to an engine that has died must give EPIPE, not end the program.
    std::signal(SIGPIPE, SIG_IGN);
}

TEngineProcess::~TEngineProcess() {
    Close();
}

TSpawnResult TEngineProcess::Start(const std::string& path, const std::vector<std::string>& arguments,
                                   bool inEngineFolder) {
    TSpawnResult result;
    int toChild[2] = {-1, -1};
    int fromChild[2] = {-1, -1};
    // O_CLOEXEC keeps the pipe ends out of any program started later; the child receives the ends
    // it needs through dup2.
    if (::pipe2(fromChild, O_CLOEXEC) != 0) {
        result.itsError = errno;
        result.itsFailedStep = "Could not make a pipe to read from the engine: %d";
        return result;
    }
    // Both ends of the first pipe are closed so a failed second pipe leaves nothing open.
    if (::pipe2(toChild, O_CLOEXEC) != 0) {
        result.itsError = errno;
        result.itsFailedStep = "Could not make a pipe to write to the engine: %d";
        ::close(fromChild[0]);
        ::close(fromChild[1]);
        return result;
    }
    // The engine's folder becomes its working folder, so the program path must not depend on ours.
    std::string program = path;
    // The child changes folder before exec, so a relative path is made absolute against ours
    // first; if getcwd fails the path stays as given.
    if (inEngineFolder && !program.empty() && program.front() != '/') {
        char here[4096];
        if (::getcwd(here, sizeof here) != nullptr) program = std::string(here) + "/" + program;
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // dup2 clears close-on-exec on the child's copies only.
    posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
    // Standard output and standard error share the pipe's write end, so error output reaches the
    // same reader.
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], 2);
    // The change of folder happens in the child, before exec.
    if (inEngineFolder) posix_spawn_file_actions_addchdir_np(&actions, FolderOf(program).c_str());
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    // The parent ignores SIGPIPE and an ignored signal survives exec, so the child has it reset to
    // default.
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    // Group 0 makes the child leader of a new process group whose id is its pid; Reap relies on
    // this to signal the whole group.
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF);

    // argv needs non-const char*, so the arguments are copied; the copies and program must outlive
    // posix_spawn.
    std::vector<std::string> words = arguments;
    std::vector<char*> argv;
    argv.push_back(program.data());
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);

    // Engines that are scripts calling a program beside them ("gnuchessx" runs "gnuchess") find
    // it even where the engine's folder is not on the PATH.
    std::vector<std::string> variables;
    bool pathSeen = false;
    // Only a path with a slash yields a folder; a bare program name leaves PATH untouched.
    const std::string folder = program.find('/') == std::string::npos ? std::string() : FolderOf(program);
    for (char** variable = environ; variable != nullptr && *variable != nullptr; ++variable) {
        std::string entry = *variable;
        if (entry.starts_with("PATH=")) {
            pathSeen = true;
            // Colons around both strings make only a whole entry count as a match. Example:
            // PATH=/usr/bin with folder /opt/e becomes PATH=/usr/bin:/opt/e.
            const std::string list = ":" + entry.substr(5) + ":";
            if (!folder.empty() && list.find(":" + folder + ":") == std::string::npos) entry += ":" + folder;
        }
        variables.push_back(std::move(entry));
    }
    // With no PATH at all the child gets a minimal one that ends with the engine's folder.
    if (!pathSeen && !folder.empty()) variables.push_back("PATH=/usr/bin:/bin:" + folder);
    std::vector<char*> envp;
    for (std::string& variable : variables) envp.push_back(variable.data());
    envp.push_back(nullptr);

    pid_t pid = -1;
    // posix_spawn returns its error number rather than setting errno.
    const int error = ::posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(toChild[0]);
    ::close(fromChild[1]);
    // The child's pipe ends are already closed at this point, so after a failure closing the
    // parent's ends leaves nothing open.
    if (error != 0) {
        ::close(toChild[1]);
        ::close(fromChild[0]);
        result.itsError = error;
        return result;
    }
    ::fcntl(fromChild[0], F_SETFL, ::fcntl(fromChild[0], F_GETFL) | O_NONBLOCK);
    // From here the read end is non-blocking, so Read returns 0 instead of waiting when nothing
    // has arrived.
    itsPid = pid;
    itsExitStatus = -1;
    itsToEngine = toChild[1];
    itsFromEngine = fromChild[0];
    result.itsStarted = true;
    return result;
}

int TEngineProcess::BytesWaiting() const {
    int waiting = 0;
    if (itsFromEngine < 0) return 0;
    // FIONREAD reports how many bytes can be read without waiting; this gives -1 if the query
    // fails and 0 when there is no pipe.
    if (::ioctl(itsFromEngine, FIONREAD, &waiting) != 0) return -1;
    return waiting;
}

int TEngineProcess::Read(char* buffer, int capacity) {
    if (itsFromEngine < 0) return 0;
    const ssize_t got = ::read(itsFromEngine, buffer, std::size_t(capacity));
    // EAGAIN (nothing yet) and EINTR give 0, any other error gives -1; a 0 from read itself means
    // the engine closed its output.
    if (got < 0) return errno == EAGAIN || errno == EINTR ? 0 : -1;
    return int(got);
}

int TEngineProcess::WriteLine(std::string_view text, int& wanted) {
    std::string line(text);
    line += '\n';
    // wanted is set before any write, so the caller can compare it with the return value to detect
    // a short write.
    wanted = int(line.size());
    if (itsToEngine < 0) {
        errno = EBADF;
        return -1;
    }
    ssize_t written;
    // Only EINTR is retried; writing to an engine that has died returns -1 with EPIPE because
    // SIGPIPE is ignored.
    do {
        written = ::write(itsToEngine, line.data(), line.size());
    } while (written < 0 && errno == EINTR);
    return int(written);
}

bool TEngineProcess::HasEnded() {
    if (itsPid <= 0) return true;
    int status = 0;
    // WNOHANG makes this a poll that never blocks.
    const pid_t done = ::waitpid(itsPid, &status, WNOHANG);
    // ECHILD means the child was already reaped elsewhere; it counts as ended with the unknown
    // status -1.
    if (done == itsPid || (done < 0 && errno == ECHILD)) {
        itsExitStatus = -1;
        if (done == itsPid && WIFEXITED(status)) itsExitStatus = WEXITSTATUS(status);
        // A death by signal is reported as 128 + the signal number. Example: SIGKILL, 9, gives
        // 137.
        if (done == itsPid && WIFSIGNALED(status)) itsExitStatus = 128 + WTERMSIG(status);
        itsPid = -1;
        return true;
    }
    return false;
}

int TEngineProcess::Close() {
    int firstError = 0;
    // Only the first error is kept. Both descriptors become -1 even when close fails, so a second
    // Close does nothing.
    if (itsToEngine >= 0 && ::close(itsToEngine) != 0) firstError = errno;
    itsToEngine = -1;
    if (itsFromEngine >= 0 && ::close(itsFromEngine) != 0 && firstError == 0) firstError = errno;
    itsFromEngine = -1;
    // The pipes are closed before reaping so the engine sees end of input while it gets its grace
    // period.
    Reap(1000);
    return firstError;
}

void TEngineProcess::Reap(int graceMilliseconds) {
    if (itsPid <= 0) return;
    // "quit" and the closed pipes end a well-behaved engine at once; give it a moment.
    const int64_t start = TickCount();
    while (!HasEnded()) {
        if (TickCount() - start > graceMilliseconds) break;
        Wait(10);
    }
    if (itsPid <= 0) return;
    ::kill(-itsPid, SIGTERM);
    const int64_t termSent = TickCount();
    while (!HasEnded()) {
        if (TickCount() - termSent > 500) break;
        Wait(10);
    }
    if (itsPid <= 0) return;
    ::kill(-itsPid, SIGKILL);
    int status = 0;
    // After SIGKILL the child cannot refuse to end, so this wait blocks until it is reaped,
    // retrying only when a signal interrupts it.
    while (::waitpid(itsPid, &status, 0) < 0 && errno == EINTR) {
    }
    itsPid = -1;
}

} // namespace marvek
