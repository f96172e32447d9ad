#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

// Runs a program to completion and collects what it printed, for tests of the command-line tool.

namespace marvek::testsupport {

struct TRunResult {
    int itsExitStatus = -1; // -1 when the program did not exit normally (signal, crash)
    std::string itsOut;
    std::string itsErr;
};

// A program started and left running, for tests that need two programs at once. Its output goes
// to files, so that a chatty program can never block on a full pipe. The destructor waits for it.
class TRunningProgram {
public:
    TRunningProgram(const std::string& program, const std::vector<std::string>& args);
    ~TRunningProgram();
    TRunningProgram(const TRunningProgram&) = delete;
    TRunningProgram& operator=(const TRunningProgram&) = delete;

    pid_t Pid() const { return itsPid; }
    // Whether it has not ended yet (without waiting).
    bool Running();
    // Waits for it to end and collects what it printed.
    TRunResult Wait();

private:
    pid_t itsPid = 0;
    bool itsEnded = false;
    int itsStatus = -1;
    std::string itsOutName;
    std::string itsErrName;
};

TRunResult RunProgram(const std::string& program, const std::vector<std::string>& args);
// marvek-cli with the given arguments.
TRunResult RunCli(const std::vector<std::string>& args);

} // namespace marvek::testsupport
