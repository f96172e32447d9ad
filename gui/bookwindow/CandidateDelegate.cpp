// The candidate list's line drawing: move, rate sign, count, assessment, "G" and the mark boxes,
// each at its distance from the line's right edge.
#include "gui/bookwindow/CandidateDelegate.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <algorithm>

#include "src/chess/RateSigns.h"

namespace marvek::gui {

namespace {

// Distances from the right edge, in pixels.
constexpr int kInGameFromRight = 135;
// The mark boxes start 27 px right of the "G" column and are 8 px wide, so the rate column that
// starts 8 px further right never overlaps them.
constexpr int kMarksFromRight = 108;
constexpr int kMarkWidth = 8;
constexpr int kRateFromRight = 100;
constexpr int kCountFromRight = 50;
constexpr int kAssessmentFromRight = 40;

// Indexed in the same green, yellow, red order as the marks array built in Layout.
const QColor kMarkColours[3] = {QColor(0, 128, 0), QColor(255, 255, 0), QColor(255, 0, 0)};

} // namespace

QString RateSign(char rateCharacter) {
    const std::string_view sign = RateSignOfLetter(rateCharacter);
    // The size is passed because a string_view need not end in a null character.
    return QString::fromUtf8(sign.data(), qsizetype(sign.size()));
}

TCandidateDelegate::TCandidateDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

QFont TCandidateDelegate::SmallFont(const QFont& font) {
    QFont small = font;
    // pointSizeF is -1 for a font sized in pixels, so that case takes the pixel branch; e.g. 10 pt
    // gives max(6, 5) = 6 pt and 18 pt gives 9 pt.
    if (font.pointSizeF() > 0)
        small.setPointSizeF(std::max(6.0, font.pointSizeF() / 2));
    else
        small.setPixelSize(std::max(8, font.pixelSize() / 2));
    return small;
}

int TCandidateDelegate::LineHeight(const QFont& font) {
    // Integer arithmetic: a height of 16 gives 20, 13 gives 130 / 8 = 16.
    return QFontMetrics(font).height() * 10 / 8;
}

QString TCandidateDelegate::MoveText(const QString& move) const {
    // Position i matches letter i of itsPieceLetters (king, queen, rook, bishop, knight); e.g.
    // "Nf3" with "KQRBN" finds N at 4 and draws U+2658 then "f3".
    static const char16_t kFigurines[] = u"\u2654\u2655\u2656\u2657\u2658";
    QString text = move;
    if (itsUseFigurines)
        for (QChar& c : text) {
            const qsizetype piece = itsPieceLetters.indexOf(c);
            // Only the first five letters count; a character found beyond them stays as typed.
            if (piece >= 0 && piece < 5) c = QChar(kFigurines[piece]);
        }
    return itsBlackToMove ? QStringLiteral("...") + text : text;
}

TCandidatePaintParts TCandidateDelegate::Layout(const QRect& rect, const TCandidateRow& line) const {
    TCandidatePaintParts parts;
    // QRect::right() is left + width - 1, so one is added to get the edge the distances count
    // from; width 400 at left 0 gives 400, a move ending at 265 with "G", 292 without.
    const int right = rect.right() + 1;
    const int halfHeight = rect.height() / 2;
    parts.itsMove = MoveText(QString::fromStdString(line.MoveText()));
    // The move may run up to the "G", or up to the mark boxes when there is none.
    const int moveEnd = right - (line.itsInGame ? kInGameFromRight : kMarksFromRight);
    parts.itsMoveRect =
        QRect(rect.left() + 4, rect.top() + 2, std::max(0, moveEnd - rect.left() - 4), rect.height() - 2);
    const std::string_view rate = marvek::RateSign(line.itsRate);
    parts.itsRate = QString::fromUtf8(rate.data(), qsizetype(rate.size()));
    // Parts with no text keep a default, null rectangle, which paint takes as "not drawn".
    if (!parts.itsRate.isEmpty())
        parts.itsRateRect =
            QRect(right - kRateFromRight, rect.top(), kRateFromRight - kCountFromRight, rect.height());
    parts.itsCount = QString::fromStdString(CandidateCountText(line.itsCount));
    if (!parts.itsCount.isEmpty())
        parts.itsCountRect = QRect(right - kCountFromRight, rect.top(), kCountFromRight, halfHeight);
    parts.itsAssessment =
        QString::fromStdString(CandidateAssessmentText(line.itsAssessment)).replace('-', QChar(0x2212));
    if (!parts.itsAssessment.isEmpty())
        parts.itsAssessmentRect = QRect(right - kAssessmentFromRight - 8, rect.top() + halfHeight,
                                        kAssessmentFromRight + 6, rect.height() - halfHeight);
    if (line.itsInGame)
        parts.itsInGameRect =
            QRect(right - kInGameFromRight, rect.top(), kInGameFromRight - kMarksFromRight, rect.height());
    const bool marks[3] = {line.itsGreen, line.itsYellow, line.itsRed};
    // Each box gets a third of the height by integer division; height 20 gives boxes at 0, 6 and
    // 12, each 6 high, with 2 px left below.
    const int third = rect.height() / 3;
    for (int i = 0; i < 3; ++i)
        if (marks[i])
            parts.itsMarkRects[std::size_t(i)] =
                QRect(right - kMarksFromRight, rect.top() + i * third, kMarkWidth, third);
    return parts;
}

void TCandidateDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const {
    QStyleOptionViewItem background = option;
    initStyleOption(&background, index);
    // The style draws background, selection and focus without text; the parts are painted over it
    // below.
    background.text.clear();
    const QWidget* widget = option.widget;
    QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &background, painter, widget);
    // Hidden lists and rows the delegate has no data for keep just the styled background.
    if (itsHidden || index.row() < 0 || std::size_t(index.row()) >= itsRows.size()) return;

    const TCandidatePaintParts parts = Layout(option.rect, itsRows[std::size_t(index.row())]);
    const bool selected = option.state & QStyle::State_Selected;
    // Selected lines take the highlighted-text colour so the text stays readable on the highlight.
    const QColor ink = option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
    // Pen and font are changed below; restore returns the painter as it came.
    painter->save();
    painter->setPen(ink);
    painter->setFont(option.font);
    painter->drawText(parts.itsMoveRect, Qt::AlignLeft | Qt::AlignTop, parts.itsMove);
    if (!parts.itsInGameRect.isNull())
        painter->drawText(parts.itsInGameRect, Qt::AlignLeft | Qt::AlignVCenter, "G");
    if (!parts.itsRateRect.isNull())
        painter->drawText(parts.itsRateRect, Qt::AlignLeft | Qt::AlignVCenter, parts.itsRate);
    // Count and assessment use the half-size font, set only after the full-size parts are drawn.
    const QFont small = SmallFont(option.font);
    painter->setFont(small);
    if (!parts.itsCountRect.isNull())
        painter->drawText(parts.itsCountRect, Qt::AlignLeft | Qt::AlignVCenter, parts.itsCount);
    if (!parts.itsAssessmentRect.isNull())
        painter->drawText(parts.itsAssessmentRect, Qt::AlignRight | Qt::AlignVCenter, parts.itsAssessment);
    for (int i = 0; i < 3; ++i)
        if (!parts.itsMarkRects[std::size_t(i)].isNull())
            painter->fillRect(parts.itsMarkRects[std::size_t(i)], kMarkColours[i]);
    painter->restore();
}

QSize TCandidateDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    // Only the height is replaced, so every line has the same font-based height while the width
    // stays the base class's.
    size.setHeight(LineHeight(option.font));
    return size;
}

} // namespace marvek::gui
