#pragma once

#include <QString>
#include <functional>

// The first name that `taken` does not hold: `name` itself, then "base (2).ext", "base (3).ext", ...
// The extension is what follows the last dot, as the desktop reads it; a leading dot is no extension.
QString freeName(const QString& name, const std::function<bool(const QString& candidate)>& taken);
