// TPGNCommands: file choice, dialogs and progress of the book window's PGN commands; dropping a
// PGN file on the window.
#include "gui/bookwindow/PGNCommands.h"

#include <QApplication>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QMimeData>
#include <QTimer>
#include <QUrl>

#include "gui/bookwindow/BookWindowForm.h"
#include "gui/pgn/FENNamingInstructionsDialog.h"
#include "gui/pgn/PrePGNExportDialog.h"
#include "gui/pgn/PrePGNImportDialog.h"
#include "gui/services/ProgressDialog.h"
#include "src/book/CommentBuffer.h"
#include "src/bookwindow/BookWindow.h"
#include "src/bookwindow/BookWindowPGN.h"
#include "src/platform/FileSystem.h"
#include "src/services/CommandGuard.h"
#include "src/services/Settings.h"

namespace marvek::gui {

namespace {

// The folder setting keeps 200 characters.
constexpr int kMaxFolder = 200;

} // namespace

TPGNCommands::TPGNCommands(TBookWindow& window, QWidget* parent) : itsWindow(window), itsParent(parent) {}

QString TPGNCommands::ChooseImportFile(const QString& folder) {
    // Both lower- and upper-case extensions are listed, for file systems that match case.
    return QFileDialog::getOpenFileName(itsParent, "Import Games", folder,
                                        "PGN Files (*.pgn *.PGN);;All Files (*)");
}

bool TPGNCommands::RunDialog(QDialog& dialog) {
    // Every dialog of these commands runs through here; the result is true only for OK.
    return dialog.exec() == QDialog::Accepted;
}

bool TPGNCommands::AskNaming(const TPGNHeader& header, TPGNImportOptions& options) {
    TFENNamingInstructionsDialog dialog(header, options, itsParent);
    if (!RunDialog(dialog)) return false;
    // The options are written back only on OK; a cancel leaves them as the caller had them.
    dialog.Store(options);
    return true;
}

QString TPGNCommands::CurrentComment() const {
    // The comment's plain lines, joined by line feeds, are shown in the export dialog.
    QStringList lines;
    for (const std::string& line : itsWindow.Comment().PlainTextLines())
        lines << QString::fromStdString(line);
    return lines.join('\n');
}

void TPGNCommands::ImportGames() {
    if (BookWindowRefusesImport(itsWindow)) return;
    // The folder is made first, so the file dialog can open in it.
    CreateFolder(Settings().GamesFolder());
    const QString file = ChooseImportFile(QString::fromStdString(Settings().GamesFolder()));
    // An empty name means the file dialog was cancelled.
    if (file.isEmpty()) return;
    QString folder = QFileInfo(file).absolutePath() + "/";
    // The folder is kept with a trailing slash, and only when it fits the setting: a 201-character
    // folder leaves the old one in place.
    if (folder.size() <= kMaxFolder) Settings().SetGamesFolder(folder.toStdString());
    ImportFile(file);
}

void TPGNCommands::ImportFile(const QString& fileName) {
    if (BookWindowRefusesImport(itsWindow)) return;
    TPrePGNImportDialog dialog(fileName, itsParent);
    // The dialog shows the stored settings and writes them back only on OK.
    dialog.Load(Settings());
    if (!RunDialog(dialog)) return;
    dialog.Store(Settings());
    // The progress dialog lives until the import returns.
    TProgressDialog progress(itsParent);
    ImportIntoBookWindow(
        itsWindow, dialog.Request(), &progress,
        [this](const TPGNHeader& header, TPGNImportOptions& options) { return AskNaming(header, options); });
}

void TPGNCommands::GrabClipboard() {
    const QString text = QApplication::clipboard()->text();
    // An empty clipboard does nothing, not even the refusal check.
    if (text.isEmpty() || BookWindowRefusesImport(itsWindow)) return;
    TPrePGNClipboardImportDialog dialog(itsParent);
    dialog.Load(Settings());
    if (!RunDialog(dialog)) return;
    dialog.Store(Settings());
    const TBookImportRequest request = dialog.Request();
    TProgressDialog progress(itsParent);
    ImportClipboardIntoBookWindow(
        itsWindow, text.toStdString(), request.itsOptions, request.itsColours, &progress,
        [this](const TPGNHeader& header, TPGNImportOptions& options) { return AskNaming(header, options); });
}

void TPGNCommands::ExportLine() {
    if (!itsWindow.BookOpen()) return;
    TPrePGNExportDialog dialog(TPrePGNExportDialog::kLine, CurrentComment(), itsParent);
    dialog.Load(Settings());
    if (!RunDialog(dialog)) return;
    dialog.Store(Settings());
    ExportBookWindowLine(itsWindow);
}

void TPGNCommands::ExportTree() {
    if (!itsWindow.BookOpen()) return;
    TPrePGNExportDialog dialog(TPrePGNExportDialog::kTree, CurrentComment(), itsParent);
    dialog.Load(Settings());
    if (!RunDialog(dialog)) return;
    dialog.Store(Settings());
    TProgressDialog progress(itsParent);
    // Only the tree export gets a stop button captioned Cancel; the line export runs without a
    // progress dialog.
    progress.SetStopCaption("Cancel");
    ExportBookWindowTree(itsWindow, &progress);
}

// ---- Dropping a PGN file

TPGNDropFilter::TPGNDropFilter(TBookWindowForm& form) : QObject(&form), itsForm(form) {
    setObjectName("PGNDropFilter");
    // Each drop builds a fresh TPGNCommands for the form's book window, so the filter keeps no
    // command state between drops.
    itsImport = [this](const QString& file) {
        TBookWindowForm& form = itsForm;
        RunCommand([&form, &file] { TPGNCommands(form.Window(), &form).ImportFile(file); });
    };
}

QString TPGNDropFilter::DroppedPgnFile(const QMimeData* data) {
    // Only data carrying URLs can name a file.
    if (data == nullptr || !data->hasUrls()) return {};
    // The first local file ending in .pgn, in any letter case, is taken; other URLs are passed
    // over.
    for (const QUrl& url : data->urls())
        if (url.isLocalFile() && url.toLocalFile().endsWith(".pgn", Qt::CaseInsensitive))
            return url.toLocalFile();
    return {};
}

bool TPGNDropFilter::eventFilter(QObject* watched, QEvent* event) {
    // Events of other objects go to the base class untouched.
    if (watched != &itsForm) return QObject::eventFilter(watched, event);
    if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
        auto* drag = static_cast<QDragMoveEvent*>(event);
        if (!DroppedPgnFile(drag->mimeData()).isEmpty()) {
            drag->acceptProposedAction();
            // Returning true claims the drag. Without a PGN file the event falls to the base
            // filter, which returns false, so the form handles it as usual.
            return true;
        }
    } else if (event->type() == QEvent::Drop) {
        auto* drop = static_cast<QDropEvent*>(event);
        const QString file = DroppedPgnFile(drop->mimeData());
        if (!file.isEmpty()) {
            drop->acceptProposedAction();
            // The dialogs wait for the user; the program that dragged the file must not.
            QTimer::singleShot(0, this, [this, file] {
                // A filter without an import function accepts the drop and does nothing with it.
                if (itsImport) itsImport(file);
            });
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

void InstallPGNDrop(TBookWindowForm& form) {
    form.setAcceptDrops(true);
    // The filter is a child of the form, which deletes it.
    form.installEventFilter(new TPGNDropFilter(form));
}

} // namespace marvek::gui
