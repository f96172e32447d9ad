// B-tree key indexes: search, cursor steps, insertion with redistribution before splitting, and
// deletion with borrowing and merging. Every page access goes through the shared page cache.
//
// Invariants kept: entries are in ascending (key, RecRef when duplicates are allowed) order
// across the whole tree; every page but the root holds 31..62 entries; all leaves lie at the
// same depth; EntryCount counts the entries.

#include "src/storage/IsamEngine.h"

#include <cstring>

namespace marvek {

using namespace isam;

namespace isam {

// Byte 0 of a key is its length and the key bytes follow it. The common prefix is compared
// bytewise, and on a tie the shorter key sorts first, so {2, 5, 6} < {3, 5, 6, 1} and {1, 9} > {3,
// 5, 6, 1}.
int CompareKeys(const TIsamKey& a, const TIsamKey& b) {
    int la = a[0], lb = b[0];
    int common = la < lb ? la : lb;
    int r = std::memcmp(a.data() + 1, b.data() + 1, static_cast<size_t>(common));
    if (r != 0) return r < 0 ? -1 : 1;
    return la < lb ? -1 : la > lb ? 1 : 0;
}

} // namespace isam

namespace {

// Outcome of one tree step. kFailed is passed straight up by every caller. kPushUp means carry
// holds an entry that the caller must place in the parent page. kPresent means the pair is already
// there. kAbsent also means "the hint cannot take it" and "the cursor ran off the end".
enum TStep { kFailed = -1, kAbsent = 0, kDone = 1, kPushUp = 2, kPresent = 3 };

// Binds one key index of a database: itsKey refers into db->itsKeys for keyNr, and Fetch and Touch
// pass that number on. Callers Touch a fetched page before changing it.
struct TIndex {
    IsamDatabase* itsDb;
    int itsKeyNr;
    TKeyDesc& itsKey;

    TIndex(IsamDatabase* db, int keyNr)
        : itsDb(db), itsKeyNr(keyNr), itsKey(db->itsKeys[static_cast<size_t>(keyNr)]) {}

