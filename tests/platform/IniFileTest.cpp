/*
 * Tests TIniFile, which reads and writes INI files in the manner of the profile calls. Section and
 * key lookups ignore case, and the first matching section and key win. Values are trimmed and
 * unquoted, and integers may be decimal, "0x" hex or "$" hex. Each write rewrites the whole file
 * from what is on disk at that moment, keeping comments, spelling and order. Bad names, read-only
 * files and unreadable files are refused. TIniFile::Update applies a batch of changes as one
 * write.
 */
#include <gtest/gtest.h>

#include <cerrno>

#include "src/platform/File.h"
#include "src/platform/FileSystem.h"
#include "src/platform/IniFile.h"
#include "tests/support/FileHelpers.h"
#include "tests/support/ScratchFolder.h"

namespace marvek {
namespace {

using testsupport::ReadWholeFile;
using testsupport::TScratchFolder;
using testsupport::WriteWholeFile;

TEST(IniFile, ReadsLikeTheProfileCalls) {
    TScratchFolder scratch;
    // The file mixes CRLF and LF endings and holds padded keys, a quoted value, a duplicated key,
    // a line with no "=", and a second section that differs only in case and spaces.
    WriteWholeFile(scratch / "MARVEK.INI", "; lists of the last session\r\n"
                                           "[OpenBooks]\r\n"
                                           "Book1=/books/Najdorf\r\n"
                                           "  book1readonly = 1 \r\n"
                                           "Book2 = \"/books/with spaces \"\r\n"
                                           "Book1=/books/second copy\r\n"
                                           "Count=0x1F\r\n"
                                           "Hex=$10\r\n"
                                           "Bad=12abc\r\n"
                                           "NoEquals\r\n"
                                           "[ openbooks ]\r\n"
                                           "Book3=never read\r\n"
                                           "[Other]\n"
                                           "Empty=\n");
    TIniFile ini(scratch / "MARVEK.INI");
    EXPECT_EQ(ini.LoadError(), 0);
    EXPECT_EQ(ini.ReadString("openbooks", "BOOK1", "-"), "/books/Najdorf"); // first of two wins
    EXPECT_EQ(ini.ReadString("OpenBooks", "Book2", "-"), "/books/with spaces ");
    // "[ openbooks ]" trims to the same name as "[OpenBooks]", but lookups stop at the first
    // match, so Book3 cannot be reached.
    EXPECT_EQ(ini.ReadString("OpenBooks", "Book3", "-"), "-"); // only the first section counts
    EXPECT_EQ(ini.ReadString("Missing", "Book1", "default"), "default");
    // The padded value " 1 " is trimmed and read as true.
    EXPECT_TRUE(ini.ReadBool("OpenBooks", "Book1ReadOnly", false));
    EXPECT_FALSE(ini.ReadBool("OpenBooks", "Book2ReadOnly", false));
    // "12abc" is not wholly a number, so the default is returned here and in ReadInteger below.
    EXPECT_TRUE(ini.ReadBool("OpenBooks", "Bad", true)); // unreadable: the default
    // "0x1F" is 31 and "$10" is 16.
    EXPECT_EQ(ini.ReadInteger("OpenBooks", "Count", 0), 31);
    EXPECT_EQ(ini.ReadInteger("OpenBooks", "Hex", 0), 16);
    EXPECT_EQ(ini.ReadInteger("OpenBooks", "Bad", -1), -1);
    // An empty value returns the integer default but an empty string, and the key still exists.
    EXPECT_EQ(ini.ReadInteger("Other", "Empty", 7), 7);
    EXPECT_EQ(ini.ReadString("Other", "Empty", "x"), "");
    EXPECT_TRUE(ini.ValueExists("other", "empty"));
    // A line without "=" is not a key, so ReadSection leaves it out as well.
    EXPECT_FALSE(ini.ValueExists("OpenBooks", "NoEquals"));
    EXPECT_EQ(ini.ReadSection("OpenBooks"),
              (std::vector<std::string>{"Book1", "book1readonly", "Book2", "Book1", "Count", "Hex", "Bad"}));
    EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"OpenBooks", "openbooks", "Other"}));
}

TEST(IniFile, CarriageReturnsOfDoubledLineEndsAreBlanks) {
    TScratchFolder scratch;
    std::string path = scratch / "ENGINES.INI";
    // The extra "\r" before each "\r\n" is read as blank, so sections and keys still parse, both
    // before the write and after it.
    WriteWholeFile(path, "[Engines]\r\r\nHash=64\r\r\n[Paths]\r\r\n");
    {
        TIniFile ini(path);
        EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"Engines", "Paths"}));
        EXPECT_EQ(ini.ReadInteger("Engines", "Hash", 0), 64);
        EXPECT_EQ(ini.WriteString("Engines", "Threads", "2"), 0);
    }
    TIniFile again(path);
    EXPECT_EQ(again.ReadSections(), (std::vector<std::string>{"Engines", "Paths"}));
    EXPECT_EQ(again.ReadInteger("Engines", "Hash", 0), 64);
    EXPECT_EQ(again.ReadInteger("Engines", "Threads", 0), 2);
}

