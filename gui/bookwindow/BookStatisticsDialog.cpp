// The About This Book dialog: a caption and a value a line, the path cut in the middle to fit.
#include "gui/bookwindow/BookStatisticsDialog.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLocale>
#include <QVBoxLayout>

#include "gui/services/DialogButtons.h"

namespace marvek::gui {

namespace {

// Row order counts: row 0 is the path, and Show fills rows 1 to 6 from its values array in this
// same order. Value matches these captions exactly, colon included.
const char* const kCaptions[] = {"Book:",      "Positions:",       "Named Positions:",   "Main File Size:",
                                 "Read Only:", "Database Safety:", "Training Positions:"};

QString YesNo(bool on) {
    return on ? QStringLiteral("YES") : QStringLiteral("NO");
}

} // namespace

TBookStatisticsDialog::TBookStatisticsDialog(QWidget* parent) : QDialog(parent) {
    setObjectName("BookStatisticsDialog");
    setWindowTitle(QStringLiteral("About This Book"));
    setModal(true);
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(12);
    // Each caption sits right-aligned in column 0 and its selectable value in column 1; itsRows
    // keeps the pairs in caption order.
    for (int row = 0; row < int(std::size(kCaptions)); ++row) {
        auto* caption = new QLabel(QString::fromLatin1(kCaptions[row]));
        auto* value = new QLabel;
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        grid->addWidget(caption, row, 0, Qt::AlignRight);
        grid->addWidget(value, row, 1);
        itsRows.append(qMakePair(caption, value));
    }
    // The fixed width stops a long path from widening the dialog; Show elides the text to this
    // same width.
    itsPath = itsRows.front().second;
    itsPath->setFixedWidth(kPathWidth);

    QDialogButtonBox* buttons = MakeOkRow(*this);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addSpacing(8);
    layout->addWidget(buttons);
    // SetFixedSize sizes the dialog to the layout's size hint, so the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

// The values are filled in before the modal loop starts, so they are there when the dialog first
// appears.
void TBookStatisticsDialog::Execute(const TBookStatistics& statistics) {
    Show(statistics);
    ExecDialog();
}

void TBookStatisticsDialog::Show(const TBookStatistics& statistics) {
    const QString path = QString::fromStdString(statistics.itsPath);
    // Middle elision keeps both the start of the path and the file name; the tooltip holds the
    // full path.
    itsPath->setText(itsPath->fontMetrics().elidedText(path, Qt::ElideMiddle, kPathWidth));
    itsPath->setToolTip(path);
    const QLocale locale = QLocale::system();
    // Counts and the file size are formatted with the system locale's digit grouping.
    const QString values[] = {locale.toString(statistics.itsPositions),
                              locale.toString(statistics.itsNamedPositions),
                              locale.toString(qlonglong(statistics.itsMainFileSize)) +
                                  QStringLiteral(" bytes"),
                              YesNo(statistics.itsReadOnly),
                              YesNo(statistics.itsDatabaseSafety),
                              locale.toString(statistics.itsTrainingPositions)};
    // values[row - 1] because row 0 is the path, which is set above.
    for (int row = 1; row < itsRows.size(); ++row) itsRows[row].second->setText(values[row - 1]);
}

// Finds a row by its exact caption text, for example Value("Positions:"); an unknown caption gives
// an empty string.
QString TBookStatisticsDialog::Value(const QString& caption) const {
    for (const auto& row : itsRows)
        if (row.first->text() == caption) return row.second->text();
    return {};
}

} // namespace marvek::gui
