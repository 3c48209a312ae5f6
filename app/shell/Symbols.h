#pragma once

#include <QColor>
#include <QIcon>
#include <QString>
#include <QStringList>

// The symbols the interface names, each an SVG of resources/icons, drawn in the colour it is asked for.
namespace Symbols {

// Every symbol name the table knows.
QStringList names();

// The symbol `name` in `colour`, sharp at any scale; a null icon for a name the table does not know.
QIcon icon(const QString& name, const QColor& colour);

} // namespace Symbols
