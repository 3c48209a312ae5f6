#pragma once

#include <QString>

// The file name a save dialog proposes, or a download lands under, for a name from outside (a cloud
// path, a peer's file name): its last component as a plain file name. Direction controls (overrides,
// embeddings, isolates and the marks U+200E, U+200F, U+061C) are left out, so the name on disk reads as
// it is; a name longer than a file system takes (255 bytes in UTF-8) is cut between two user-perceived
// characters, before its extension where that fits. Where nothing usable is left (empty, ".", "..", a
// NUL), L("Файл"). An ordinary name stays as it is.
QString proposedSaveName(const QString& name);
