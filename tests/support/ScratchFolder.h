#pragma once

#include <optional>
#include <string>

// A fresh folder under the system's temporary folder for one test, removed with everything in it
// when the test ends; and an environment variable changed for the length of a test.

namespace marvek::testsupport {

class TScratchFolder {
public:
    TScratchFolder();
    ~TScratchFolder();
    TScratchFolder(const TScratchFolder&) = delete;
    TScratchFolder& operator=(const TScratchFolder&) = delete;

    // The folder, ending with "/".
    const std::string& Path() const { return itsPath; }
    std::string operator/(const std::string& name) const { return itsPath + name; }

private:
    std::string itsPath;
};

// A real disk of a few megabytes (a tmpfs mounted on a scratch folder), for what only a full
// disk shows. Mounting needs the right to; without it Mounted() is false and the test skips.
class TSmallDisk {
public:
    explicit TSmallDisk(int kilobytes);
    ~TSmallDisk();
    TSmallDisk(const TSmallDisk&) = delete;
    TSmallDisk& operator=(const TSmallDisk&) = delete;

    bool Mounted() const { return itsMounted; }
    // The disk's root, ending with "/".
    const std::string& Path() const { return itsFolder.Path(); }
    std::string operator/(const std::string& name) const { return itsFolder / name; }

private:
    TScratchFolder itsFolder;
    bool itsMounted = false;
};

class TScopedEnvironment {
public:
    // Sets name to value (or unsets it when value is nullopt) until destruction.
    TScopedEnvironment(std::string name, std::optional<std::string> value);
    ~TScopedEnvironment();
    TScopedEnvironment(const TScopedEnvironment&) = delete;
    TScopedEnvironment& operator=(const TScopedEnvironment&) = delete;

private:
    std::string itsName;
    std::optional<std::string> itsOld;
};

} // namespace marvek::testsupport
