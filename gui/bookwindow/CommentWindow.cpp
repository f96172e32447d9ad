// The comment window: its editor, the comment buffer over it, its context menu and its place.
#include "gui/bookwindow/CommentWindow.h"

#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QTextBlock>
#include <QTextDocument>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

#include "gui/bookwindow/CommentDocument.h"
#include "src/services/Settings.h"
#include "src/services/UserInterface.h"

namespace marvek::gui {

namespace {

// Characters a model document takes in the editor: its text plus one break between paragraphs.
int ModelLength(const TRichText& text) {
    int length = 0;
    for (const TParagraph& paragraph : text.Paragraphs())
        length += int(QString::fromStdString(paragraph.Text()).size());
    // Example: paragraphs "ab", "" and "cde" give 2 + 0 + 3 characters plus 2 breaks, 7 in all.
    // With no paragraphs the max keeps the break count from going negative, so the result is 0.
    return length + std::max(0, int(text.Paragraphs().size()) - 1);
}

// Plain text as paragraphs in one format, a "\r\n" or "\n" ending each line.
TRichText PlainParagraphs(const QString& text, const TCharFormat& format) {
    TRichText result;
    // Splitting on '\n' yields one piece more than there are line feeds. So "a\r\nb\n" becomes
    // "a", "b" and a last empty paragraph, and an empty string still makes one empty paragraph.
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString& line : lines) {
        if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
        result.AddParagraph();
        // An empty line still gets its paragraph, only without a text run.
        if (!line.isEmpty()) result.AddText(line.toStdString(), format);
    }
    return result;
}

} // namespace

// ---- The editor

TCommentEditor::TCommentEditor(TCommentWindow& window) : QTextEdit(&window), itsWindow(window) {
    setObjectName("CommentEditor");
    setAcceptRichText(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
}

int TCommentEditor::Length() const {
    // The document counts one separator for every block, the last one included, so one is taken
    // off: an empty editor gives 1 - 1 = 0.
    return document()->characterCount() - 1;
}

bool TCommentEditor::Fits(int count) const {
    const QTextCursor cursor = textCursor();
    const int selected = cursor.selectionEnd() - cursor.selectionStart();
    // The selection is replaced, so its characters are taken off first: 59998 characters with 2
    // selected and 3 typed gives 59999, which fits. Reaching exactly kMaxLength is allowed.
    if (Length() - selected + count <= TCommentWindow::kMaxLength) return true;
    UserInterface().Beep();
    return false;
}

void TCommentEditor::keyPressEvent(QKeyEvent* event) {
    const QString text = event->text();
    int count = 0;
    // Return or Enter adds one paragraph break, and printable text or a tab counts its own length.
    // Ctrl or Meta chords such as the paste shortcut, and keys like Backspace, count zero and are
    // never refused here.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        count = 1;
    else if (!text.isEmpty() && (text.front().isPrint() || text.front() == QLatin1Char('\t')) &&
             !(event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier)))
        count = int(text.size());
    // A read-only editor skips the check and leaves the key to the base class.
    if (count > 0 && !isReadOnly() && !Fits(count)) {
        // Accepting without passing the key on swallows it, so neither the editor nor its parent
        // sees it.
        event->accept();
        return;
    }
    QTextEdit::keyPressEvent(event);
}

void TCommentEditor::inputMethodEvent(QInputMethodEvent* event) {
    // Only the committed string is counted; the composing text shown before the commit is let
    // through.
    if (!event->commitString().isEmpty() && !Fits(int(event->commitString().size()))) {
        event->accept();
        return;
    }
    QTextEdit::inputMethodEvent(event);
}

void TCommentEditor::insertFromMimeData(const QMimeData* source) {
    // QTextEdit routes both paste and drop through here, so the length limit and the format rules
    // hold for each.
    if (source == nullptr || isReadOnly()) return;
    // The format at the cursor, read against the window's default, is given to plain text and
    // serves as the default for HTML.
    const TCharFormat typing = FromQtFormat(currentCharFormat(), itsWindow.DefaultFormat());
    TRichText pasted;
    if (source->hasHtml()) {
        // Through a scratch document, so that what is pasted shows as it will be stored.
        QTextDocument scratch;
        scratch.setHtml(source->html());
        pasted = ReadDocument(scratch, typing);
    } else if (source->hasText()) {
        pasted = PlainParagraphs(source->text(), typing);
    } else {
        // Data with neither HTML nor text is ignored.
        return;
    }
    // The length is measured on the converted model text. The whole paste is refused with a beep
    // when it would not fit; nothing is cut to size.
    if (!Fits(ModelLength(pasted))) return;
    QTextCursor cursor = textCursor();
    // Removing the selection and inserting make one undo step.
    cursor.beginEditBlock();
    cursor.removeSelectedText();
    InsertRichText(cursor, pasted, typing);
    cursor.endEditBlock();
    // The editor's own cursor moves to the end of the pasted text.
    setTextCursor(cursor);
    ensureCursorVisible();
}

