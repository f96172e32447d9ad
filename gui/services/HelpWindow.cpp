// The help viewer window.
#include "gui/services/HelpWindow.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSplitter>
#include <QTabWidget>
#include <QTextBrowser>
#include <QToolButton>
#include <QVBoxLayout>

#include <map>

// Q_INIT_RESOURCE declares its function where it stands, so it has to stand outside our namespace.
static void InitHelpResourcesGlobal() {
    // Registers the compiled "help" resource so that paths under ":/help/" resolve.
    Q_INIT_RESOURCE(help);
}

namespace marvek::gui {

namespace {

// Resource folder of the pages, used both to list the files and as the browser's search path.
const QString kPageFolder = QStringLiteral(":/help/");
// Item data role holding a page's file name, in both the contents list and the keyword list.
constexpr int kPageRole = Qt::UserRole;
constexpr const char* kHowToUseHelpPage = "using-help.html";

// The single window, created lazily by Instance and deleted by DeleteHelpWindow.
THelpWindow* theHelpWindow = nullptr;

// Runs at the start of the application's destruction, while widgets can still be deleted.
void DeleteHelpWindow() {
    delete theHelpWindow;
    theHelpWindow = nullptr;
}

QString ToQt(const std::string& text) {
    return QString::fromStdString(text);
}

} // namespace

void InitHelpResources() {
    // A function-local static is initialised only once, so the resource is registered at most
    // once, however many windows are built.
    static const bool done = (InitHelpResourcesGlobal(), true);
    (void)done;
}

// Creates the window on first use and registers its deletion to run when the application object is
// destroyed; a call after that deletion creates a new window.
THelpWindow& THelpWindow::Instance() {
    if (!theHelpWindow) {
        theHelpWindow = new THelpWindow;
        qAddPostRoutine(DeleteHelpWindow);
    }
    return *theHelpWindow;
}

// A top-level window with no parent. Resources must be registered before the index reads the
// pages, the index must exist before the layout fills the contents list, and the layout must exist
// before ShowPage uses the browser.
THelpWindow::THelpWindow() : QWidget(nullptr, Qt::Window) {
    InitHelpResources();
    setWindowTitle(tr("Marvek Help"));
    BuildIndex();
    BuildLayout();
    resize(860, 600);
    ShowPage(std::string(THelpIndex::kContentsPage));
}

void THelpWindow::BuildIndex() {
    std::vector<THelpSource> sources;
    // Pages are listed sorted by name; a file that cannot be opened is skipped.
    const QStringList names =
        QDir(kPageFolder).entryList({QStringLiteral("*.html")}, QDir::Files, QDir::Name);
    for (const QString& name : names) {
        QFile file(kPageFolder + name);
        if (!file.open(QIODevice::ReadOnly)) continue;
        sources.push_back({name.toStdString(), file.readAll().toStdString()});
    }
    itsIndex = THelpIndex(sources);
}

void THelpWindow::BuildLayout() {
    itsContentsList = new QListWidget;
    itsContentsList->setObjectName(QStringLiteral("contents"));
    for (const THelpPage* page : itsIndex.Contents()) {
        auto* item = new QListWidgetItem(ToQt(page->itsTitle), itsContentsList);
        item->setData(kPageRole, ToQt(page->itsName));
    }
    // Both clicking and activating (for example Enter on the keyboard) open the page.
    connect(itsContentsList, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { ShowPage(item->data(kPageRole).toString().toStdString()); });
    connect(itsContentsList, &QListWidget::itemActivated, this,
            [this](QListWidgetItem* item) { ShowPage(item->data(kPageRole).toString().toStdString()); });

    auto* searchPage = new QWidget;
    auto* searchLayout = new QVBoxLayout(searchPage);
    auto* searchLabel = new QLabel(tr("Type the first letters of a word:"));
    itsSearchField = new QLineEdit;
    itsSearchField->setClearButtonEnabled(true);
    // The buddy link lets the label's text name the field for screen readers.
    searchLabel->setBuddy(itsSearchField);
    itsKeywordList = new QListWidget;
    itsKeywordList->setObjectName(QStringLiteral("keywords"));
    searchLayout->addWidget(searchLabel);
    searchLayout->addWidget(itsSearchField);
    searchLayout->addWidget(itsKeywordList);
    connect(itsSearchField, &QLineEdit::textChanged, this, &THelpWindow::FillKeywords);
    // Return opens the first matching line, which FillKeywords also makes current.
    connect(itsSearchField, &QLineEdit::returnPressed, this, [this] {
        if (itsKeywordList->count() > 0) OpenKeywordLine(0);
    });
    connect(itsKeywordList, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { OpenKeywordLine(itsKeywordList->row(item)); });
    connect(itsKeywordList, &QListWidget::itemActivated, this,
            [this](QListWidgetItem* item) { OpenKeywordLine(itsKeywordList->row(item)); });

    itsTabs = new QTabWidget;
    itsTabs->addTab(itsContentsList, tr("Contents"));
    itsTabs->addTab(searchPage, tr("Search"));

    itsBrowser = new QTextBrowser;
    // Relative links resolve inside the resource folder; links to outside addresses open in the
    // system browser.
    itsBrowser->setSearchPaths({kPageFolder});
    itsBrowser->setOpenExternalLinks(true);
    connect(itsBrowser, &QTextBrowser::sourceChanged, this, &THelpWindow::PageChanged);

    auto* back = new QToolButton;
    back->setText(tr("Back"));
    back->setArrowType(Qt::LeftArrow);
    back->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // Both arrows start disabled and follow the browser's backwardAvailable and forwardAvailable
    // signals.
    back->setEnabled(false);
    auto* forward = new QToolButton;
    forward->setText(tr("Forward"));
    forward->setArrowType(Qt::RightArrow);
    forward->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    forward->setEnabled(false);
    auto* contents = new QToolButton;
    contents->setText(tr("Contents"));
    connect(back, &QToolButton::clicked, itsBrowser, &QTextBrowser::backward);
    connect(forward, &QToolButton::clicked, itsBrowser, &QTextBrowser::forward);
    connect(itsBrowser, &QTextBrowser::backwardAvailable, back, &QToolButton::setEnabled);
    connect(itsBrowser, &QTextBrowser::forwardAvailable, forward, &QToolButton::setEnabled);
    connect(contents, &QToolButton::clicked, this, [this] {
        itsTabs->setCurrentIndex(0);
        ShowPage(std::string(THelpIndex::kContentsPage));
    });

    auto* pagePane = new QWidget;
    auto* pageLayout = new QVBoxLayout(pagePane);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(back);
    buttons->addWidget(forward);
    buttons->addWidget(contents);
    buttons->addStretch();
    pageLayout->addLayout(buttons);
    pageLayout->addWidget(itsBrowser);

    auto* splitter = new QSplitter;
    splitter->addWidget(itsTabs);
    splitter->addWidget(pagePane);
    // Extra width goes to the page pane; the starting sizes of 250 and 610 add up to the 860 width
    // of the resize in the constructor.
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({250, 610});
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(splitter);
}

void THelpWindow::ComeForward() {
    // A minimized window is restored first, so raising and activating it has something visible to
    // act on.
    if (isMinimized()) showNormal();
    show();
    raise();
    activateWindow();
}

void THelpWindow::ShowContents() {
    ComeForward();
    itsTabs->setCurrentIndex(0);
    ShowPage(std::string(THelpIndex::kContentsPage));
}

void THelpWindow::ShowContext(int context) {
    ComeForward();
    itsTabs->setCurrentIndex(0);
    // The index maps the context number to a page name.
    ShowPage(itsIndex.PageForContext(context));
}

void THelpWindow::ShowSearch(const QString& partialKey) {
    ComeForward();
    itsTabs->setCurrentIndex(1);
    const QString key = partialKey.trimmed();
    // setText emits no textChanged when the text is unchanged, so in that case the list is
    // refilled directly.
    if (itsSearchField->text() == key)
        FillKeywords(key);
    else
        itsSearchField->setText(key); // fills the list through textChanged
    itsSearchField->setFocus();
}

void THelpWindow::ShowHowToUseHelp() {
    ComeForward();
    itsTabs->setCurrentIndex(0);
    ShowPage(kHowToUseHelpPage);
}

void THelpWindow::ShowPage(const std::string& name) {
    // A name such as "using-help.html" becomes "qrc:/help/using-help.html".
    const QUrl url(QStringLiteral("qrc") + kPageFolder + ToQt(name));
    // Returns early when that page is already shown.
    if (itsBrowser->source() == url) return;
    itsBrowser->setSource(url);
}

// Keeps the contents list on the page shown, also when a link in the page led there. The new page
// comes from the signal: while it is sent, the browser's history still names the old one.
void THelpWindow::PageChanged(const QUrl& url) {
    // Only the file name is compared with the contents entries.
    const QString page = url.fileName();
    for (int row = 0; row < itsContentsList->count(); ++row) {
        if (itsContentsList->item(row)->data(kPageRole).toString() == page) {
            itsContentsList->setCurrentRow(row);
            return;
        }
    }
    // A page that has no contents entry leaves no contents row selected.
    itsContentsList->clearSelection();
}

void THelpWindow::FillKeywords(const QString& partialKey) {
    const std::vector<THelpKeyword> hits = itsIndex.Search(partialKey.toStdString());
    // A keyword on several pages carries its page's title so the lines can be told apart.
    std::map<std::string, int> uses;
    // A first pass counts each keyword, so that a keyword found on two pages shows as two lines,
    // each with its page title in brackets.
    for (const THelpKeyword& hit : hits) ++uses[hit.itsKeyword];
    itsKeywordList->clear();
    for (const THelpKeyword& hit : hits) {
        QString line = ToQt(hit.itsKeyword);
        if (uses[hit.itsKeyword] > 1)
            line += QStringLiteral(" (") + ToQt(hit.itsPageTitle) + QStringLiteral(")");
        auto* item = new QListWidgetItem(line, itsKeywordList);
        item->setData(kPageRole, ToQt(hit.itsPage));
        item->setToolTip(ToQt(hit.itsPageTitle));
    }
    // The first hit is made current, matching what Return opens.
    if (itsKeywordList->count() > 0) itsKeywordList->setCurrentRow(0);
}

void THelpWindow::OpenKeywordLine(int row) {
    // item() returns null for a row out of range, so such a row opens nothing.
    if (QListWidgetItem* item = itsKeywordList->item(row))
        ShowPage(item->data(kPageRole).toString().toStdString());
}

QString THelpWindow::CurrentPage() const {
    return itsBrowser->source().fileName();
}

QStringList THelpWindow::KeywordLines() const {
    QStringList lines;
    for (int row = 0; row < itsKeywordList->count(); ++row) lines << itsKeywordList->item(row)->text();
    return lines;
}

QStringList THelpWindow::ContentsTitles() const {
    QStringList titles;
    for (int row = 0; row < itsContentsList->count(); ++row) titles << itsContentsList->item(row)->text();
    return titles;
}

bool THelpWindow::SearchTabShown() const {
    // Index 1 is the Search tab, the second one added in BuildLayout.
    return itsTabs->currentIndex() == 1;
}

} // namespace marvek::gui
