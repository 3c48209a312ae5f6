/*
 * Turns a snapshot of figures and sync state into a finished card. The figures depend on loading,
 * while the folder row depends on sync alone and is filled either way.
 */
#include "CloudCardRoutes.h"

#include "ByteCount.h"
#include "Translation.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace CloudCardRoutes {

Card cloudCard(const State& state) {
    Card card;
    if (!state.loaded) {
        // figures stays empty here, which is what makes the view show the teaser.
        card.teaser = L(u"Фото, видео и документы — зашифрованы и доступны только вам."_s);
    } else {
        Figures figures;
        figures.usage = byteCount(state.used) +
                        (state.unlimited ? L(u" · безлимит ♾"_s) : L(u" из "_s) + byteCount(state.quota));
        // Used 5 of 20 gives 0.25, and 30 of 20 is held at 1.0. A zero quota gets no bar, which
        // also avoids the division.
        if (!state.unlimited && state.quota > 0)
            figures.bar = std::min(1.0, double(state.used) / double(state.quota));
        // Composed first, so a translation can carry the number in its own place.
        figures.files = L(u"Файлов: "_s + QString::number(state.files));
        card.figures = figures;
    }
    if (state.syncEnabled) {
        // The pause only changes the symbol; the button opens the folder in both cases.
        card.folderSymbol = state.syncPaused ? u"pause.circle"_s : u"arrow.triangle.2.circlepath"_s;
        card.folderText = state.syncStatus;
        card.folderButton = L(u"Папка"_s);
        card.folderButtonSymbol = u"folder"_s;
        card.folderAction = ShellAction{ShellAction::OpenSyncFolder};
    } else {
        card.folderSymbol = u"folder.badge.plus"_s;
        card.folderText = L(u"Папка на компьютере выключена"_s);
        card.folderButton = L(u"Папка на компьютере"_s);
        card.folderButtonSymbol = u"folder.badge.plus"_s;
        card.folderAction = ShellAction{ShellAction::ToggleSync};
    }
    return card;
}

} // namespace CloudCardRoutes
