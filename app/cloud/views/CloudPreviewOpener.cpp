/*
 * Gives the base opener three callbacks over one store: which preview is ready, how to build its
 * sheet, and how to clear it afterwards.
 */
#include "CloudPreviewOpener.h"

#include "NativeCloudStore.h"
#include "PreviewSheet.h"
#include "QuickLookView.h"

#include <QFileInfo>

CloudPreviewOpener::CloudPreviewOpener(QWidget& view, NativeCloudStore& store, MakePlayback make)
    : PreviewOpener(
          view, store,
          [&store]() -> std::optional<QUuid> {
              if (const std::optional<NativeCloudStore::Preview>& preview = store.preview())
                  return preview->id;
              return std::nullopt;
          },
          [&store, make = std::move(make)](QWidget& parent, std::function<void()> closed) {
              // Dereferenced without a check, so the sheet may be built only while the store holds
              // a preview.
              const QString file = store.preview()->file;
              return new PreviewSheet(parent, QFileInfo(file).fileName(),
                                      new QuickLookView(file, nullptr, make), std::move(closed));
          },
          [&store] { store.cleanupPreview(); }) {}
