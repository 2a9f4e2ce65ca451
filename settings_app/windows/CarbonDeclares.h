#pragma once

class QWidget;

// The system calls the settings application makes by their system names.
// Old name, see docs/GLOSSARY.md: calls into the old OS's C interface (Carbon).
namespace CarbonDeclares {
// Marks the window as having unsaved changes (or not); the title shows the
// mark where it holds "[*]".
void SetWindowModified(QWidget* window, bool modified);
}  // namespace CarbonDeclares
