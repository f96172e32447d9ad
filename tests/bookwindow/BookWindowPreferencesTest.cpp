// New preferences reach the book window's view before its candidates are shown again.
#include "tests/bookwindow/BookWindowFixture.h"

namespace marvek::test {
namespace {

// TPreferencesView counts PreferencesChanged calls and copies the candidate list as it stood at
// each call, so the test can tell whether the call came before or after the list was refilled.
class TPreferencesView : public TRecordingBookView {
public:
    void PreferencesChanged() override {
        ++itsChanges;
        // A copy rather than a reference, so a later rebuild of itsCandidates cannot change what
        // the view held at the change.
        itsCandidatesAtChange = itsCandidates;
    }
    int itsChanges = 0;
    std::vector<std::string> itsCandidatesAtChange;
};

using BookWindowPreferencesTest = BookWindowFixture;

TEST_F(BookWindowPreferencesTest, TheViewHearsOfNewLettersBeforeTheListIsRebuilt) {
    Type("Nf3");
    Window().BackOnePly();
    TPreferencesView view;
    Window().SetView(&view);
    // With 'S' as the knight letter, the rebuilt list should write Nf3 as Sf3.
    Settings().SetKnightLetter('S');
    Window().ApplyPreferences();
    EXPECT_EQ(view.itsChanges, 1);
    // An empty copy means the view heard of the change before ApplyPreferences gave it the rebuilt
    // candidates.
    EXPECT_TRUE(view.itsCandidatesAtChange.empty());
    ASSERT_EQ(view.itsCandidates.size(), 1u);
    EXPECT_EQ(view.itsRows[0].MoveText(), "Sf3");
    // Detaches the stack view before it is destroyed, so the window holds no pointer to a dead
    // object.
    Window().SetView(nullptr);
}

} // namespace
} // namespace marvek::test
