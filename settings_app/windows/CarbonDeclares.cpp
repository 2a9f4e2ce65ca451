/*
 * Forwards the unsaved-changes mark to the window; a null window is ignored.
 */
#include "settings_app/windows/CarbonDeclares.h"

#include <QWidget>

namespace CarbonDeclares {
void SetWindowModified(QWidget* window, bool modified)
{
    if (window)
        window->setWindowModified(modified);
}
}  // namespace CarbonDeclares
