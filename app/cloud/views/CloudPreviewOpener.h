#pragma once

#include "MediaPlayback.h"
#include "PreviewOpener.h"

class NativeCloudStore;

// The cloud browser's preview: each downloaded file of `store` in a PreviewSheet holding a QuickLookView,
// and however the sheet closes, the store's cleanupPreview() clears it and deletes the downloaded copy
// (after stopping whatever played). `make` stands in for the application's player in tests.
class CloudPreviewOpener final : public PreviewOpener {
    Q_OBJECT
public:
    CloudPreviewOpener(QWidget& view, NativeCloudStore& store, MakePlayback make = {});
};
