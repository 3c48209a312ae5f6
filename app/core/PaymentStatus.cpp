/*
 * Chooses a translated label by exact, case-sensitive comparison, so "Approved" or an empty status
 * gets the last one.
 */
#include "PaymentStatus.h"

#include "Translation.h"

using namespace Qt::StringLiterals;

namespace PaymentStatus {

QString label(const QString& status) {
    if (status == u"approved")
        return L(u"Оплачено"_s);
    if (status == u"pending")
        return L(u"Ожидает оплаты"_s);
    if (status == u"processing")
        return L(u"Обрабатывается"_s);
    if (status == u"rejected")
        return L(u"Отклонено"_s);
    return L(u"Уточняется"_s);
}

} // namespace PaymentStatus