void TCommentEditor::focusOutEvent(QFocusEvent* event) {
    // The base handler runs first, so the editor finishes its own focus-out work before the window
    // may save.
    QTextEdit::focusOutEvent(event);
    // Our own context menu takes the focus for a moment; that is no leaving.
    if (event->reason() != Qt::PopupFocusReason) itsWindow.EditorLostFocus();
}

void TCommentEditor::contextMenuEvent(QContextMenuEvent* event) {
    // MakeContextMenu leaves ownership with the caller. exec blocks until the menu closes, and
    // then the pointer deletes the menu.
    std::unique_ptr<QMenu> menu(itsWindow.MakeContextMenu(this));
    menu->exec(event->globalPos());
}

// ---- The window

TCommentWindow::TCommentWindow(TSettings& settings, QWidget* parent)
    : QWidget(parent, Qt::Tool), itsSettings(settings) {
    setObjectName("CommentWindow");
    setWindowTitle(QStringLiteral("Comments"));
    // Shown when a book opens; the keyboard stays with the book window until the user clicks here.
    setAttribute(Qt::WA_ShowWithoutActivating);
    itsEditor = new TCommentEditor(*this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(itsEditor);
    // The preferences set the default format before Clear, so the empty document's cursor starts
    // in the comment font. The geometry comes last, while the window is still hidden.
    ApplyPreferences();
    Clear();
    RestoreGeometry();
}

TCommentWindow::~TCommentWindow() {
    // The editor goes first: losing the focus as it goes must not reach a window half destroyed.
    delete itsEditor;
}

// ---- The comment buffer

void TCommentWindow::Clear() {
    LoadDocument(TRichText());
}

void TCommentWindow::LoadRichText(std::string_view bytes) {
    LoadDocument(ReadRtf(bytes));
}

void TCommentWindow::LoadDocument(const TRichText& text) {
    QTextDocument& document = *itsEditor->document();
    // Loading is no edit: nothing to undo, nothing modified.
    document.setUndoRedoEnabled(false);
    // Turning undo off also clears Qt's undo stack, so the fill leaves no undo step and Undo
    // cannot reach text from before the load.
    FillDocument(document, text, itsDefaultFormat);
    document.setUndoRedoEnabled(true);
    // The flag is cleared after the fill, which would otherwise leave the document marked as
    // changed.
    document.setModified(false);
    QTextCursor cursor(&document);
    // An empty document has no character to carry a format, so the cursor itself takes the default
    // format and typing starts in it.
    if (text.Empty()) cursor.setCharFormat(ToQtFormat(itsDefaultFormat));
    // The caret goes to the start of the document.
    itsEditor->setTextCursor(cursor);
}

std::string TCommentWindow::SaveRichText() const {
    // Saving goes through Document(), so the stored bytes are what the model reads from the
    // editor.
    return WriteRtf(Document());
}

TRichText TCommentWindow::Document() const {
    return ReadDocument(*itsEditor->document(), itsDefaultFormat);
}

bool TCommentWindow::Modified() const {
    // This is the document's own flag: edits set it, LoadDocument clears it, and SetModified sets
    // it either way.
    return itsEditor->document()->isModified();
}

void TCommentWindow::SetModified(bool modified) {
    itsEditor->document()->setModified(modified);
}

void TCommentWindow::AppendLine(std::string_view text) {
    QTextDocument& document = *itsEditor->document();
    // Emptiness is read before anything is inserted.
    const bool empty = document.isEmpty();
    QTextCursor cursor(&document);
    cursor.movePosition(QTextCursor::End);
    cursor.beginEditBlock();
    // An empty editor's one line takes the text; otherwise it goes in a paragraph of its own.
    if (!empty) cursor.insertBlock();
    // Text with line feeds adds one paragraph per line, each in the default format.
    InsertRichText(cursor,
                   PlainParagraphs(QString::fromUtf8(text.data(), qsizetype(text.size())), itsDefaultFormat),
                   itsDefaultFormat);
    cursor.endEditBlock();
    // The flag is set outright, so even an empty text appended to an empty editor counts as a
    // change.
    document.setModified(true);
}

void TCommentWindow::InsertParagraphAtStart(const std::string& text) {
    QTextDocument& document = *itsEditor->document();
    const bool empty = document.isEmpty();
    // A fresh cursor stands at position 0, before all existing text.
    QTextCursor cursor(&document);
    cursor.beginEditBlock();
    cursor.insertText(QString::fromStdString(text), ToQtFormat(itsDefaultFormat));
    // The break after the new text pushes the old first paragraph down. An empty document gets no
    // break, and so no trailing empty paragraph.
    if (!empty) cursor.insertBlock();
    cursor.endEditBlock();
    document.setModified(true);
}

std::vector<std::string> TCommentWindow::PlainTextLines() const {
    return Document().PlainTextLines();
}

void TCommentWindow::SetDefaultFont(const std::string& name, int points, int style, std::uint32_t colour) {
    itsDefaultFormat = CommentFontFormat(name, points, style, colour);
    QFont font(QString::fromStdString(name));
    // A size of zero or less falls back to 12 points for the document font.
    font.setPointSizeF(points > 0 ? points : 12);
    itsEditor->document()->setDefaultFont(font);
    // An empty document is reloaded so that its cursor takes the new format. LoadDocument clears
    // the modified flag, so the flag from before is put back.
    if (itsEditor->document()->isEmpty()) {
        const bool modified = Modified();
        LoadDocument(TRichText());
        SetModified(modified);
    } else if (!itsEditor->textCursor().hasSelection()) {
        itsEditor->setCurrentCharFormat(ToQtFormat(itsDefaultFormat));
    }
}

void TCommentWindow::ApplyPreferences() {
    SetDefaultFont(itsSettings.CommentFontName(), itsSettings.CommentFontSize(),
                   itsSettings.CommentFontStyle(), std::uint32_t(itsSettings.CommentFontColour()));
}

void TCommentWindow::EditorLostFocus() {
    // Nothing is called when the text is unchanged or no handler is set.
    if (Modified() && itsFocusLost) itsFocusLost();
}

// ---- Commands

void TCommentWindow::Cut() {
    itsEditor->cut();
}

void TCommentWindow::Copy() {
    itsEditor->copy();
}

void TCommentWindow::Paste() {
    // Pasting goes through insertFromMimeData, so the length limit applies.
    itsEditor->paste();
}

void TCommentWindow::SelectAll() {
    itsEditor->selectAll();
}

void TCommentWindow::Undo() {
    // Loading clears the undo stack, so undo stops at the last loaded comment.
    itsEditor->undo();
}

bool TCommentWindow::SelectionHas(const std::function<bool(const QTextCharFormat&)>& test) const {
    const QTextCursor cursor = itsEditor->textCursor();
    // Without a selection, the format for the next typed text decides.
    if (!cursor.hasSelection()) return test(itsEditor->currentCharFormat());
    const int start = cursor.selectionStart();
    const int end = cursor.selectionEnd();
    const QTextDocument& document = *itsEditor->document();
    // The loop walks the blocks from the one holding the start until a block begins at or past the
    // end.
    for (QTextBlock block = document.findBlock(start); block.isValid() && block.position() < end;
         block = block.next()) {
        for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            // Fragments wholly outside the selection are skipped, while partly covered ones count.
            // For a selection from 5 to 8, a fragment at 3 of length 2 ends at 5 and is skipped;
            // one at 7 is tested.
            if (fragment.position() + fragment.length() <= start || fragment.position() >= end) continue;
            if (!test(fragment.charFormat())) return false;
        }
    }
    // Every fragment the selection touches passed the test.
    return true;
}

