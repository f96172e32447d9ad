/*
 * Builds the program's folder paths from environment variables, falling back to the password
 * database and fixed folders under home. Every result either passes through WithTrailingSlash or
 * is a slash-ended result plus a slash-ended literal, so callers can append file names directly.
 * Only ProgramFolder touches the disk, by creating its folder.
 */
#include "src/platform/Folders.h"

#include <algorithm>
#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

#include "src/platform/FileSystem.h"

namespace marvek {

namespace {

// An environment folder counts only when it is set and absolute; the XDG rules say a relative
// value is to be ignored.
std::string AbsoluteFromEnvironment(const char* name) {
    const char* value = std::getenv(name);
    // An unset or relative value yields an empty string, which callers take as not set.
    if (value == nullptr || value[0] != '/') return {};
    return WithTrailingSlash(value);
}

} // namespace

std::string WithTrailingSlash(std::string path) {
    // An empty path stays empty rather than becoming "/".
    if (!path.empty() && path.back() != '/') path += '/';
    return path;
}

std::string HomeFolder() {
    std::string home = AbsoluteFromEnvironment("HOME");
    if (!home.empty()) return home;
    // Consulted only when HOME is unset or relative; "/" is the last resort.
    if (const passwd* entry = ::getpwuid(::getuid()); entry != nullptr && entry->pw_dir != nullptr)
        return WithTrailingSlash(entry->pw_dir);
    return "/";
}

std::string ProgramFolder() {
    std::string folder = AbsoluteFromEnvironment("MARVEK_HOME");
    if (folder.empty()) {
        std::string data = AbsoluteFromEnvironment("XDG_DATA_HOME");
        if (data.empty()) data = HomeFolder() + ".local/share/";
        folder = data + "marvek/";
    }
    // Made on first use; a failure shows later, when a file in it cannot be written.
    CreateFolder(folder);
    return folder;
}

std::string ConfigFolder() {
    std::string folder = AbsoluteFromEnvironment("XDG_CONFIG_HOME");
    return folder.empty() ? HomeFolder() + ".config/" : folder;
}

std::string SettingsFolder() {
    return ConfigFolder() + "Marvek/Marvek 2000 Vantro/";
}

std::string MarvekFilesFolder() {
    return HomeFolder() + "Marvek Files/";
}

std::string DefaultBooksFolder() {
    return MarvekFilesFolder() + "Books/";
}

std::string DefaultGamesFolder() {
    return MarvekFilesFolder() + "Games/";
}

std::string FindInstalledProgram(const std::string& name) {
    std::string folders = std::getenv("PATH") ? std::getenv("PATH") : "";
    // /usr/games is searched after every PATH entry.
    folders += ":/usr/games";
    std::size_t start = 0;
    while (start <= folders.size()) {
        // min turns npos into the string's end, and the <= loop condition lets the entry after the
        // last ':' be read. "/bin::/usr/bin" yields "/bin", an empty entry that is skipped, then
        // "/usr/bin".
        const std::size_t end = std::min(folders.find(':', start), folders.size());
        std::string folder = folders.substr(start, end - start);
        start = end + 1;
        if (folder.empty()) continue;
        const std::string candidate = folder + "/" + name;
        // The first candidate that the real user may execute is returned.
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return {};
}

} // namespace marvek
