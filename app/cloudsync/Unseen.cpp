#include "Unseen.h"

#include "SyncPaths.h"

void noteHoldingUnseen(QSet<QString>& holding, const QString& key, Unseen kind) {
    // Noted folders have their parents noted already: the walk up ends at the first of them.
    for (QString folder = kind == Unseen::UnreadableFolder ? key : SyncPaths::parent(key);
         !folder.isEmpty() && !holding.contains(folder); folder = SyncPaths::parent(folder))
        holding.insert(folder);
}
