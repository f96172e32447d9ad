/*
 * Shared helpers for the fuzz targets. They create a scratch folder once per process, write inputs
 * into files there, start the storage engine once behind a user interface that stays silent, and
 * abort through Fail so the fuzzer records the input as a crash. Creating the scratch folder also
 * points MARVEK_HOME and XDG_CONFIG_HOME into it. ScratchFolder must therefore run before any code
 * reads those variables; WriteScratchFile calls it itself.
 */
#include "FuzzSupport.h"

#include "src/services/UserInterface.h"
#include "src/storage/StorageSession.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace marvek::fuzz {

namespace {

// Damaged input makes the core tell the user; under the fuzzer nobody listens.
class TSilentUserInterface : public TUserInterface {
public:
    void ShowInformationBox(const std::string&, const std::string&, int) override {}
    void ShowMessage(const std::string&) override {}
    void ShowError(const std::string&) override {}
    // Yes/no questions get No and every other question gets Cancel, so no prompt ever waits for
    // input.
    TAnswer Ask(const std::string&, TButtons buttons, TBoxKind, int) override {
        return buttons == TButtons::kYesNo ? TAnswer::kNo : TAnswer::kCancel;
    }
    void Beep() override {}
    void SetWaitCursor(bool) override {}
};

// mkdtemp replaces the XXXXXX in place with a unique name. The stored path ends in '/', so callers
// append file names directly.
struct TScratch {
    std::string itsPath;
    TScratch() {
        std::string pattern = (std::filesystem::temp_directory_path() / "marvek-fuzz-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            std::perror("mkdtemp");
            std::abort();
        }
        itsPath = pattern + "/";
        std::filesystem::create_directories(itsPath + "home");
        std::filesystem::create_directories(itsPath + "config");
        setenv("MARVEK_HOME", (itsPath + "home").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (itsPath + "config").c_str(), 1);
    }
    // Runs at normal process exit. std::abort, as in Fail, skips it, so the folder of a failing
    // run stays behind.
    ~TScratch() {
        std::error_code ignored;
        std::filesystem::remove_all(itsPath, ignored);
    }
};

} // namespace

const std::string& ScratchFolder() {
    // A function-local static, built on the first call and shared by every later call.
    static TScratch scratch;
    return scratch.itsPath;
}

std::string WriteScratchFile(const std::string& name, std::string_view bytes) {
    std::string path = ScratchFolder() + name;
    // trunc makes each input replace the bytes of the previous one under the same name.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    // Closing before the check makes a failed final flush count as a write failure.
    out.close();
    if (!out) Fail("cannot write the scratch file " + path);
    return path;
}

void StartEngineOnce() {
    // The lambda runs only once, during the static's initialisation; later calls do nothing.
    static const bool started = [] {
        static TSilentUserInterface silent;
        SetUserInterface(&silent);
        try {
            // Lives for the whole process: every input of a run uses the same engine.
            static TStorageSession storage;
        } catch (const std::exception& problem) {
            Fail(std::string("the storage engine did not start: ") + problem.what());
        }
        return true;
    }();
    (void)started;
}

// abort, not exit, so the fuzzer treats the current input as a crash and keeps it.
void Fail(const std::string& what) {
    std::fprintf(stderr, "invariant failed: %s\n", what.c_str());
    std::fflush(stderr);
    std::abort();
}

} // namespace marvek::fuzz