bool TCommentWindow::SelectionBold() const {
    // Demi-bold and heavier weights count as bold.
    return SelectionHas([](const QTextCharFormat& format) { return format.fontWeight() >= QFont::DemiBold; });
}

bool TCommentWindow::SelectionItalic() const {
    return SelectionHas([](const QTextCharFormat& format) { return format.fontItalic(); });
}

void TCommentWindow::MergeFormat(const QTextCharFormat& format) {
    // Merging sets only the properties the format holds, so a bold toggle leaves font, size and
    // colour as they are.
    itsEditor->mergeCurrentCharFormat(format);
}

void TCommentWindow::ToggleBold() {
    QTextCharFormat format;
    // A mixed selection is not all bold, so the toggle makes all of it bold.
    format.setFontWeight(SelectionBold() ? QFont::Normal : QFont::Bold);
    MergeFormat(format);
}

void TCommentWindow::ToggleItalic() {
    QTextCharFormat format;
    format.setFontItalic(!SelectionItalic());
    MergeFormat(format);
}

QMenu* TCommentWindow::MakeContextMenu(QWidget* parent) {
    auto* menu = new QMenu(parent);
    menu->setObjectName("CommentMenu");
    // The menu shows the state at the moment it is built; it is not updated while open.
    const bool selection = itsEditor->textCursor().hasSelection();
    auto add = [this, menu](const char* name, const QString& text, void (TCommentWindow::*command)(),
                            bool enabled) {
        QAction* action = menu->addAction(text);
        // The window is the connection's context, so the connection ends when the window goes.
        connect(action, &QAction::triggered, this, command);
        action->setObjectName(QString::fromLatin1(name));
        action->setEnabled(enabled);
        return action;
    };
    // Cut needs both a selection and a writable editor; Copy needs only a selection.
    add("CutItem", QStringLiteral("Cut"), &TCommentWindow::Cut, selection && !itsEditor->isReadOnly());
    add("CopyItem", QStringLiteral("Copy"), &TCommentWindow::Copy, selection);
    add("PasteItem", QStringLiteral("Paste"), &TCommentWindow::Paste, itsEditor->canPaste());
    add("SelectAllItem", QStringLiteral("Select All"), &TCommentWindow::SelectAll, true);
    // This is false right after a load, since loading clears the undo stack.
    add("UndoItem", QStringLiteral("Undo"), &TCommentWindow::Undo, itsEditor->document()->isUndoAvailable());
    menu->addSeparator();
    QAction* bold = add("BoldItem", QStringLiteral("Bold"), &TCommentWindow::ToggleBold, true);
    bold->setCheckable(true);
    bold->setChecked(SelectionBold());
    QAction* italic = add("ItalicItem", QStringLiteral("Italic"), &TCommentWindow::ToggleItalic, true);
    italic->setCheckable(true);
    italic->setChecked(SelectionItalic());
    add("FontItem", QStringLiteral("Font..."), &TCommentWindow::ChooseFont, true);
    return menu;
}

