/*
 * Keeps the settings record as one file under SettingsFolder() and reads the installer's
 * data-folder note beside it. Every write goes through UpdateSettingsValue, which creates the
 * folder, takes the record's lock, reads the current bytes, lets the caller change them and writes
 * the result back. Plain reads and deletion take no lock.
 */
#include "src/platform/SettingsStore.h"

#include <cerrno>

#include "src/platform/File.h"
#include "src/platform/FileLock.h"
#include "src/platform/FileSystem.h"
#include "src/platform/Folders.h"

namespace marvek {

std::string SettingsValuePath() {
    return SettingsFolder() + "Prefs build30";
}

int ReadSettingsValue(std::string* bytes, size_t maxBytes) {
    return ReadFileBytes(SettingsValuePath(), bytes, maxBytes);
}

int WriteSettingsValue(const std::string& bytes) {
    // A merge that ignores the stored bytes, so a plain write still runs under the lock.
    return UpdateSettingsValue([&bytes](std::string& stored) { stored = bytes; });
}

int UpdateSettingsValue(const std::function<void(std::string& bytes)>& merge) {
    int code = CreateFolder(SettingsFolder());
    if (code != 0) return code;
    std::string path = SettingsValuePath();
    TFileLock lock(path);
    if (lock.Error() != 0) return lock.Error();
    std::string bytes;
    // Any failed read, a missing file included, hands merge an empty record instead of ending the
    // update.
    if (ReadFileBytes(path, &bytes) != 0) bytes.clear();
    merge(bytes);
    return WriteFileAtomically(path, bytes.data(), bytes.size());
}

int DeleteSettingsValue() {
    int code = RemoveFile(SettingsValuePath());
    return code == ENOENT ? 0 : code;
}

std::string InstallerDataFolder() {
    std::string text;
    if (ReadFileBytes(SettingsFolder() + "Installer Settings/DataFolder", &text, 4096) != 0) return {};
    // Only the first line counts; a file with no line break is taken whole.
    size_t end = text.find_first_of("\r\n");
    if (end != std::string::npos) text.erase(end);
    return text;
}

} // namespace marvek
