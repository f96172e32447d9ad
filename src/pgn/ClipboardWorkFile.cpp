// Clipboard work files in the program folder: made unique, locked while used, swept when abandoned.
#include "src/pgn/ClipboardWorkFile.h"

#include <cerrno>
#include <unistd.h>

#include <cstring>

#include "src/platform/FileLock.h"
#include "src/platform/Folders.h"
#include "src/services/UserInterface.h"

namespace marvek {

namespace {

bool IsWorkFileName(const std::string& name) {
    const std::size_t prefix = std::strlen(kClipboardWorkFilePrefix);
    const std::size_t suffix = std::strlen(kClipboardWorkFileSuffix);
    // The six characters between prefix and suffix are the unique part put in when the file is
    // made, so only names of exactly that length match.
    return name.size() == prefix + 6 + suffix && name.starts_with(kClipboardWorkFilePrefix) &&
           name.ends_with(kClipboardWorkFileSuffix);
}

bool WriteAll(int descriptor, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        // An interrupted write is retried, and a partial write goes on from where it stopped. A
        // result of zero is taken as failure, so the loop cannot spin.
        ssize_t wrote = ::write(descriptor, text.data() + done, text.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return false;
        done += std::size_t(wrote);
    }
    return true;
}

} // namespace

std::string ClipboardPgnText(const std::string& text) {
    // A tag line is one that starts with '[', either at the very start of the text or right after
    // a newline.
    const bool hasTagLine = text.starts_with('[') || text.find("\n[") != std::string::npos;
    return hasTagLine ? text : "[Event \"?\"]\n" + text;
}

int RemoveAbandonedClipboardWorkFiles() {
    return RemoveAbandonedScratchFiles(ProgramFolder(), IsWorkFileName);
}

TClipboardWorkFile::TClipboardWorkFile(const std::string& text) {
    // Files left by crashed runs are swept before a new one is made.
    RemoveAbandonedClipboardWorkFiles();
    std::string path;
    itsLock =
        CreateLockedScratchFile(ProgramFolder(), kClipboardWorkFilePrefix, kClipboardWorkFileSuffix, &path);
    if (itsLock >= 0 && WriteAll(itsLock, text)) {
        itsPath = path;
        return;
    }
    // When writing failed, the file is removed while still locked and its descriptor closed.
    // Path() then stays empty.
    if (itsLock >= 0) {
        ::unlink(path.c_str());
        ::close(itsLock);
        itsLock = -1;
    }
    UserInterface().ShowMessage("Could not create a temporary work file in the program's directory.");
}

TClipboardWorkFile::~TClipboardWorkFile() {
    if (itsLock < 0) return;
    // Removed while still locked, so that no sweep can mistake it for an abandoned one.
    if (!itsPath.empty()) ::unlink(itsPath.c_str());
    ::close(itsLock);
}

} // namespace marvek
