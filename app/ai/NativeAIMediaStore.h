#pragma once

#include "AIFeature.h"
#include "AIServices.h"
#include "NativeHubClient.h"
#include "NativeMediaAsset.h"
#include "PortalListRow.h"
#include "Published.h"

#include <QImage>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <functional>
#include <map>
#include <optional>
#include <qcoro/qcorotask.h>

// Image or video generation of one account generation (`kind` "images" or "videos"): the composer, the
// section's recent results, packs and balance as the portal last sent them, thumbnails of image results,
// the photo for the next video, and the previewed result. Views read the published fields and the values
// derived from `data`, write the composer fields and `selectedPack`, and start the operations without
// waiting for them. Main thread.
class NativeAIMediaStore : public AIPreview {
    Q_OBJECT
public:
    using Item = PortalListRow;
    // A purchasable pack: `id` images or seconds, for `amount` roubles.
    struct Pack {
        qint64 id = 0;
        qint64 amount = 0;
        bool operator==(const Pack&) const = default;
    };

    // The largest photo file taken.
    static constexpr qint64 photoLimit = 10 * 1024 * 1024;
    // Thumbnails held at most after an insertion.
    static constexpr std::size_t thumbnailLimit = 32;

    NativeAIMediaStore(PortalAccount& account, QString kind, AIServices services, QObject* parent = nullptr);
    // The previewed file goes with the store.
    ~NativeAIMediaStore() override;

    const QString kind;

    Published<QString> prompt{this, {}};
    Published<QString> format{this, {}}; // images: "", "yt", "post", "sq" or "story"
    Published<qint64> seconds{this, 10}; // videos
    Published<bool> busy{this, false};
    Published<QString> note{this, {}};
    Published<QJsonObject> data{this, {}}; // the section's last accepted reply
    Published<std::map<qint64, QImage>> thumbnails{this, {}};
    Published<std::optional<QString>> photo{this, std::nullopt};     // a JPEG data URL for the next video
    Published<std::optional<Pack>> selectedPack{this, std::nullopt}; // the view's confirmation only
    Published<std::optional<NativeMediaAsset>> preview{this, std::nullopt};

    // ---- read from `data`: the lists once each time it is set, so a redraw gets the same shared lists
    QList<Item> recent() const { return recent_; }
    QList<Pack> packs() const { return packs_; }
    QList<qint64> durations() const;
    qint64 balance() const;
    bool waiting() const; // a result is still being made

    // ---- operations; those guarded by `busy` are dropped while one runs
    QCoro::Task<> load();
    QCoro::Task<> generate();
    QCoro::Task<> buy(Pack pack);
    // Lets the user pick the photo for the next video: made a JPEG of at most 2048 pixels a side.
    void choosePhoto();
    // The thumbnail of an image result; reports nothing.
    QCoro::Task<> thumbnail(Item item);
    // Downloads the result and makes it the preview.
    QCoro::Task<> open(Item item);
    // Asks where to, then writes the result there (an image as PNG when it decodes).
    QCoro::Task<> save(Item item);
    void clearPreview() override;

    // "jpg" or "webp" by the file's first bytes, else "png".
    static QString extensionForImage(const QString& file);

private:
    using Action = std::function<QCoro::Task<>()>;

    QCoro::Task<> run(Action action);
    // The section's data; throws NativeHubClient::Failure.
    QCoro::Task<> reload();
    QString sectionPath() const;
    QString resultPath(const Item& item) const;
    QCoro::Task<> openSteps(Item item);
    QCoro::Task<> saveSteps(Item item, QString destination);

    NativeHubClient client_;
    AIServices services_;
    QList<Item> recent_;
    QList<Pack> packs_;
};
