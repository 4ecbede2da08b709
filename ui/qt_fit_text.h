// Fixed-size dialogs lay their controls out in pixels; with a font wider than
// the one they were drawn for, a caption would be clipped. These helpers pick
// the largest pixel size, down to a floor, at which a text fits.
#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

class QWidget;

namespace vellumar {

// The largest pixel size from font's own down to minPixelSize at which every
// line of texts is at most width pixels wide (minPixelSize when none fits).
int FittingPixelSize(const QFont& font, const QStringList& texts, int width, int minPixelSize);

// Gives widget a font at FittingPixelSize for its text.
void ShrinkFontToFit(QWidget* widget, const QString& text, int width, int minPixelSize);

}  // namespace vellumar
