/*
 * Steps a font size down pixel by pixel until the given lines fit a width.
 */
#include "ui/qt_fit_text.h"

#include <QFontMetrics>
#include <QWidget>

namespace vellumar {

int FittingPixelSize(const QFont& font, const QStringList& texts, int width, int minPixelSize) {
    QFont f = font;
    // A font set in points reports -1 here, so its line height serves as the start.
    int size = f.pixelSize() > 0 ? f.pixelSize() : QFontMetrics(f).height();
    // A start at or below the minimum is returned unchanged.
    for (; size > minPixelSize; --size) {
        f.setPixelSize(size);
        const QFontMetrics metrics(f);
        bool fits = true;
        for (const QString& t : texts) fits = fits && metrics.horizontalAdvance(t) <= width;
        if (fits) break;
    }
    return size;
}

void ShrinkFontToFit(QWidget* widget, const QString& text, int width, int minPixelSize) {
    QFont f = widget->font();
    f.setPixelSize(FittingPixelSize(f, {text}, width, minPixelSize));
    widget->setFont(f);
}

}  // namespace vellumar
