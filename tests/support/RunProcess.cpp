/*
 * Starts a program with posix_spawn, with stdin on /dev/null and stdout and stderr in fresh
 * temporary files. Running polls without blocking, and Wait reaps the program and reads both
 * files. The destructor calls Wait and then deletes the files, so a TRunningProgram must not
 * outlive the test.
 */
#include "tests/support/RunProcess.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "tests/support/FileHelpers.h"

extern char** environ;

namespace marvek::testsupport {

TRunningProgram::TRunningProgram(const std::string& program, const std::vector<std::string>& args) {
    char outName[] = "/tmp/marvek-test-out-XXXXXX";
    char errName[] = "/tmp/marvek-test-err-XXXXXX";
    int outFd = mkstemp(outName);
    int errFd = mkstemp(errName);
    itsOutName = outName;
    itsErrName = errName;
    // If either temporary file cannot be made, the program is not started and Wait reports -1 with
    // whatever the files hold.
    if (outFd < 0 || errFd < 0) {
        itsEnded = true;
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, outFd, 1);
    posix_spawn_file_actions_adddup2(&actions, errFd, 2);
    // With stdin on /dev/null, a program that reads input gets end-of-file instead of blocking the
    // test.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);

    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // posix_spawn takes the path as given without searching PATH. argv[0] is the program path and
    // the list ends with a null pointer.
    if (posix_spawn(&itsPid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) itsEnded = true;
    posix_spawn_file_actions_destroy(&actions);
    close(outFd);
    // The child keeps its own duplicates, so the parent's descriptors can be closed at once.
    close(errFd);
}

TRunningProgram::~TRunningProgram() {
    Wait();
    std::remove(itsOutName.c_str());
    std::remove(itsErrName.c_str());
}

bool TRunningProgram::Running() {
    if (itsEnded) return false;
    int status = 0;
    // waitpid with WNOHANG returns 0 while the child still runs.
    if (waitpid(itsPid, &status, WNOHANG) != itsPid) return true;
    itsEnded = true;
    itsStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return false;
}

TRunResult TRunningProgram::Wait() {
    if (!itsEnded) {
        int status = 0;
        // itsEnded is set before waiting so that later Wait calls, including the destructor's, do
        // not wait again and only reread the files.
        itsEnded = true;
        if (waitpid(itsPid, &status, 0) == itsPid && WIFEXITED(status)) itsStatus = WEXITSTATUS(status);
    }
    TRunResult result;
    result.itsExitStatus = itsStatus;
    result.itsOut = ReadWholeFile(itsOutName);
    result.itsErr = ReadWholeFile(itsErrName);
    return result;
}

TRunResult RunProgram(const std::string& program, const std::vector<std::string>& args) {
    // The temporary is destroyed only after Wait has copied out the output, so its file removal
    // cannot lose it.
    return TRunningProgram(program, args).Wait();
}

TRunResult RunCli(const std::vector<std::string>& args) {
    return RunProgram(MARVEK_CLI_PATH, args);
}

} // namespace marvek::testsupport
