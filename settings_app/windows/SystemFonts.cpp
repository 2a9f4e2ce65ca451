/*
 * Scales the application font by 11/13; for example, 13 points become 11.
 */
#include "settings_app/windows/SystemFonts.h"

#include <QGuiApplication>

namespace SystemFonts {
QFont smallSystem()
{
    QFont font = QGuiApplication::font();
    font.setPointSizeF(font.pointSizeF() * 11.0 / 13.0);
    return font;
}
}  // namespace SystemFonts
