/*
 * Derives the home page's last row: the report button appears only when signed in, and while a
 * problem check runs it is disabled under another title.
 */
#include "UpdateRowRoutes.h"

#include "Translation.h"

using namespace Qt::StringLiterals;

UpdateRowRoutes::Row UpdateRowRoutes::updateRow(bool signedIn, bool problemChecking,
                                                const QString& installedVersion) {
    Row row;
    row.version = L(u"Версия "_s) + installedVersion; // the number as it is
    row.reportShown = signedIn;
    row.report = problemChecking ? L(u"Проверяем…"_s) : L(u"🆘 Не работает"_s);
    row.reportEnabled = !problemChecking;
    return row;
}