TEST(IniFile, WritesBackTheWholeFile) {
    TScratchFolder scratch;
    std::string path = scratch / "GAMES.INI";
    WriteWholeFile(path, "; keep me\n[GameFiles]\nFile1=a.pgn\n\n[Other]\nx=1\n");
    {
        TIniFile ini(path);
        // The key is found whatever its case, and the file keeps the spelling "File1".
        EXPECT_EQ(ini.WriteString("gamefiles", "file1", "b.pgn"), 0); // replaced in place, spelling kept
        EXPECT_EQ(ini.WriteString("GameFiles", "File2", "c.pgn"), 0); // after the section's last key
        EXPECT_EQ(ini.WriteInteger("New", "Count", -3), 0);           // a new section at the end
        EXPECT_EQ(ini.WriteBool("New", "Flag", true), 0);
        // The line break in the value is written as a space, so the value stays on one line.
        EXPECT_EQ(ini.WriteString("New", "Text", "two\nlines"), 0);
    }
    // A blank line is put before the new section.
    EXPECT_EQ(ReadWholeFile(path), "; keep me\n[GameFiles]\nFile1=b.pgn\nFile2=c.pgn\n\n[Other]\nx=1\n\n"
                                   "[New]\nCount=-3\nFlag=1\nText=two lines\n");
    {
        TIniFile ini(path);
        EXPECT_EQ(ini.ReadInteger("new", "count", 0), -3);
        EXPECT_EQ(ini.EraseSection("GAMEFILES"), 0);
        EXPECT_EQ(ini.DeleteKey("Other", "x"), 0);
        EXPECT_FALSE(ini.SectionExists("GameFiles"));
    }
    // DeleteKey leaves "[Other]" with no keys but keeps its header and the blank line after it.
    EXPECT_EQ(ReadWholeFile(path), "; keep me\n[Other]\n\n[New]\nCount=-3\nFlag=1\nText=two lines\n");
}

TEST(IniFile, MissingAndUnusableFiles) {
    TScratchFolder scratch;
    // A missing file reads as empty and is made by the first write.
    TIniFile fresh(scratch / "WATCH.INI");
    EXPECT_EQ(fresh.ReadString("Watch", "File1", "none"), "none");
    // Erasing a section of a missing file succeeds, and no file is made.
    EXPECT_EQ(fresh.EraseSection("Watch"), 0);
    EXPECT_FALSE(FileExists(scratch / "WATCH.INI"));
    EXPECT_EQ(fresh.WriteString("Watch", "File1", "x.pgn"), 0);
    EXPECT_EQ(ReadWholeFile(scratch / "WATCH.INI"), "[Watch]\nFile1=x.pgn\n");

    // Bad names are refused.
    EXPECT_EQ(fresh.WriteString("Bad]", "Key", "v"), EINVAL);
    EXPECT_EQ(fresh.WriteString("Watch", "a=b", "v"), EINVAL);
    EXPECT_EQ(fresh.WriteString("Watch", " ", "v"), EINVAL);

    // A read-only file is not written, and neither is one that could not be read.
    ASSERT_EQ(SetReadOnly(scratch / "WATCH.INI"), 0);
    EXPECT_EQ(fresh.WriteString("Watch", "File2", "y.pgn"), EACCES);
    EXPECT_EQ(ReadWholeFile(scratch / "WATCH.INI"), "[Watch]\nFile1=x.pgn\n");

    ASSERT_EQ(CreateFolder(scratch / "folder.ini"), 0);
    TIniFile folder(scratch / "folder.ini");
    // A folder cannot be read, so reads return their defaults and writes return the same error as
    // LoadError.
    EXPECT_NE(folder.LoadError(), 0);
    EXPECT_EQ(folder.ReadString("A", "B", "d"), "d");
    EXPECT_EQ(folder.WriteString("A", "B", "v"), folder.LoadError());
}

TEST(IniFile, ChangesKeepWhatOthersWroteMeanwhile) {
    TScratchFolder scratch;
    std::string path = scratch / "MARVEK.INI";
    WriteWholeFile(path, "[OpenBooks]\nBook1=/a\n");
    TIniFile first(path);
    // Both objects load the same contents before either writes.
    TIniFile second(path);
    ASSERT_EQ(first.WriteString("Other", "Kept", "yes"), 0);
    // Read before the first change, it still writes over the file as it is now.
    ASSERT_EQ(second.WriteString("OpenBooks", "Book2", "/b"), 0);
    // The second object's earlier load does not drop the section the first one added.
    EXPECT_EQ(ReadWholeFile(path), "[OpenBooks]\nBook1=/a\nBook2=/b\n\n[Other]\nKept=yes\n");

    // An update is one write: all of it, or (a name refused) none of it.
    EXPECT_EQ(TIniFile::Update(path,
                               [](TIniFile& ini) {
                                   // The callback sees the file as it is when Update starts.
                                   EXPECT_EQ(ini.ReadString("Other", "Kept", ""), "yes");
                                   ini.EraseSection("OpenBooks");
                                   // Erasing the section and then writing to it again puts it at
                                   // the end, after [Other].
                                   ini.WriteString("OpenBooks", "Book1", "/c");
                               }),
              0);
    EXPECT_EQ(ReadWholeFile(path), "[Other]\nKept=yes\n\n[OpenBooks]\nBook1=/c\n");
    EXPECT_EQ(TIniFile::Update(path,
                               [](TIniFile& ini) {
                                   ini.EraseSection("Other");
                                   // The refused name makes the whole Update return EINVAL, and
                                   // the erase before it is not written either.
                                   ini.WriteString("Bad]", "Key", "v");
                               }),
              EINVAL);
    EXPECT_EQ(ReadWholeFile(path), "[Other]\nKept=yes\n\n[OpenBooks]\nBook1=/c\n");
}

} // namespace
} // namespace marvek
