/*
 * Gives tests a scratch folder, a size-limited tmpfs disk and a temporary environment variable.
 * Each one undoes itself in its destructor. TSmallDisk mounts over its own TScratchFolder, so the
 * folder is made before the mount and removed after the unmount.
 */
#include "tests/support/ScratchFolder.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <sys/mount.h>

namespace marvek::testsupport {

TScratchFolder::TScratchFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "marvek-test-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in the string's own buffer, so pattern then names the folder it
    // created.
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a scratch folder");
    itsPath = pattern + "/";
}

TScratchFolder::~TScratchFolder() {
    std::error_code error;
    // Files a test made read-only must not stop the clean-up.
    for (auto it = std::filesystem::recursive_directory_iterator(itsPath, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error))
        std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, error);
    // The error_code overloads keep the destructor from throwing, and any failure is ignored.
    std::filesystem::remove_all(itsPath, error);
}

TSmallDisk::TSmallDisk(int kilobytes) {
    // For example, 512 gives "size=512k,mode=0755". A failed mount, such as one without the right
    // to mount, leaves itsMounted false.
    std::string options = "size=" + std::to_string(kilobytes) + "k,mode=0755";
    itsMounted =
        ::mount("marvek-test", itsFolder.Path().c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
}

// The body runs before itsFolder is destroyed, so the mount point is empty again when the scratch
// folder is removed.
TSmallDisk::~TSmallDisk() {
    // Lazily: a file a failed test left open must not leave the disk mounted.
    if (itsMounted) ::umount2(itsFolder.Path().c_str(), MNT_DETACH);
}

TScopedEnvironment::TScopedEnvironment(std::string name, std::optional<std::string> value)
    : itsName(std::move(name)) {
    // The old value is kept before the change so the destructor can restore it, or unset the
    // variable if it was unset before.
    if (const char* old = std::getenv(itsName.c_str())) itsOld = old;
    if (value) {
        ::setenv(itsName.c_str(), value->c_str(), 1);
    } else {
        ::unsetenv(itsName.c_str());
    }
}

TScopedEnvironment::~TScopedEnvironment() {
    if (itsOld) {
        ::setenv(itsName.c_str(), itsOld->c_str(), 1);
    } else {
        ::unsetenv(itsName.c_str());
    }
}

} // namespace marvek::testsupport
