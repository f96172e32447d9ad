// The clipboard's PGN text put into a work file in the program folder, for the importer to read.
#pragma once

#include <string>

namespace marvek {

// Work files are named CLIPBRD-XXXXXX.PGN, the X's made unique when the file is made.
inline constexpr const char* kClipboardWorkFilePrefix = "CLIPBRD-";
inline constexpr const char* kClipboardWorkFileSuffix = ".PGN";

// The clipboard's text as the importer reads it. A game starts at a tag line, so moves copied
// without their tags (from a web page, say) get an Event tag of "?" in front: that is what the
// reader assumes for a missing Event anyway. Text with a tag line anywhere is left as it is.
std::string ClipboardPgnText(const std::string& text);

// One import's own copy of the text in the program folder. Imports may run side by side (two
// command-line imports, or one beside the desktop program), so each gets a file of its own name;
// one shared name let the second empty the file under the first. The file is locked while this
// object lives and removed with it. A work file nobody holds a lock on was left by a run that
// crashed: making a new one clears those away.
class TClipboardWorkFile {
public:
    // Writes text into a new work file. Path() is empty when the file could not be made or
    // written, which has been shown to the user.
    explicit TClipboardWorkFile(const std::string& text);
    ~TClipboardWorkFile();
    TClipboardWorkFile(const TClipboardWorkFile&) = delete;
    TClipboardWorkFile& operator=(const TClipboardWorkFile&) = delete;

    const std::string& Path() const { return itsPath; }

private:
    std::string itsPath;
    int itsLock = -1;
};

// Removes the work files of the program folder that no live import holds; returns how many.
int RemoveAbandonedClipboardWorkFiles();

} // namespace marvek
