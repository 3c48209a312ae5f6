/*
 * Turns the store's fields and the shared section into plain values: texts, flags, and the actions
 * each control stands for. inputOf() takes a snapshot, and browser(), tiles() and deletion() work
 * from that alone without touching the store. Controls hold lists of actions whose order matters,
 * because a load has to come after the fields it depends on are set.
 */
#include "CloudBrowserRoutes.h"

#include "CloudSummary.h"
#include "IsolatedName.h"
#include "NativeCloudStore.h"
#include "Translation.h"

#include <array>

using namespace Qt::StringLiterals;

namespace CloudBrowserRoutes {

namespace {

struct Section {
    QString key;
    QString title;
};

// The order here is the order of the segments, and so the meaning of `chosen`. The titles are kept
// untranslated; browser() passes them through L() at each call.
const std::array<Section, 6>& sections() {
    static const std::array<Section, 6> table{{
        {u"photos"_s, u"Фото"_s},
        {u"albums"_s, u"Альбомы"_s},
        {u"files"_s, u"Файлы"_s},
        {u"shares"_s, u"Ссылки"_s},
        {u"trash"_s, u"Корзина"_s},
        {u"storage"_s, u"Место"_s},
    }};
    return table;
}

// Changing the section is the shell's work, so this is a Shell action, which CloudDispatcher
// skips.
CloudAction section(const QString& key) {
    return CloudAction::ofShell(ShellAction::withText(ShellAction::CloudSection, key));
}

} // namespace

Input inputOf(const NativeCloudStore& store, const CloudSummary& cloud) {
    // The values are matched to the fields of Input by position. Folder and album are both
    // strings, so swapping them would still compile.
    return {cloud.section(), store.folder(),     store.album(),        store.busy(),   store.note(),
            store.items(),   store.thumbnails(), store.confirmation(), store.loading()};
}

QString parent(const QString& folder) {
    // Empty pieces are dropped, so "/a//b/" gives "a", and the root gives the root again.
    QStringList pieces = folder.split(u'/', Qt::SkipEmptyParts);
    if (!pieces.isEmpty())
        pieces.removeLast();
    return pieces.join(u'/');
}

Browser browser(const Input& input) {
    Browser shown;
    shown.title = u"Velmora Cloud"_s; // the product's name, in every language
    shown.refreshTitle = L(u"Обновить"_s);
    shown.refresh = {CloudAction::of(CloudCall::Load)};
    shown.uploadTitle = L(u"Загрузить"_s);
    shown.upload = {CloudAction::of(CloudCall::Upload, input.section)};
    shown.uploadEnabled = !input.busy;
    shown.newFolderTitle = L(u"Новая папка"_s);
    shown.newFolder = {CloudAction::of(CloudCall::MakeFolder, input.section)};
    shown.newFolderEnabled = !input.busy;
    shown.pickerName = L(u"Раздел"_s);
    // Both carry an empty text, which clears the open folder and album. They lead both lists
    // below, so the fields are clear before the section changes or a load starts.
    const QList<CloudAction> leave{CloudAction::of(CloudCall::SetFolder),
                                   CloudAction::of(CloudCall::SetAlbum)};
    // The loop variable hides the helper section(), which is why the helper is called by its
    // qualified name below.
    for (const Section& section : sections()) {
        // Taken before the append, the size is the index this segment will get: 2 for "files".
        if (section.key == input.section)
            shown.chosen = shown.segments.size();
        // Choosing the section shown starts at its top again: without a section change nothing else would
        // reload, and the grid would keep the rows of the folder left.
        shown.segments.append({section.key, L(section.title),
                               leave + QList{CloudBrowserRoutes::section(section.key)},
                               leave + QList{CloudAction::of(CloudCall::Load)}});
    }
    shown.backShown = !input.folder.isEmpty() || !input.album.isEmpty();
    shown.backTitle = L(u"‹ Назад"_s);
    shown.backFolder = isolatedName(input.folder);
    // An open album wins over an open folder and leads back to the albums. Otherwise "a/b" becomes
    // "a", followed by a Load, because setting the folder only writes a field.
    if (!input.album.isEmpty())
        shown.back = {CloudAction::of(CloudCall::SetAlbum), section(u"albums"_s)};
    else
        shown.back = {CloudAction::of(CloudCall::SetFolder, parent(input.folder)),
                      CloudAction::of(CloudCall::Load)};
    shown.note = input.note;
    // "more" has no segment of its own but shows the same page as "storage".
    const bool storage = input.section == u"storage"_s || input.section == u"more"_s;
    shown.page = storage ? Page::Storage : Page::Grid;
    shown.tileWidth = storage ? 0 : input.section == u"photos"_s ? 170 : 420;
    return shown;
}

LazyRows<CloudTileRoutes::Tile> tiles(const Input& input) {
    return CloudTileRoutes::tiles(input.items, input.section, input.busy, input.thumbnails);
}

std::optional<Deletion> deletion(const Input& input) {
    if (!input.confirmation)
        return std::nullopt;
    const CloudItem& item = *input.confirmation;
    const bool trash = input.section == u"trash"_s;
    Deletion shown;
    shown.message = L(u"Подтвердить удаление?"_s);
    shown.destroyTitle = trash ? L(u"Удалить навсегда"_s) : L(u"В корзину"_s);
    // The trash is purged by the "id" of the received row, not by item.id, which is only the row's
    // index in its reply. Elsewhere the path names the item.
    const CloudAction change =
        trash ? CloudAction::mutate(u"trash/purge"_s,
                                    {{u"id"_s, CloudTileRoutes::rowValue(item.data, u"id"_s)}}, input.section)
              : CloudAction::mutate(u"delete"_s, {{u"path"_s, item.path}}, input.section);
    // The change holds its own copy of the path or id, so clearing the confirmation after it takes
    // nothing from it.
    shown.destroy = {change, CloudAction::of(CloudCall::EndConfirming)};
    shown.cancelTitle = L(u"Отмена"_s);
    shown.cancel = {CloudAction::of(CloudCall::EndConfirming)};
    return shown;
}

} // namespace CloudBrowserRoutes