    bool Dups() const { return itsKey.itsHeader.itsDupsAllowed != 0; }
    TKeyHeader& Header() { return itsKey.itsHeader; }
    bool Fetch(int32_t pageNr, TPageRef& ref) { return FetchPage(itsDb, itsKeyNr, pageNr, ref); }
    bool Touch(const TPageRef& ref) { return TouchPage(itsDb, itsKeyNr, ref); }
};

// With duplicates allowed, equal keys are ordered by record reference, so each (key, ref) pair is
// unique. Without duplicates the reference is ignored and the key alone identifies an entry.
int CompareEntry(const TIndex& x, const TIsamKey& key, RecRef ref, const TPageEntry& entry) {
    int r = CompareKeys(key, entry.itsKey);
    if (r != 0 || !x.Dups()) return r;
    return ref < entry.itsRef ? -1 : ref > entry.itsRef ? 1 : 0;
}

// The number of entries smaller than the search value; found when the next one equals it.
int SearchPage(const TIndex& x, const TPage& page, const TIsamKey& key, RecRef ref, bool& found) {
    // Lower-bound binary search. For entries 10, 20, 30, a search for 20 ends with lo = 1 and
    // found; 25 ends with lo = 2, not found; 40 ends with lo = 3, which is also the child index to
    // descend into.
    int lo = 0, hi = page.itsCount;
    while (lo < hi) {
        int mid = (lo + hi) / 2;
        if (CompareEntry(x, key, ref, page.Entry(mid)) > 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    found = lo < page.itsCount && CompareEntry(x, key, ref, page.Entry(lo)) == 0;
    return lo;
}

// Caps the length byte at kMaxKeyLength and copies only that many key bytes into a zeroed key, so
// every byte past the length is zero in the result.
TIsamKey CleanKey(const TIsamKey& key) {
    TIsamKey clean{};
    int length = key[0] > kMaxKeyLength ? kMaxKeyLength : key[0];
    std::memcpy(clean.data(), key.data(), static_cast<size_t>(length) + 1);
    clean[0] = static_cast<uint8_t>(length);
    return clean;
}

void ReturnEntry(const TPageEntry& entry, TIsamKey& key, RecRef& ref) {
    key = entry.itsKey;
    ref = entry.itsRef;
}

// ---- Cursor ---------------------------------------------------------------------------------

bool Push(TCursor& cursor, int32_t page, int pos) {
    // A path longer than itsPath can hold is treated as a damaged index and reported as
    // kRebuildNeeded.
    if (cursor.itsDepth >= kMaxCursorDepth) return Fail(kRebuildNeeded);
    // Each level holds a page and itsPos, the count of that page's entries already passed. The
    // cursor stands on Entry(itsPos - 1) of the deepest level. Depth 0 lies outside the entries: a
    // forward step from it gives the smallest entry and a backward step the largest.
    cursor.itsPath[static_cast<size_t>(cursor.itsDepth++)] = {page, pos};
    return true;
}

TCursorLevel& Last(TCursor& cursor) {
    return cursor.itsPath[static_cast<size_t>(cursor.itsDepth - 1)];
}

// Sets the cursor's path to the entry, or to the last entry smaller than it.
TStep Search(TIndex& x, TCursor& cursor, const TIsamKey& key, RecRef ref) {
    // Starts a fresh path from the root. A match stores pos + 1 so that the cursor stands on the
    // found entry.
    cursor.itsDepth = 0;
    cursor.itsValid = true;
    int32_t pageNr = x.Header().itsRootPage;
    TPageRef page;
    while (pageNr != 0) {
        if (!x.Fetch(pageNr, page)) return kFailed;
        bool found = false;
        int pos = SearchPage(x, *page, key, ref, found);
        if (found) return Push(cursor, pageNr, pos + 1) ? kDone : kFailed;
        if (!Push(cursor, pageNr, pos)) return kFailed;
        pageNr = page->Child(pos);
    }
    while (cursor.itsDepth > 0 && Last(cursor).itsPos == 0) --cursor.itsDepth;
    // The levels dropped above passed no entry, so the deepest remaining level stands on the last
    // entry smaller than the search value. A value below every entry leaves depth 0.
    return kAbsent;
}

TStep StepForward(TIndex& x, TCursor& cursor, TIsamKey& key, RecRef& ref) {
    TPageRef page;
    // The entry after Entry(pos - 1) is the smallest one in Child(pos), reached by following
    // itsLeft links and pushing position 0 at each level. With depth 0 this descent starts at the
    // root.
    int32_t subtree = x.Header().itsRootPage;
    if (cursor.itsDepth > 0) {
        if (!x.Fetch(Last(cursor).itsPage, page)) return kFailed;
        subtree = page->Child(Last(cursor).itsPos);
    }
    while (subtree != 0) {
        if (!Push(cursor, subtree, 0) || !x.Fetch(subtree, page)) return kFailed;
        subtree = page->itsLeft;
    }
    if (cursor.itsDepth == 0) return kAbsent;
    // With no subtree to the right, levels whose page is used up are popped until one still has an
    // unpassed entry. The root level is kept so that the end can be detected.
    for (;;) {
        if (!x.Fetch(Last(cursor).itsPage, page)) return kFailed;
        if (Last(cursor).itsPos < page->itsCount || cursor.itsDepth == 1) break;
        --cursor.itsDepth;
    }
    TCursorLevel& level = Last(cursor);
    // Even the root is used up, so the cursor returns to depth 0; a later forward step then starts
    // over at the smallest entry.
    if (level.itsPos >= page->itsCount) {
        cursor.itsDepth = 0;
        return kAbsent;
    }
    ++level.itsPos;
    ReturnEntry(page->Entry(level.itsPos - 1), key, ref);
    return kDone;
}

TStep StepBackward(TIndex& x, TCursor& cursor, TIsamKey& key, RecRef& ref) {
    TPageRef page;
    int32_t subtree = x.Header().itsRootPage;
    if (cursor.itsDepth > 0) {
        TCursorLevel& level = Last(cursor);
        // Moving itsPos back by one makes Child(itsPos) the subtree just left of the current
        // entry. Its largest entry, reached down the rightmost children with each level pushed at
        // its page count, is the predecessor.
        if (level.itsPos > 0) --level.itsPos;
        if (!x.Fetch(level.itsPage, page)) return kFailed;
        subtree = page->Child(level.itsPos);
    }
    while (subtree != 0) {
        if (!x.Fetch(subtree, page) || !Push(cursor, subtree, page->itsCount)) return kFailed;
        subtree = page->Child(page->itsCount);
    }
    while (cursor.itsDepth > 1 && Last(cursor).itsPos == 0) --cursor.itsDepth;
    // Levels at position 0 have nothing smaller on their page and were popped above. If even the
    // root level is at 0, there is no predecessor and the cursor resets to depth 0.
    if (cursor.itsDepth == 0 || Last(cursor).itsPos == 0) {
        cursor.itsDepth = 0;
        return kAbsent;
    }
    if (!x.Fetch(Last(cursor).itsPage, page)) return kFailed;
    // A position past the page's count means the path no longer matches the page, which is
    // reported as a damaged index.
    if (Last(cursor).itsPos > page->itsCount) return Fail(kRebuildNeeded), kFailed;
    ReturnEntry(page->Entry(Last(cursor).itsPos - 1), key, ref);
    return kDone;
}

// A cursor that an insertion or deletion left behind finds its entry again first.
bool Resynchronise(TIndex& x, TCursor& cursor, const TIsamKey& key, RecRef ref, int invalidError,
                   bool& found) {
    // found starts true because a valid cursor, or one at depth 0, needs no search.
    found = true;
    if (cursor.itsValid) return true;
    // Unless the global resynchronise setting is on, an invalidated cursor fails with the caller's
    // error number, such as kNextInvalidCursor.
    if (!IsamState().itsResynchronise) return Fail(invalidError);
    if (cursor.itsDepth == 0) {
        cursor.itsValid = true;
        return true;
    }
    // Searching with the caller's last key and reference rebuilds the path. If that pair is gone,
    // the cursor stands on the last smaller entry, so the next step yields the first greater one.
    TStep step = Search(x, cursor, CleanKey(key), ref);
    if (step == kFailed) return false;
    found = step == kDone;
    return true;
}

// ---- Insertion ------------------------------------------------------------------------------

using TRun = std::array<TPageEntry, 2 * kPageCapacity + 2>;

// Appends the page's entries to run from index n, slipping extra in before entry insertAt, or at
// the end when insertAt equals the count. insertAt -1 with a null extra copies the page unchanged.
// Returns the new run length.
int Gather(TRun& run, int n, const TPage& page, int insertAt, const TPageEntry* extra) {
    for (int i = 0; i < page.itsCount; ++i) {
        if (extra != nullptr && i == insertAt) run[static_cast<size_t>(n++)] = *extra;
        run[static_cast<size_t>(n++)] = page.Entry(i);
    }
    if (extra != nullptr && insertAt == page.itsCount) run[static_cast<size_t>(n++)] = *extra;
    return n;
}

// Child links travel inside the entries, so only itsLeft is left for the caller to set.
void Fill(TPage& page, const TRun& run, int from, int count) {
    for (int i = 0; i < count; ++i) page.Entry(i) = run[static_cast<size_t>(from + i)];
    page.itsCount = static_cast<uint16_t>(count);
}

// Allocates a slot for a new page of this index and a cache buffer for it; the page number comes
// back in pageNr.
TStep NewPage(TIndex& x, int32_t& pageNr, TPageRef& ref) {
    if (!AllocateSlot(x.itsDb, x.itsKeyNr, pageNr)) return kFailed;
    if (!NewPageBuffer(x.itsDb, x.itsKeyNr, pageNr, ref)) return kFailed;
    return kDone;
}

// Puts carry into page pageNr before entry index pos; a full page passes entries to a neighbour
// or splits, handing the middle entry up in carry.
TStep PlaceEntry(TIndex& x, int32_t pageNr, int32_t parentNr, int childIdx, int pos, TPageEntry& carry) {
    TPageRef page;
    if (!x.Fetch(pageNr, page)) return kFailed;
    // A page with room takes carry by shifting the later entries one place right. carry's itsRight
    // already names the page split off below, if there was one.
    if (page->itsCount < kPageCapacity) {
        if (!x.Touch(page)) return kFailed;
        TPage& p = *page;
        for (int i = p.itsCount; i > pos; --i) p.Entry(i) = p.Entry(i - 1);
        p.Entry(pos) = carry;
        ++p.itsCount;
        return kDone;
    }
    TRun run;
    // A full page that has a parent first tries its right sibling, or its left one when it is the
    // parent's last child. It rotates entries through the parent's separator instead of splitting.
    if (parentNr != 0) {
        TPageRef parent, neighbour;
        if (!x.Fetch(parentNr, parent)) return kFailed;
        bool right = childIdx < parent->itsCount;
        int sepIdx = right ? childIdx : childIdx - 1;
        int32_t neighbourNr = parent->Child(right ? childIdx + 1 : childIdx - 1);
        if (!x.Fetch(neighbourNr, neighbour)) return kFailed;
        int n = neighbour->itsCount;
        if (n < kPageCapacity) {
            if (!x.Touch(page) || !x.Touch(parent) || !x.Touch(neighbour)) return kFailed;
            TPage& p = *page;
            TPage& nb = *neighbour;
            // The separator drops into the run between the two pages' entries and takes the right
            // page's itsLeft as its itsRight, which keeps child links in order. The run entry at
            // keep then goes up as the new separator.
            TPageEntry separator = parent->Entry(sepIdx);
            int total = 0;
            if (right) {
                total = Gather(run, 0, p, pos, &carry);
                separator.itsRight = nb.itsLeft;
                run[static_cast<size_t>(total++)] = separator;
                total = Gather(run, total, nb, -1, nullptr);
                // When pages hold 62 entries the run is 64 + n long, so n = 40 leaves 52 entries
                // here, sends one up and puts 51 in the neighbour.
                int keep = (64 + n) / 2; // the overflowing page keeps the larger half
                Fill(p, run, 0, keep);
                TPageEntry up = run[static_cast<size_t>(keep)];
                nb.itsLeft = up.itsRight;
                Fill(nb, run, keep + 1, total - keep - 1);
                up.itsRight = neighbourNr;
                parent->Entry(sepIdx) = up;
            } else {
                total = Gather(run, 0, nb, -1, nullptr);
                separator.itsRight = p.itsLeft;
                run[static_cast<size_t>(total++)] = separator;
                total = Gather(run, total, p, pos, &carry);
                // Mirror case: the left neighbour takes the first keep entries. With a run of 64 +
                // n and n = 40, it keeps 51 and the overflowing page gets 52.
                int keep = (63 + n) / 2;
                Fill(nb, run, 0, keep);
                TPageEntry up = run[static_cast<size_t>(keep)];
                p.itsLeft = up.itsRight;
                Fill(p, run, keep + 1, total - keep - 1);
                up.itsRight = pageNr;
                parent->Entry(sepIdx) = up;
            }
            return kDone;
        }
    }
    // Reached for the root, or when the neighbour is full as well: the page splits. kHalfPage
    // entries stay here, run[kHalfPage] goes up with itsRight set to the fresh page, and the rest
    // move to the fresh page.
    int32_t newNr = 0;
    TPageRef fresh;
    if (NewPage(x, newNr, fresh) == kFailed || !x.Touch(page)) return kFailed;
    int total = Gather(run, 0, *page, pos, &carry);
    Fill(*page, run, 0, kHalfPage);
    TPageEntry up = run[kHalfPage];
    fresh->itsLeft = up.itsRight;
    Fill(*fresh, run, kHalfPage + 1, total - kHalfPage - 1);
    up.itsRight = newNr;
    carry = up;
    // kPushUp makes the caller place carry in the parent, or makes InsertKey build a new root.
    return kPushUp;
}

// The entries of the parents on either side of the subtree being descended into.
struct TBounds {
    // itsLow is the parent entry just before the chosen child and itsHigh the one just after it.
    // Every entry of that subtree lies strictly between them, and a null pointer means no bound on
    // that side.
    const TPageEntry* itsLow = nullptr;
    const TPageEntry* itsHigh = nullptr;
};

void RememberLeaf(TIndex& x, int32_t pageNr, const TBounds& bounds) {
    TAddHint& hint = x.itsKey.itsHint;
    // The hint is never valid in a journaled database. itsChanges is recorded so that any later
    // change of the index's counter, such as BTClearIndex's, voids the hint.
    hint.itsValid = !x.itsDb->itsJournaled;
    hint.itsPage = pageNr;
    hint.itsHasLow = bounds.itsLow != nullptr;
    hint.itsHasHigh = bounds.itsHigh != nullptr;
    if (hint.itsHasLow) hint.itsLow = *bounds.itsLow;
    if (hint.itsHasHigh) hint.itsHigh = *bounds.itsHigh;
    hint.itsChanges = x.itsKey.itsChanges;
}

TStep InsertInto(TIndex& x, int32_t pageNr, int32_t parentNr, int childIdx, TPageEntry& carry, int depth,
                 TBounds bounds) {
    // Recursion deeper than kMaxTreeDepth is treated as a damaged, looping index.
    if (depth > kMaxTreeDepth) return Fail(kRebuildNeeded), kFailed;
    TPageRef page;
    if (!x.Fetch(pageNr, page)) return kFailed;
    bool found = false;
    int pos = SearchPage(x, *page, carry.itsKey, carry.itsRef, found);
    // An equal entry (equal key, or equal key and reference when duplicates are allowed) means
    // nothing is inserted.
    if (found) return kPresent;
    int32_t child = page->Child(pos);
    if (child != 0) {
        // Copies: the page may leave the cache while its subtree is worked on.
        TPageEntry low, high;
        TBounds inner = bounds;
        if (pos > 0) inner.itsLow = &(low = page->Entry(pos - 1));
        if (pos < page->itsCount) inner.itsHigh = &(high = page->Entry(pos));
        page.Release();
        TStep step = InsertInto(x, child, pageNr, pos, carry, depth + 1, inner);
        if (step != kPushUp) return step;
        // The child split and handed its middle entry up. Placing it at pos puts it just after
        // Child(pos), so the new page becomes Child(pos + 1).
        return PlaceEntry(x, pageNr, parentNr, childIdx, pos, carry);
    }
    // Only a leaf that had room keeps the entries its bounds describe; a redistribution or a split
    // moves them, so only then is the leaf remembered as the add hint.
    bool roomy = page->itsCount < kPageCapacity;
    page.Release();
    TStep step = PlaceEntry(x, pageNr, parentNr, childIdx, pos, carry);
    if (step == kDone && roomy) RememberLeaf(x, pageNr, bounds);
    return step;
}

// Adds the entry to the leaf of the add hint when it belongs there and there is room: kAbsent
// when that is not so and the walk from the root must do it.
TStep InsertAtHint(TIndex& x, const TPageEntry& carry) {
    TAddHint& hint = x.itsKey.itsHint;
    // The hint is used only while the index counter has not changed since the hint was set, and
    // only when the database is not journaled.
    if (!hint.itsValid || hint.itsChanges != x.itsKey.itsChanges || x.itsDb->itsJournaled) return kAbsent;
    // The new pair must lie strictly inside the leaf's bounds; a pair equal to a bound may belong
    // in a neighbouring page.
    if (hint.itsHasLow && CompareEntry(x, carry.itsKey, carry.itsRef, hint.itsLow) <= 0) return kAbsent;
    if (hint.itsHasHigh && CompareEntry(x, carry.itsKey, carry.itsRef, hint.itsHigh) >= 0) return kAbsent;
    TPageRef page;
    if (!x.Fetch(hint.itsPage, page)) return kFailed;
    // A full page, or one that is no longer a leaf, sends the insert down the walk from the root.
    if (page->itsCount >= kPageCapacity || page->Child(0) != 0) return kAbsent;
    bool found = false;
    int pos = SearchPage(x, *page, carry.itsKey, carry.itsRef, found);
    if (found) return kPresent;
    if (!x.Touch(page)) return kFailed;
    TPage& p = *page;
    for (int i = p.itsCount; i > pos; --i) p.Entry(i) = p.Entry(i - 1);
    p.Entry(pos) = carry;
    ++p.itsCount;
    hint.itsChanges = x.itsKey.itsChanges;
    return kDone;
}

TStep InsertKey(TIndex& x, const TIsamKey& key, RecRef ref) {
    TPageEntry carry;
    carry.itsKey = CleanKey(key);
    carry.itsRef = ref;
    carry.itsRight = 0;
    // The key header is journaled before any page changes, as DeleteKey and BTClearIndex also do.
    if (!JournalHeader(x.itsDb, x.itsKeyNr)) return kFailed;
    int32_t root = x.Header().itsRootPage;
    TStep step = root != 0 ? InsertAtHint(x, carry) : kAbsent;
    if (step == kAbsent) {
        // An empty tree (root 0) goes straight to kPushUp, so the new root built below is a
        // one-entry leaf with itsLeft 0.
        step = kPushUp;
        if (root != 0) step = InsertInto(x, root, 0, 0, carry, 0, TBounds());
    }
    if (step == kPushUp) {
        int32_t newRoot = 0;
        TPageRef page;
        if (NewPage(x, newRoot, page) == kFailed) return kFailed;
        // The old root becomes the leftmost child and carry, whose itsRight names the page split
        // off from it, becomes the only entry. The tree grows one level at the top, so all leaves
        // stay at one depth.
        page->itsLeft = root;
        page->itsCount = 1;
        page->Entry(0) = carry;
        x.Header().itsRootPage = newRoot;
        step = kDone;
    }
    if (step == kDone) {
        // kPresent and kFailed leave the entry count unchanged.
        x.Header().itsEntryCount += 1;
        x.itsKey.itsHeaderChanged = true;
    }
    return step;
}

// ---- Deletion -------------------------------------------------------------------------------

TStep FreePage(TIndex& x, const TPageRef& page, int32_t pageNr) {
    // Touch, then ForgetPage drops the page from the cache, then FreeSlot releases its slot.
    if (!x.Touch(page)) return kFailed;
    ForgetPage(x.itsDb, x.itsKeyNr, pageNr);
    return FreeSlot(x.itsDb, x.itsKeyNr, pageNr) ? kDone : kFailed;
}

// Brings child childIdx of parentNr back to at least half full, from a sibling.
TStep Repair(TIndex& x, int32_t parentNr, int childIdx) {
    TPageRef parent, child, sibling;
    if (!x.Fetch(parentNr, parent)) return kFailed;
    // The right sibling is used unless the child is its parent's last child, in which case the
    // left one is; sepIdx is the parent entry between the two.
    bool right = childIdx < parent->itsCount;
    int sepIdx = right ? childIdx : childIdx - 1;
    int32_t childNr = parent->Child(childIdx);
    int32_t siblingNr = parent->Child(right ? childIdx + 1 : childIdx - 1);
    if (!x.Fetch(childNr, child) || !x.Fetch(siblingNr, sibling)) return kFailed;
    if (!x.Touch(parent) || !x.Touch(child) || !x.Touch(sibling)) return kFailed;
    TPage& c = *child;
    TPage& s = *sibling;
    int n = s.itsCount;
    // h is the number of entries moved through the parent. A child of kHalfPage - 1 entries next
    // to a sibling of kHalfPage + 3 gives h = 2, leaving both with kHalfPage + 1. A sibling of at
    // most kHalfPage gives h = 0 and a merge.
    int h = (n - kHalfPage + 1) / 2;
    if (h > 0) {
        TPageEntry separator = parent->Entry(sepIdx);
        if (right) {
            // Right sibling: the separator comes down at the child's end carrying the sibling's
            // itsLeft, h - 1 sibling entries follow it, and sibling entry h - 1 goes up, its
            // itsRight becoming the sibling's new itsLeft.
            separator.itsRight = s.itsLeft;
            c.Entry(c.itsCount++) = separator;
            for (int i = 0; i < h - 1; ++i) c.Entry(c.itsCount++) = s.Entry(i);
            TPageEntry up = s.Entry(h - 1);
            s.itsLeft = up.itsRight;
            for (int i = h; i < n; ++i) s.Entry(i - h) = s.Entry(i);
            s.itsCount = static_cast<uint16_t>(n - h);
            up.itsRight = siblingNr;
            parent->Entry(sepIdx) = up;
        } else {
            // Left sibling: the child's entries shift right by h to make room for the sibling's
            // last h - 1 entries and the separator, and the sibling's entry n - h goes up.
            for (int i = c.itsCount - 1; i >= 0; --i) c.Entry(i + h) = c.Entry(i);
            for (int j = 0; j < h - 1; ++j) c.Entry(j) = s.Entry(n - h + 1 + j);
            separator.itsRight = c.itsLeft;
            c.Entry(h - 1) = separator;
            TPageEntry up = s.Entry(n - h);
            c.itsLeft = up.itsRight;
            c.itsCount = static_cast<uint16_t>(c.itsCount + h);
            s.itsCount = static_cast<uint16_t>(n - h);
            up.itsRight = childNr;
            parent->Entry(sepIdx) = up;
        }
        return kDone;
    }
    // Merge: the separator and every entry of the right page of the pair go into the left page.
    // The separator leaves the parent and the right page is freed. A parent left under half full
    // is repaired by its own caller.
    TPage& left = right ? c : s;
    TPage& rightPage = right ? s : c;
    int32_t rightNr = right ? siblingNr : childNr;
    // A sum over capacity follows only from counts outside the half-full rule, so it is reported
    // as a damaged index.
    if (left.itsCount + 1 + rightPage.itsCount > kPageCapacity) return Fail(kRebuildNeeded), kFailed;
    TPageEntry separator = parent->Entry(sepIdx);
    separator.itsRight = rightPage.itsLeft;
    left.Entry(left.itsCount++) = separator;
    for (int i = 0; i < rightPage.itsCount; ++i) left.Entry(left.itsCount++) = rightPage.Entry(i);
    TPage& p = *parent;
    for (int i = sepIdx + 1; i < p.itsCount; ++i) p.Entry(i - 1) = p.Entry(i);
    --p.itsCount;
    return FreePage(x, right ? sibling : child, rightNr);
}

TStep RemoveLargest(TIndex& x, int32_t pageNr, TPageEntry& out, bool& under, int depth) {
    if (depth > kMaxTreeDepth) return Fail(kRebuildNeeded), kFailed;
    TPageRef page;
    if (!x.Fetch(pageNr, page)) return kFailed;
    int count = page->itsCount;
    // An empty page on the way down is treated as a damaged index.
    if (count == 0) return Fail(kRebuildNeeded), kFailed;
    // The largest entry is the last one of the rightmost leaf. It is removed there and returned in
    // out, and under tells the caller the page fell below kHalfPage.
    int32_t child = page->Child(count);
    if (child == 0) {
        if (!x.Touch(page)) return kFailed;
        out = page->Entry(count - 1);
        --page->itsCount;
        under = page->itsCount < kHalfPage;
        return kDone;
    }
    page.Release();
    bool childUnder = false;
    if (RemoveLargest(x, child, out, childUnder, depth + 1) == kFailed) return kFailed;
    // Child index count is the rightmost child, so Repair works with its left sibling. The page is
    // fetched again because Repair may have changed its count.
    if (childUnder && Repair(x, pageNr, count) == kFailed) return kFailed;
    if (!x.Fetch(pageNr, page)) return kFailed;
    under = page->itsCount < kHalfPage;
    return kDone;
}

TStep DeleteFrom(TIndex& x, int32_t pageNr, const TIsamKey& key, RecRef ref, bool& under, int depth) {
    if (depth > kMaxTreeDepth) return Fail(kRebuildNeeded), kFailed;
    TPageRef page;
    if (!x.Fetch(pageNr, page)) return kFailed;
    bool found = false;
    int pos = SearchPage(x, *page, key, ref, found);
    int32_t child = page->Child(pos);
    bool childUnder = false;
    // Found in a leaf: the entry is removed by shifting the later entries left.
    if (found && child == 0) {
        if (!x.Touch(page)) return kFailed;
        TPage& p = *page;
        for (int i = pos + 1; i < p.itsCount; ++i) p.Entry(i - 1) = p.Entry(i);
        --p.itsCount;
        under = p.itsCount < kHalfPage;
        return kDone;
    }
    // Not found and no child left to search: the pair is absent, and no page has been touched.
    if (child == 0) return kAbsent;
    page.Release();
    if (found) {
        // An inner entry gives way to its predecessor, the largest entry of its left subtree.
        TPageEntry predecessor;
        // RemoveLargest descends Child(pos), the subtree left of the found entry. Only the key and
        // reference are copied over, so the entry keeps its itsRight link.
        if (RemoveLargest(x, child, predecessor, childUnder, depth + 1) == kFailed) return kFailed;
        // Fetched again because the page was released before the descent.
        if (!x.Fetch(pageNr, page) || !x.Touch(page)) return kFailed;
        TPageEntry& entry = page->Entry(pos);
        entry.itsKey = predecessor.itsKey;
        entry.itsRef = predecessor.itsRef;
        page.Release();
    } else {
        TStep step = DeleteFrom(x, child, key, ref, childUnder, depth + 1);
        if (step != kDone) return step;
    }
    // Either path may leave Child(pos) short. Repair fixes it through this page, which may then
    // fall short itself and report that upward through under.
    if (childUnder && Repair(x, pageNr, pos) == kFailed) return kFailed;
    if (!x.Fetch(pageNr, page)) return kFailed;
    under = page->itsCount < kHalfPage;
    return kDone;
}

TStep DeleteKey(TIndex& x, const TIsamKey& key, RecRef ref) {
    int32_t root = x.Header().itsRootPage;
    // An empty index reports kAbsent before anything is journaled.
    if (root == 0) return kAbsent;
    if (!JournalHeader(x.itsDb, x.itsKeyNr)) return kFailed;
    bool under = false;
    TStep step = DeleteFrom(x, root, CleanKey(key), ref, under, 0);
    if (step != kDone) return step;
    TPageRef page;
    if (!x.Fetch(root, page)) return kFailed;
    // A merge can empty the root; its itsLeft, the merged page, then becomes the root. A leaf root
    // emptied this way leaves root 0, an empty tree.
    if (page->itsCount == 0) {
        x.Header().itsRootPage = page->itsLeft;
        if (FreePage(x, page, root) == kFailed) return kFailed;
    }
    x.Header().itsEntryCount -= 1;
    x.itsKey.itsHeaderChanged = true;
    return kDone;
}

bool EnterKeyOp(IsamDatabase* db, int keyNr, bool changing) {
    BeginCall();
    // changing tells CheckHandle that the call will modify the index.
    return CheckHandle(db, changing) && CheckKey(db, keyNr);
}

bool KeyFits(IsamDatabase* db, int keyNr, const TIsamKey& key) {
    // Byte 0 is checked against this index's declared key length; longer keys fail with
    // kKeyTooLong instead of being cut.
    if (key[0] > db->itsKeys[static_cast<size_t>(keyNr)].itsKeyLength) return Fail(kKeyTooLong);
    return true;
}

// FindAtLeast without the entry checks; notFound is the caller's own number.
RecRef FindAtLeast(TIndex& x, TIsamKey& key, int notFound) {
    TCursor& cursor = x.itsKey.itsCursor;
    TIsamKey search = CleanKey(key);
    // Searches with reference 0. With duplicates an entry (key, 0) matches directly; otherwise the
    // forward step gives the first entry above the search point.
    TStep step = Search(x, cursor, search, 0);
    if (step == kFailed) return 0;
    TIsamKey foundKey = search;
    RecRef ref = 0;
    if (step == kDone) {
        TPageRef page;
        if (!x.Fetch(Last(cursor).itsPage, page)) return 0;
        ReturnEntry(page->Entry(Last(cursor).itsPos - 1), foundKey, ref);
    } else {
        step = StepForward(x, cursor, foundKey, ref);
        if (step == kFailed) return 0;
        // No entry at or above the key: the caller's error number is reported and key keeps its
        // old value.
        if (step == kAbsent) return Fail(notFound), 0;
    }
    key = foundKey;
    return ref;
}

} // namespace

void BTAddKey(IsamDatabase* db, int keyNr, const TIsamKey& key, RecRef ref) {
    if (!EnterKeyOp(db, keyNr, true) || !KeyFits(db, keyNr, key)) return;
    TIndex x(db, keyNr);
    // Any change to the index invalidates the stored cursor, which a later BTNextEntry
    // resynchronises or rejects.
    x.itsKey.itsCursor.itsValid = false;
    // TOperation brackets the change: Finish(true) follows success, Finish(false) a failure, and
    // Unchanged a call that altered nothing.
    TOperation op(db, kAddKeyUndone);
    if (!op.Started()) return;
    TStep step = InsertKey(x, key, ref);
    if (step == kFailed) {
        op.Finish(false);
        return;
    }
    if (step == kPresent) {
        op.Unchanged();
        Fail(kAlreadyPresent);
        return;
    }
    op.Finish(true);
}

void BTDeleteKey(IsamDatabase* db, int keyNr, const TIsamKey& key, RecRef ref) {
    if (!EnterKeyOp(db, keyNr, true)) return;
    TIndex x(db, keyNr);
    x.itsKey.itsCursor.itsValid = false;
    TOperation op(db, kDeleteKeyUndone);
    if (!op.Started()) return;
    TStep step = DeleteKey(x, key, ref);
    if (step == kFailed) {
        op.Finish(false);
        return;
    }
    if (step == kAbsent) {
        op.Unchanged();
        Fail(kNotPresent);
        return;
    }
    op.Finish(true);
}

RecRef BTFindKey(IsamDatabase* db, int keyNr, const TIsamKey& key) {
    if (!EnterKeyOp(db, keyNr, false)) return 0;
    TIndex x(db, keyNr);
    TCursor& cursor = x.itsKey.itsCursor;
    TIsamKey search = CleanKey(key);
    // Without duplicates the key alone matches; with them only an entry whose reference is 0
    // matches directly.
    TStep step = Search(x, cursor, search, 0);
    if (step == kFailed) return 0;
    if (step == kDone) {
        TPageRef page;
        if (!x.Fetch(Last(cursor).itsPage, page)) return 0;
        return page->Entry(Last(cursor).itsPos - 1).itsRef;
    }
    if (!x.Dups()) return Fail(kKeyNotFound), 0;
    // With duplicates the search stops before the first equal key; the entry after it is the one
    // with the smallest reference, if the key is there at all.
    TIsamKey next{};
    RecRef ref = 0;
    step = StepForward(x, cursor, next, ref);
    if (step == kFailed) return 0;
    if (step == kAbsent || CompareKeys(next, search) != 0) return Fail(kKeyNotFound), 0;
    return ref;
}

bool BTKeyExists(IsamDatabase* db, int keyNr, const TIsamKey& key, RecRef ref) {
    if (!EnterKeyOp(db, keyNr, false)) return false;
    TIndex x(db, keyNr);
    // A local cursor is used so the index's own cursor stays where it was.
    TCursor scratch;
    TIsamKey search = CleanKey(key);
    RecRef searchRef = x.Dups() ? ref : 0;
    TStep step = Search(x, scratch, search, searchRef);
    if (step == kFailed) return false;
    if (step == kDone) return true;
    // With duplicates and ref 0 the question is whether any entry has the key, so the entry after
    // the search point is checked for an equal key.
    if (!x.Dups() || ref != 0) return false;
    TIsamKey next{};
    RecRef found = 0;
    step = StepForward(x, scratch, next, found);
    return step == kDone && CompareKeys(next, search) == 0;
}

RecRef BTFindAtLeast(IsamDatabase* db, int keyNr, TIsamKey& key) {
    if (!EnterKeyOp(db, keyNr, false)) return 0;
    TIndex x(db, keyNr);
    RecRef ref = FindAtLeast(x, key, kNoneAtLeast);
    if (!IsamOK() && IsamError() >= 10200 && IsamError() <= 10299) Report(kNoneAtLeast);
    return ref;
}

RecRef BTFindFollowing(IsamDatabase* db, int keyNr, TIsamKey& key) {
    if (!EnterKeyOp(db, keyNr, false)) return 0;
    TIndex x(db, keyNr);
    TIsamKey next = CleanKey(key);
    if (next[0] < x.itsKey.itsKeyLength) {
        // The smallest key above a shorter key is that key with a zero byte appended.
        next[static_cast<size_t>(next[0]) + 1] = 0;
        ++next[0];
    } else {
        // At full length the key is raised like a big-endian number: trailing 255 bytes become 0
        // and the byte before them grows by one, so {2, 7, 255} becomes {2, 8, 0}.
        int i = next[0];
        while (i >= 1 && next[static_cast<size_t>(i)] == 255) next[static_cast<size_t>(i--)] = 0;
        // Every byte was 255, or the key is empty at full length: nothing is searched, the cursor
        // is reset and kNoneFollowing is reported.
        if (i < 1) {
            x.itsKey.itsCursor.itsDepth = 0;
            x.itsKey.itsCursor.itsValid = true;
            return Fail(kNoneFollowing), 0;
        }
        ++next[static_cast<size_t>(i)];
    }
    RecRef ref = FindAtLeast(x, next, kNoneFollowing);
    if (!IsamOK()) {
        if (IsamError() >= 10200 && IsamError() <= 10299) Report(kNoneFollowing);
        return 0;
    }
    // next holds the entry FindAtLeast found, not the raised search value.
    key = next;
    return ref;
}

RecRef BTFindPreceding(IsamDatabase* db, int keyNr, TIsamKey& key) {
    if (!EnterKeyOp(db, keyNr, false)) return 0;
    TIndex x(db, keyNr);
    TIsamKey found = CleanKey(key);
    // Positions the cursor on the first entry at least key. kNoneAtLeast is accepted because it
    // leaves the cursor at depth 0, from which StepBackward yields the largest entry.
    FindAtLeast(x, found, kNoneAtLeast);
    if (!IsamOK() && IsamError() != kNoneAtLeast) return 0;
    BeginCall();
    RecRef ref = 0;
    // From a cursor standing on that entry, the backward step gives the greatest entry smaller
    // than key.
    TStep step = StepBackward(x, x.itsKey.itsCursor, found, ref);
    if (step == kFailed) return 0;
    if (step == kAbsent) return Fail(kNonePreceding), 0;
    key = found;
    return ref;
}

void BTFindEntry(IsamDatabase* db, int keyNr, TIsamKey& key, RecRef& ref, int direction) {
    if (!EnterKeyOp(db, keyNr, false)) return;
    TIndex x(db, keyNr);
    TCursor& cursor = x.itsKey.itsCursor;
    TIsamKey search = CleanKey(key);
    // Searches for the exact (key, ref) pair. Without duplicates a key match is then checked
    // against the reference.
    TStep step = Search(x, cursor, search, ref);
    if (step == kFailed) return;
    if (step == kDone) {
        TPageRef page;
        if (!x.Fetch(Last(cursor).itsPage, page)) return;
        const TPageEntry& entry = page->Entry(Last(cursor).itsPos - 1);
        if (x.Dups() || entry.itsRef == ref) {
            ReturnEntry(entry, key, ref);
            return;
        }
    }
    if (direction == 0) {
        Fail(kPairAbsent);
        return;
    }
    TIsamKey found{};
    RecRef foundRef = 0;
    // From a matched pair, the forward step gives the entry after it; from an unmatched search, it
    // gives the first entry greater than the pair.
    if (direction > 0) {
        step = StepForward(x, cursor, found, foundRef);
        if (step == kAbsent) Fail(kNoNextEntry);
    } else if (step == kDone) {
        step = StepBackward(x, cursor, found, foundRef);
        if (step == kAbsent) Fail(kNoPreviousEntry);
    } else {
        // The path ends at the last entry smaller than the pair, which is the one wanted.
        if (cursor.itsDepth == 0) {
            Fail(kNoPreviousEntry);
            return;
        }
        TPageRef page;
        if (!x.Fetch(Last(cursor).itsPage, page)) return;
        ReturnEntry(page->Entry(Last(cursor).itsPos - 1), found, foundRef);
        step = kDone;
    }
    // key and ref change only when an entry was found.
    if (step == kDone) {
        key = found;
        ref = foundRef;
    }
}

void BTNextEntry(IsamDatabase* db, int keyNr, TIsamKey& key, RecRef& ref) {
    if (!EnterKeyOp(db, keyNr, false)) return;
    TIndex x(db, keyNr);
    TCursor& cursor = x.itsKey.itsCursor;
    bool found = true;
    if (!Resynchronise(x, cursor, key, ref, kNextInvalidCursor, found)) return;
    // The entry the cursor stands on. A damaged index can lead a walk into a page it has walked
    // already, which would never end; in a sound one every step goes to a greater entry.
    bool havePrevious = false;
    TPageEntry previous;
    if (cursor.itsDepth > 0) {
        TPageRef page;
        if (!x.Fetch(Last(cursor).itsPage, page)) return;
        int pos = Last(cursor).itsPos;
        // A position outside 1..count leaves no entry to compare with.
        if (pos > 0 && pos <= page->itsCount) {
            previous = page->Entry(pos - 1);
            havePrevious = true;
        }
    }
    TIsamKey next{};
    RecRef nextRef = 0;
    TStep step = StepForward(x, cursor, next, nextRef);
    if (step == kFailed) return;
    if (step == kAbsent) {
        Fail(kNoNextEntry);
        return;
    }
    // A next entry that is not above the previous one means the walk went back; the cursor is
    // reset and kRebuildNeeded reported.
    if (havePrevious && CompareEntry(x, next, nextRef, previous) <= 0) {
        cursor.itsDepth = 0;
        Fail(kRebuildNeeded);
        return;
    }
    key = next;
    ref = nextRef;
}

void BTResetCursor(IsamDatabase* db, int keyNr) {
    if (!EnterKeyOp(db, keyNr, false)) return;
    TCursor& cursor = db->itsKeys[static_cast<size_t>(keyNr)].itsCursor;
    // Depth 0 makes the next forward step start from the smallest entry.
    cursor.itsDepth = 0;
    cursor.itsValid = true;
}

void BTClearIndex(IsamDatabase* db, int keyNr) {
    if (!EnterKeyOp(db, keyNr, true)) return;
    TIndex x(db, keyNr);
    TOperation op(db, kClearIndexUndone);
    if (!op.Started()) return;
    // The header is journaled before the pages are dropped.
    if (!JournalHeader(db, keyNr)) {
        op.Finish(false);
        return;
    }
    DropPages(db, keyNr);
    // Raising itsChanges voids any add hint remembered for this index.
    ++x.itsKey.itsChanges;
    TKeyHeader& h = x.Header();
    h.itsRootPage = 0;
    h.itsEntryCount = 0;
    h.itsPageCount = 0;
    h.itsFreeHead = -1;
    h.itsFreeCount = 0;
    x.itsKey.itsHeaderChanged = true;
    // A default cursor replaces the old path, which named pages that were dropped.
    x.itsKey.itsCursor = TCursor();
    op.Finish(true);
}

int32_t BTKeyEntryCount(IsamDatabase* db, int keyNr) {
    if (!EnterKeyOp(db, keyNr, false)) return 0;
    return db->itsKeys[static_cast<size_t>(keyNr)].itsHeader.itsEntryCount;
}

bool BTKeyAllowsDuplicates(IsamDatabase* db, int keyNr) {
    if (!EnterKeyOp(db, keyNr, false)) return false;
    return db->itsKeys[static_cast<size_t>(keyNr)].itsHeader.itsDupsAllowed != 0;
}

} // namespace marvek
