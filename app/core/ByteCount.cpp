#include "ByteCount.h"

#include "Translation.h"

#include <QLocale>
#include <array>

QString byteCount(qint64 bytes) {
    if (bytes < 1000 && bytes > -1000)
        return QString::number(bytes) + L(QStringLiteral(" байт"));
    struct Unit {
        const char16_t* name;
        int decimals;
    };
    static constexpr std::array<Unit, 5> units{
        {{u" КБ", 0}, {u" МБ", 1}, {u" ГБ", 2}, {u" ТБ", 2}, {u" ПБ", 2}}};
    double value = double(bytes) / 1000;
    std::size_t unit = 0;
    // Move up while the rounded value would read 1000 or more of this unit.
    while (unit + 1 < units.size() && std::abs(value) >= 999.5) {
        value /= 1000;
        ++unit;
    }
    QString digits = QLocale().toString(value, 'f', units[unit].decimals);
    // "1.0 МБ" reads as "1 МБ".
    const QString point = QLocale().decimalPoint();
    if (digits.contains(point)) {
        while (digits.endsWith(u'0'))
            digits.chop(1);
        if (digits.endsWith(point))
            digits.chop(point.size());
    }
    return digits + L(QString::fromUtf16(units[unit].name));
}
