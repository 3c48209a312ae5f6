#pragma once

#include <QString>

// What the user reads of a portal payment's "status": the cabinet's payments and the AI hub's top-up
// speak of them alike.
namespace PaymentStatus {

// "approved", "pending", "processing" and "rejected" by name; anything else, a missing status included,
// is still being settled.
QString label(const QString& status);

} // namespace PaymentStatus
