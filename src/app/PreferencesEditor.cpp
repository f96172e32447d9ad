// TPreferencesEditor: loading the dialog's values from the settings record and taking them back.
#include "src/app/PreferencesEditor.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "src/app/PreferenceRules.h"
#include "src/platform/Errors.h"
#include "src/platform/Folders.h"
#include "src/platform/SettingsStore.h"
#include "src/services/StringTable.h"
#include "src/services/UserInterface.h"

namespace marvek {

namespace {

// Keeps a number inside the range the dialog allows for a field, so that a value from a damaged
// record or a careless front end never reaches the record out of range.
int Clamped(int value, std::string_view fieldName) {
    // The bounds come from the settings rule table, looked up by the record's field name; the
    // value and both bounds are compared as int64_t. For example, 250 with a range of 1 to 99
    // becomes 99, and -5 becomes 1.
    const TSettingField* field = FindSettingField(fieldName);
    MARVEK_ASSERT(field != nullptr);
    return static_cast<int>(std::clamp<int64_t>(value, field->itsLow, field->itsHigh));
}

// A letter control holds one character; only the first counts.
std::string Letter(const std::string& typed) {
    // An empty control stays empty rather than becoming a blank letter, so the letter check in
    // TakeLetters sees that the field was left empty.
    return typed.empty() ? std::string() : typed.substr(0, 1);
}

char LetterChar(const std::string& typed) {
    // An empty control yields '\0', which is what PromotionPieceFor receives for a missing letter.
    return typed.empty() ? '\0' : typed[0];
}

// The record keeps each letter as a single char; the dialog's edit controls hold it as a
// one-character string.
std::string AsText(char letter) {
    return std::string(1, letter);
}

// Only the first character is tested, so " K" counts as blank and a side letter typed after a
// leading space is not taken.
bool IsBlankLetter(const std::string& typed) {
    return typed.empty() || typed[0] == ' ' || typed[0] == '\t';
}

} // namespace

// Copies the record into the dialog's form. Letters become one-character strings. The promotion
// piece is shown as its letter, worked out with the piece letters the record holds now. The
// sliding speed becomes a track bar position.
void TPreferencesEditor::Load(const TSettings& settings) {
    TPreferenceValues& v = itsValues;
    v.itsKingLetter = AsText(settings.KingLetter());
    v.itsQueenLetter = AsText(settings.QueenLetter());
    v.itsRookLetter = AsText(settings.RookLetter());
    v.itsBishopLetter = AsText(settings.BishopLetter());
    v.itsKnightLetter = AsText(settings.KnightLetter());
    v.itsWhiteLetter = AsText(settings.WhiteLetter());
    v.itsBlackLetter = AsText(settings.BlackLetter());
    v.itsPromotionLetter =
        AsText(PromotionLetter(settings.PromotionPiece(), settings.QueenLetter(), settings.RookLetter(),
                               settings.BishopLetter(), settings.KnightLetter()));
    v.itsBacksolveNumericAssessments = settings.BacksolveNumericAssessments();
    v.itsBacksolveInformantRates = settings.BacksolveInformantRates();
    v.itsBacksolveAccumulations = settings.BacksolveAccumulations();
    v.itsBacksolveFavorUnclear = settings.BacksolveFavorUnclear();
    v.itsBacksolveAlwaysSolve = settings.BacksolveAlwaysSolve();
    v.itsDatabaseSafety = settings.DatabaseSafety();
    v.itsAskForPromotionPiece = settings.AskForPromotionPiece();
    v.itsSortCandidatesBy = settings.SortCandidates();
    // TakeValues maps the position back with SlidingSpeedForPosition, after clamping it to
    // 0..kSlidingLastPosition.
    v.itsSlidingPosition = SlidingPositionForSpeed(settings.SlidingPieceSpeed());
    v.itsVariationStartsMove = settings.VariationStartsMove();

    v.itsCommentFont = {settings.CommentFontName(), settings.CommentFontSize(), settings.CommentFontStyle(),
                        settings.CommentFontColour()};
    v.itsCandidateFont = {settings.CandidateFontName(), settings.CandidateFontSize(),
                          settings.CandidateFontStyle(), settings.CandidateFontColour()};
    v.itsLightSquareColour = settings.LightSquareColour();
    v.itsDarkSquareColour = settings.DarkSquareColour();
    v.itsKingFigurine = settings.KingFigurine();
    v.itsQueenFigurine = settings.QueenFigurine();
    v.itsRookFigurine = settings.RookFigurine();
    v.itsBishopFigurine = settings.BishopFigurine();
    v.itsKnightFigurine = settings.KnightFigurine();
    v.itsIndicateCaptures = settings.IndicateCaptures();
    v.itsIndicateChecks = settings.IndicateChecks();
    v.itsUseFigurines = settings.UseFigurines();
    v.itsShowAlgebraicHints = settings.ShowAlgebraicHints();
    v.itsShowFloatingHints = settings.ShowHints();

    v.itsExportComments = settings.TextExportComments();
    v.itsExportMoves = settings.TextExportMoves();
    v.itsExportMoveNumbers = settings.TextExportMoveNumbers();
    v.itsExportStartWithWhiteMove = settings.TextExportStartWithWhite();
    v.itsFramesAroundDiagrams = settings.FramesAroundDiagrams();
    v.itsStartExportAtMove = settings.TextExportStartMove();
    v.itsStopExportAtMove = settings.TextExportStopMove();
    v.itsTabsLeftOfMoves = settings.TabsLeftOfMoves();
    v.itsReturnsAfterMoves = settings.ReturnsAfterMoves();
    v.itsTabsLeftOfDiagram = settings.TabsLeftOfDiagram();
    v.itsReturnsAfterDiagram = settings.ReturnsAfterDiagram();
    v.itsDiagramFont = settings.DiagramFontType();

    v.itsBookPath = settings.BooksFolder();
    v.itsAnalyst1Path = settings.Analyst1Path();
    v.itsAnalyst2Path = settings.Analyst2Path();
    // Cleared on every load, so a tick from an earlier showing of the dialog never carries over
    // and restores the factory settings unasked.
    v.itsFactorySettings = false;
}

bool TPreferencesEditor::Apply(TSettings& settings) {
    // When the box is ticked but the answer is not Yes, control falls through to TakeValues. The
    // dialog's values are then taken as if the box were clear.
    if (itsValues.itsFactorySettings) {
        TAnswer answer = UserInterface().Ask(LoadMessage(kFactorySettingsQuestion), TButtons::kYesNo,
                                             TBoxKind::kWarning, kFactorySettingsHelpContext);
        if (answer == TAnswer::kYes) {
            // RestoreFactorySettings may throw EMarvekError, which leaves Apply before the dialog
            // values are reloaded.
            RestoreFactorySettings(settings);
            // Reloads the dialog from the restored record. The return that follows skips
            // TakeValues, so the values the user typed are dropped.
            Load(settings);
            return true;
        }
    }
    TakeValues(settings);
    // Every path that returns gives true; a failure reaches the caller only as an exception.
    return true;
}

void TPreferencesEditor::ChooseLightSquareColour(TSettings& settings, int32_t colour) {
    // The new colour is written to the record at once and also kept in the dialog values. A later
    // Apply then writes the same colour again instead of the one loaded earlier.
    itsValues.itsLightSquareColour = colour;
    settings.SetLightSquareColour(colour);
}

void TPreferencesEditor::ChooseDarkSquareColour(TSettings& settings, int32_t colour) {
    itsValues.itsDarkSquareColour = colour;
    settings.SetDarkSquareColour(colour);
}

void TPreferencesEditor::RestoreFactorySettings(TSettings& settings) {
    // A nonzero code is read as an errno value for strerror. The throw comes before
    // LoadPreferences, so on failure the settings object is left as it was.
    int code = DeleteSettingsValue();
    if (code != 0)
        throw EMarvekError("Could not delete the settings in \"" + SettingsValuePath() +
                           "\": " + std::strerror(code));
    // The record's values are refilled from the store after the deletion, and the result is passed
    // on to ReplacePreferences.
    LoadPreferences(settings);
    ReplacePreferences(settings);
}

void TPreferencesEditor::TakeLetters(TSettings& settings) const {
    const TPreferenceValues& v = itsValues;
    // The five piece letters are checked together because they depend on each other, and the check
    // needs to see all of them at once.
    std::array<std::string, 5> letters = {Letter(v.itsKingLetter), Letter(v.itsQueenLetter),
                                          Letter(v.itsRookLetter), Letter(v.itsBishopLetter),
                                          Letter(v.itsKnightLetter)};
    // The letters are all or nothing. If PieceLettersProblem returns a nonzero message number, the
    // user is shown it and none of the five is written. Otherwise each letter's first character
    // goes into the record.
    if (int problem = PieceLettersProblem(letters)) {
        ShowInformation(0, problem);
    } else {
        settings.SetKingLetter(letters[0][0]);
        settings.SetQueenLetter(letters[1][0]);
        settings.SetRookLetter(letters[2][0]);
        settings.SetBishopLetter(letters[3][0]);
        settings.SetKnightLetter(letters[4][0]);
    }
    // The side letters are free, but a blank one would leave the side-to-move field empty.
    if (!IsBlankLetter(v.itsWhiteLetter)) settings.SetWhiteLetter(v.itsWhiteLetter[0]);
    if (!IsBlankLetter(v.itsBlackLetter)) settings.SetBlackLetter(v.itsBlackLetter[0]);
    // The promotion letter is read with the letters the user typed beside it in the dialog.
    settings.SetPromotionPiece(PromotionPieceFor(
        LetterChar(v.itsPromotionLetter), LetterChar(v.itsQueenLetter), LetterChar(v.itsRookLetter),
        LetterChar(v.itsBishopLetter), LetterChar(v.itsKnightLetter)));
}

void TPreferencesEditor::TakeValues(TSettings& settings) const {
    const TPreferenceValues& v = itsValues;
    // The letters go first; TakeLetters may show a message, but the other values are still taken
    // afterwards.
    TakeLetters(settings);
    settings.SetBacksolveNumericAssessments(v.itsBacksolveNumericAssessments);
    settings.SetBacksolveInformantRates(v.itsBacksolveInformantRates);
    settings.SetBacksolveAccumulations(v.itsBacksolveAccumulations);
    settings.SetBacksolveFavorUnclear(v.itsBacksolveFavorUnclear);
    settings.SetBacksolveAlwaysSolve(v.itsBacksolveAlwaysSolve);
    settings.SetDatabaseSafety(v.itsDatabaseSafety);
    settings.SetAskForPromotionPiece(v.itsAskForPromotionPiece);
    // Numeric fields pass through Clamped under their record field name. Flags, colours and font
    // names are written as they stand.
    settings.SetSortCandidates(Clamped(v.itsSortCandidatesBy, "SortCandidates"));
    settings.SetSlidingPieceSpeed(
        SlidingSpeedForPosition(std::clamp(v.itsSlidingPosition, 0, kSlidingLastPosition)));
    settings.SetVariationStartsMove(Clamped(v.itsVariationStartsMove, "VariationStartsMove"));

    settings.SetCommentFontColour(v.itsCommentFont.itsColour);
    settings.SetCommentFontName(v.itsCommentFont.itsName);
    settings.SetCommentFontSize(Clamped(v.itsCommentFont.itsSize, "CommentFontSize"));
    settings.SetCommentFontStyle(Clamped(v.itsCommentFont.itsStyle, "CommentFontStyle"));
    settings.SetCandidateFontColour(v.itsCandidateFont.itsColour);
    settings.SetCandidateFontName(v.itsCandidateFont.itsName);
    settings.SetCandidateFontSize(Clamped(v.itsCandidateFont.itsSize, "CandidateFontSize"));
    settings.SetCandidateFontStyle(Clamped(v.itsCandidateFont.itsStyle, "CandidateFontStyle"));
    settings.SetKingFigurine(Clamped(v.itsKingFigurine, "KingFigurine"));
    settings.SetQueenFigurine(Clamped(v.itsQueenFigurine, "QueenFigurine"));
    settings.SetRookFigurine(Clamped(v.itsRookFigurine, "RookFigurine"));
    settings.SetBishopFigurine(Clamped(v.itsBishopFigurine, "BishopFigurine"));
    settings.SetKnightFigurine(Clamped(v.itsKnightFigurine, "KnightFigurine"));
    settings.SetIndicateCaptures(v.itsIndicateCaptures);
    settings.SetIndicateChecks(v.itsIndicateChecks);
    settings.SetUseFigurines(v.itsUseFigurines);
    settings.SetShowAlgebraicHints(v.itsShowAlgebraicHints);
    settings.SetShowHints(v.itsShowFloatingHints);

    settings.SetTextExportComments(Clamped(v.itsExportComments, "TextExportComments"));
    settings.SetTextExportMoves(Clamped(v.itsExportMoves, "TextExportMoves"));
    settings.SetTextExportMoveNumbers(Clamped(v.itsExportMoveNumbers, "TextExportMoveNumbers"));
    settings.SetTextExportStartWithWhite(v.itsExportStartWithWhiteMove);
    settings.SetFramesAroundDiagrams(v.itsFramesAroundDiagrams);
    // Both move bounds are clamped first, and only the clamped values are compared.
    int start = Clamped(v.itsStartExportAtMove, "TextExportStartMove");
    int stop = Clamped(v.itsStopExportAtMove, "TextExportStopMove");
    settings.SetTextExportStartMove(start);
    // The stop move is never written before the start move. A start of 20 and a stop of 5 stores
    // 20 as both.
    settings.SetTextExportStopMove(std::max(start, stop));
    settings.SetTabsLeftOfMoves(Clamped(v.itsTabsLeftOfMoves, "TabsLeftOfMoves"));
    settings.SetReturnsAfterMoves(Clamped(v.itsReturnsAfterMoves, "ReturnsAfterMoves"));
    settings.SetTabsLeftOfDiagram(Clamped(v.itsTabsLeftOfDiagram, "TabsLeftOfDiagram"));
    settings.SetReturnsAfterDiagram(Clamped(v.itsReturnsAfterDiagram, "ReturnsAfterDiagram"));
    settings.SetDiagramFontType(Clamped(v.itsDiagramFont, "DiagramFontType"));

    // The record cuts the book path at its 70 characters; the analyst files are written into
    // their folders by name, so those keep a trailing "/".
    settings.SetBooksFolder(v.itsBookPath);
    // WithTrailingSlash is applied only to the analyst paths; the book folder is stored as typed.
    settings.SetAnalyst1Path(WithTrailingSlash(v.itsAnalyst1Path));
    settings.SetAnalyst2Path(WithTrailingSlash(v.itsAnalyst2Path));
}

} // namespace marvek
