#pragma once

#include <QString>
#include <QUuid>

// One local media file to preview: a new id for every asset, so two openings of one file differ.
// Nothing is checked, read, moved or deleted here.
struct NativeMediaAsset {
    QUuid id = QUuid::createUuid();
    QString file;
    QString name; // shown in the preview's header
    QString mime;

    bool operator==(const NativeMediaAsset&) const = default;
};
