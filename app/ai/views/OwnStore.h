#pragma once

#include <QObject>
#include <QWidget>

// A view made over a store of its own keeps the store until the view and all of its widgets are gone:
// `destroyed` comes after QWidget has deleted the children, which may still read the store then.
inline void keepOwnStore(QWidget& view, QObject& store) {
    QObject::connect(&view, &QObject::destroyed, [owned = &store] { delete owned; });
}
