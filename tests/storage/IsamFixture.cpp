/*
 * Writes an in-memory model of the data and index files out as bytes without going through the
 * engine. Fixed records sit in numbered slots, and freed slots form a chain linked through their
 * first four bytes. A variable record is a chain of sections linked through each section's last
 * four bytes. DataBytes puts a 21-byte header, padded to one slot, before the slots. IndexBytes
 * lays out rows where row 0 holds every key's header and row p holds page p of each key at that
 * key's KeyOffset. The sample builders combine these helpers to produce the databases the format
 * tests compare against.
 */
#include "tests/storage/IsamFixture.h"

#include <algorithm>
#include <stdexcept>

#include "src/storage/IsamFiles.h"
#include "tests/support/FileHelpers.h"

namespace marvek::testsupport {

namespace {

// The value is stored little-endian, with byte i holding bits 8i to 8i+7, so 0x01020304 becomes 04
// 03 02 01. at() throws if the write runs past the end.
void PutI32(std::string& bytes, size_t offset, int32_t value) {
    auto v = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i) bytes.at(offset + i) = static_cast<char>((v >> (8 * i)) & 0xff);
}

void PutU16(std::string& bytes, size_t offset, uint16_t value) {
    bytes.at(offset) = static_cast<char>(value & 0xff);
    bytes.at(offset + 1) = static_cast<char>(value >> 8);
}

} // namespace

std::string I32Bytes(int32_t value) {
    std::string bytes(4, '\0');
    PutI32(bytes, 0, value);
    return bytes;
}

void TFixtureKey::BuildTree(const std::vector<TFixtureEntry>& sorted) {
    itsPages.clear();
    itsFreeHead = -1;
    itsFreeCount = 0;
    itsEntryCount = static_cast<int32_t>(sorted.size());
    itsRootPage = 0;
    size_t n = sorted.size();
    if (n == 0) return;
    // Up to 62 entries, the page capacity, fit on one leaf that is also the root, page 1, which
    // has no left child.
    if (n <= 62) {
        itsPages.push_back({0, sorted});
        itsRootPage = 1;
        return;
    }
    // The fewest leaves that hold the entries besides the separators between them.
    size_t leaves = (n + 1 + 62) / 63;
    if (leaves - 1 > 62) throw std::invalid_argument("BuildTree: too many entries for two levels");
    size_t inLeaves = n - (leaves - 1);
    TFixturePage root;
    // The root's left child is leaf page 1, and the separator that follows zero-based leaf k
    // points right to page k+2.
    root.itsLeft = 1;
    size_t next = 0;
    for (size_t leaf = 0; leaf < leaves; ++leaf) {
        // The entries are spread evenly, and the first inLeaves % leaves leaves take one extra.
        // With 62 entries over 2 leaves, each leaf gets 31.
        size_t count = inLeaves / leaves + (leaf < inLeaves % leaves ? 1 : 0);
        TFixturePage page;
        page.itsEntries.assign(sorted.begin() + static_cast<long>(next),
                               sorted.begin() + static_cast<long>(next + count));
        next += count;
        itsPages.push_back(page);
        if (leaf + 1 < leaves) {
            // The entry after every leaf except the last moves up into the root instead of going
            // into a leaf.
            TFixtureEntry separator = sorted[next++];
            separator.itsRight = static_cast<int32_t>(leaf + 2);
            root.itsEntries.push_back(separator);
        }
    }
    itsPages.push_back(root);
    // The root is appended after all leaves, so its page number equals PageCount.
    itsRootPage = PageCount();
}

// Pushes the page onto the front of the free chain: the new page links to the old head and becomes
// the head, and its number is returned.
int32_t TFixtureKey::AddFreePage() {
    TFixturePage page;
    page.itsFree = true;
    page.itsLink = itsFreeHead;
    itsPages.push_back(page);
    itsFreeHead = PageCount();
    ++itsFreeCount;
    return itsFreeHead;
}

void TFixtureDatabase::SetI32(int32_t slot, int offset, int32_t value) {
    PutI32(Slot(slot), static_cast<size_t>(offset), value);
}

int32_t TFixtureDatabase::GetI32(int32_t slot, int offset) const {
    const std::string& bytes = itsSlots.at(static_cast<size_t>(slot) - 1);
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t{static_cast<uint8_t>(bytes.at(offset + i))} << (8 * i);
    return static_cast<int32_t>(v);
}

int32_t TFixtureDatabase::AddRecord(const std::string& bytes) {
    std::string slotBytes = bytes;
    slotBytes.resize(static_cast<size_t>(itsSlotBytes), '\0');
    // A free slot is reused before a new one is appended, and the head's first four bytes give the
    // next link. After DeleteRecord(7) and then DeleteRecord(3), the head is 3, slot 3 links to 7,
    // and slot 7 links to -1.
    if (itsFreeHead != -1) {
        int32_t slot = itsFreeHead;
        itsFreeHead = GetI32(slot, 0);
        --itsFreeCount;
        Slot(slot) = slotBytes;
        return slot;
    }
    itsSlots.push_back(slotBytes);
    return HighSlot();
}

