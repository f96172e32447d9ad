/*
 * Reads, writes, patches and sizes whole files for tests, always in binary mode so that bytes pass
 * through unchanged. The byte-vector forms go through the string forms. Writing and patching throw
 * std::runtime_error on failure, while an unreadable size comes back as -1.
 */
#include "tests/support/FileHelpers.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace marvek::testsupport {

std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::vector<uint8_t> ReadWholeFileBytes(const std::string& path) {
    std::string bytes = ReadWholeFile(path);
    return {bytes.begin(), bytes.end()};
}

// Any existing contents are truncated first. A failure to open or to write leaves the stream
// failed, so the one check after the write catches both.
void WriteWholeFile(const std::string& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

void WriteWholeFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    WriteWholeFile(path, {reinterpret_cast<const char*>(bytes.data()), bytes.size()});
}

// Opening for input and output neither creates nor truncates, so the file must already exist.
// Bytes outside offset to offset plus size keep their values.
void PatchFile(const std::string& path, int64_t offset, std::string_view bytes) {
    std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
    file.seekp(offset);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!file) throw std::runtime_error("cannot patch " + path);
}

int64_t FileSizeOf(const std::string& path) {
    std::error_code error;
    auto size = std::filesystem::file_size(path, error);
    // A missing file sets the error code, which gives -1 rather than an exception.
    return error ? -1 : static_cast<int64_t>(size);
}

} // namespace marvek::testsupport
