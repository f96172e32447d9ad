/*
 * Gives each storage test an empty scratch folder and a storage session that uses the DAT, IX and
 * DIA extensions and the SAV and MSG rebuild extensions. StartWith destroys any running session
 * before it sets the extensions and builds a new one, so a test can restart the engine with
 * another buffer count. TearDown drops the session, clears injected file faults and turns
 * resynchronising back on, so no test passes them to the next. K and Text convert between strings
 * and index keys.
 */
#pragma once

#include "src/platform/File.h"
#include "src/storage/Isam.h"
#include "src/storage/IsamErrors.h"
#include "src/storage/StorageSession.h"
#include "tests/support/FileHelpers.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace marvek::test {

using testsupport::FileSizeOf;
using testsupport::ReadWholeFileBytes;
using testsupport::TScratchFolder;
using testsupport::WriteWholeFileBytes;

// Each test gets an empty scratch folder and a started engine with default extensions.
class IsamTest : public ::testing::Test {
protected:
    void SetUp() override { StartWith(kStoragePageBuffers); }
    void TearDown() override {
        itsStorage.reset();
        FileFaults().Reset();
        BTSetResynchronise(true);
    }

    // Starts the engine again with another number of page buffers.
    void StartWith(int buffers) {
        itsStorage.reset();
        BTSetExtensions("DAT", "IX", "DIA");
        BTSetRebuildExtensions("SAV", "MSG");
        itsStorage.emplace(buffers);
    }

    std::string Base(const std::string& name = "db") const { return itsFolder / name; }
    std::string File(const std::string& name) const { return itsFolder / name; }

    static std::vector<uint8_t> Record(int slotBytes, uint8_t fill) {
        std::vector<uint8_t> r(static_cast<size_t>(slotBytes), fill);
        r[0] = r[1] = r[2] = r[3] = 0;
        return r;
    }

    TScratchFolder itsFolder;
    std::optional<TStorageSession> itsStorage;
};

inline TIsamKey K(const std::string& text) {
    return MakeIsamKey(text);
}

inline std::string Text(const TIsamKey& key) {
    return std::string(IsamKeyBytes(key));
}

} // namespace marvek::test
