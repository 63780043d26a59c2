#include "ui/painting/text_style.h"

#include <QtMath>

namespace qv {

QFont TextStyle::font() const
{
    QFont font;
    if (!family.isEmpty())
        font.setFamilies({ family });
    font.setPixelSize(qMax(1, qRound(size)));
    font.setWeight(QFont::Weight(weight));
    font.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    // Text is shown as written: no style of the kit changes its letter case.
    font.setCapitalization(QFont::MixedCase);
    return font;
}

} // namespace qv