void TFixtureDatabase::DeleteRecord(int32_t slot) {
    SetI32(slot, 0, itsFreeHead);
    itsFreeHead = slot;
    ++itsFreeCount;
}

// A first section holds slotBytes-6 data bytes, followed by a 2-byte length and a 4-byte link at
// the slot's end. A continuation section starts with a marker byte of 1, so it holds one byte
// less. With 32-byte slots that is 26 and 25 bytes, so 51 bytes take 2 sections and 200 bytes take
// 1 + ceil(174/25) = 8.
int32_t TFixtureDatabase::AddVariableRecord(const std::string& bytes) {
    size_t slotBytes = static_cast<size_t>(itsSlotBytes);
    size_t firstRoom = slotBytes - 6;
    size_t room = slotBytes - 7;
    int32_t link = 0;
    if (bytes.size() > firstRoom) {
        std::string rest = bytes.substr(firstRoom);
        size_t sections = (rest.size() + room - 1) / room;
        // Going last to first means each section's link, the slot of the section after it, is
        // already known when the section is written. The last section carries link 0.
        for (size_t i = sections; i-- > 0;) {
            std::string chunk = rest.substr(i * room, room);
            std::string section(slotBytes, '\0');
            section[0] = 1;
            section.replace(1, chunk.size(), chunk);
            PutU16(section, slotBytes - 6, static_cast<uint16_t>(chunk.size()));
            PutI32(section, slotBytes - 4, link);
            link = AddRecord(section);
        }
    }
    std::string first = bytes.substr(0, firstRoom);
    std::string section(slotBytes, '\0');
    section.replace(0, first.size(), first);
    PutU16(section, slotBytes - 6, static_cast<uint16_t>(first.size()));
    PutI32(section, slotBytes - 4, link);
    return AddRecord(section);
}

void TFixtureDatabase::RemoveVariableRecord(int32_t slot) {
    // A link of 0 ends the chain. Sections are freed in chain order, so the final section ends up
    // at the head of the free chain.
    while (slot != 0) {
        int32_t next = GetI32(slot, itsSlotBytes - 4);
        DeleteRecord(slot);
        slot = next;
    }
}

std::string TFixtureDatabase::DataBytes() const {
    std::string bytes(static_cast<size_t>(itsSlotBytes), '\0');
    bytes.resize(21 > bytes.size() ? 21 : bytes.size(), '\0');
    PutI32(bytes, 0, itsFreeHead);
    PutI32(bytes, 4, itsFreeCount);
    PutI32(bytes, 8, HighSlot());
    PutI32(bytes, 12, itsSlotBytes);
    // A non-negative itsIndexCount overrides the real number of keys, which lets a test write a
    // count that disagrees with the keys.
    PutI32(bytes, 16, itsIndexCount >= 0 ? itsIndexCount : static_cast<int32_t>(itsKeys.size()));
    bytes[20] = static_cast<char>(itsDirtyMark);
    for (const std::string& slot : itsSlots) bytes += slot;
    return bytes;
}

int64_t TFixtureDatabase::RowBytes() const {
    int64_t row = 0;
    for (const TFixtureKey& key : itsKeys) row += key.PageBytes();
    return row;
}

int64_t TFixtureDatabase::KeyOffset(int keyNr) const {
    int64_t offset = 0;
    // In every row, keys sit side by side, so key k starts after the PageBytes of keys 1 to k-1.
    for (int k = 1; k < keyNr; ++k) offset += itsKeys.at(static_cast<size_t>(k) - 1).PageBytes();
    return offset;
}