// ---- The window's place

void TCommentWindow::RestoreGeometry() {
    // While the flag is set, StoreGeometry ignores the move, resize and state events the calls
    // below send, so half-restored values are not written back.
    itsRestoring = true;
    const int width = itsSettings.CommentWindowWidth();
    const int height = itsSettings.CommentWindowHeight();
    // A zero or negative stored size means nothing was stored, and the window keeps its default
    // place.
    if (width > 0 && height > 0)
        setGeometry(itsSettings.CommentWindowLeft(), itsSettings.CommentWindowTop(), width, height);
    // 1 is minimized and 2 maximized; any other value leaves the window state as it is.
    switch (itsSettings.CommentWindowState()) {
    case 1: setWindowState(Qt::WindowMinimized); break;
    case 2: setWindowState(Qt::WindowMaximized); break;
    default: break;
    }
    itsRestoring = false;
}

void TCommentWindow::StoreGeometry() {
    // A hidden window writes nothing, so hiding the window or building it does not overwrite the
    // stored place.
    if (itsRestoring || !isVisible()) return;
    const Qt::WindowStates state = windowState();
    // Minimized wins over maximized. Full screen is stored as 2 and so comes back maximized.
    const int stored = state & Qt::WindowMinimized                            ? 1
                       : state & (Qt::WindowMaximized | Qt::WindowFullScreen) ? 2
                                                                              : 0;
    itsSettings.SetCommentWindowState(stored);
    // The bounds it comes back to when restored.
    const QRect bounds = stored == 0 ? geometry() : normalGeometry();
    // With no usable bounds the state is still stored, and the old place is kept.
    if (bounds.width() <= 0 || bounds.height() <= 0) return;
    itsSettings.SetCommentWindowLeft(bounds.left());
    itsSettings.SetCommentWindowTop(bounds.top());
    itsSettings.SetCommentWindowWidth(bounds.width());
    itsSettings.SetCommentWindowHeight(bounds.height());
}

void TCommentWindow::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    // Every move, resize and state change is written to the settings at once.
    StoreGeometry();
}

void TCommentWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    StoreGeometry();
}

void TCommentWindow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange) StoreGeometry();
}

} // namespace marvek::gui