std::string TFixtureDatabase::IndexBytes() const {
    int64_t row = RowBytes();
    int32_t rows = 1;
    // The number of rows is the largest page count plus one, because row 0 holds the headers and
    // page p lives in row p.
    for (const TFixtureKey& key : itsKeys) rows = std::max(rows, key.PageCount() + 1);
    std::string bytes(static_cast<size_t>(rows * row), '\0');
    for (size_t k = 0; k < itsKeys.size(); ++k) {
        const TFixtureKey& key = itsKeys[k];
        auto at = static_cast<size_t>(KeyOffset(static_cast<int>(k) + 1));
        PutI32(bytes, at, key.itsFreeHead);
        PutI32(bytes, at + 4, key.itsFreeCount);
        PutI32(bytes, at + 8, key.PageCount());
        PutI32(bytes, at + 12, key.PageBytes());
        PutI32(bytes, at + 16, key.itsRootPage);
        bytes[at + 20] = key.itsDups ? 1 : 0;
        PutI32(bytes, at + 22, key.itsEntryCount);
        PutU16(bytes, at + 26, key.itsPageCapacity);
        for (int32_t p = 1; p <= key.PageCount(); ++p) {
            const TFixturePage& page = key.itsPages[static_cast<size_t>(p) - 1];
            size_t base = static_cast<size_t>(p * row) + at;
            if (page.itsFree) {
                PutI32(bytes, base, page.itsLink);
                continue;
            }
            PutU16(bytes, base, static_cast<uint16_t>(page.itsEntries.size()));
            PutI32(bytes, base + 2, page.itsLeft);
            // Each entry holds a 4-byte ref, a 4-byte right link, a length byte and the key padded
            // to itsKeyLength. With 8-byte keys that is 17 bytes, and 62 entries plus the 6-byte
            // page header give 1060, the default PageBytes.
            size_t entryBytes = static_cast<size_t>(key.itsKeyLength) + 9;
            for (size_t i = 0; i < page.itsEntries.size(); ++i) {
                const TFixtureEntry& entry = page.itsEntries[i];
                size_t e = base + 6 + i * entryBytes;
                PutI32(bytes, e, entry.itsRef);
                PutI32(bytes, e + 4, entry.itsRight);
                bytes.at(e + 8) = static_cast<char>(entry.itsKey.size());
                // Keys longer than itsKeyLength are cut off here, while the length byte written
                // above keeps their full size.
                bytes.replace(e + 9, std::min(entry.itsKey.size(), entryBytes - 9), entry.itsKey, 0,
                              entryBytes - 9);
            }
        }
    }
    return bytes;
}

void TFixtureDatabase::Write(const std::string& base) const {
    TIsamFileNames names = IsamFileNames(base, "DAT", "IX", "DIA");
    WriteWholeFile(names.itsData, DataBytes());
    if (!itsKeys.empty()) WriteWholeFile(names.itsIndex, IndexBytes());
}

std::string SampleRecord(size_t length, int seed) {
    std::string bytes(length, '\0');
    // The first four bytes stay zero, and each later byte is a letter chosen from the seed and its
    // position.
    for (size_t i = 4; i < length; ++i)
        bytes[i] = static_cast<char>('a' + (seed * 7 + static_cast<int>(i)) % 26);
    return bytes;
}

TFixtureDatabase SampleFixedDatabase() {
    TFixtureDatabase db(32);
    // Each 12-byte record is padded to 32 bytes, so the records fill slots 1 to 70. Deleting 7 and
    // then 3 leaves the chain 3 → 7.
    for (int i = 1; i <= 70; ++i) db.AddRecord(SampleRecord(12, i));
    db.DeleteRecord(7);
    db.DeleteRecord(3);

    TFixtureKey names;
    names.itsKeyLength = 8;
    std::vector<TFixtureEntry> entries;
    for (int i = 0; i < 63; ++i) {
        std::string key = std::to_string(1000 + i);
        // The keys are "k000" to "k062" (the digits of 1000+i without their leading 1) with refs 8
        // to 70. At 63 entries the list is one too many for a single page, so it becomes two
        // leaves under a root.
        entries.push_back({"k" + key.substr(1), 8 + i});
    }
    names.BuildTree(entries);
    names.AddFreePage();

    TFixtureKey dups;
    dups.itsKeyLength = 3;
    dups.itsDups = true;
    // The list must already be sorted. std::string compares chars as unsigned, so "\xe9" sorts
    // after "z".
    dups.BuildTree({{"ab", 5}, {"ab", 9}, {"abc", 2}, {"b", 1}, {"z", 6}, {"\xe9", 4}});
    dups.AddFreePage();

    db.itsKeys = {names, dups};
    return db;
}

TFixtureDatabase SampleVariableDatabase() {
    TFixtureDatabase db(32);
    std::vector<int32_t> refs;
    int seed = 0;
    for (size_t length : {4, 26, 27, 51, 52, 200})
        refs.push_back(db.AddVariableRecord(SampleRecord(length, ++seed)));
    // Removing the 52-byte record frees its 3 sections. The 30-byte record needs 2 of them, so one
    // freed slot is left over.
    db.RemoveVariableRecord(refs[4]);
    refs[4] = db.AddVariableRecord(SampleRecord(30, ++seed));

    TFixtureKey key;
    key.itsKeyLength = 4;
    std::vector<TFixtureEntry> entries;
    for (size_t i = 0; i < refs.size(); ++i) entries.push_back({"r" + std::to_string(i), refs[i]});
    key.BuildTree(entries);
    db.itsKeys = {key};
    return db;
}

} // namespace marvek::testsupport
