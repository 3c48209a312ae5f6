#include "ByteCount.h"

#include "Translation.h"

#include <QLocale>
#include <array>
#include <cmath>

QString byteCount(qint64 bytes, ByteUnits units) {
    const double base = double(int(units));
    if (std::abs(double(bytes)) < base)
        return QString::number(bytes) + L(QStringLiteral(" байт"));
    struct Unit {
        const char16_t* name;
        int decimals;
    };
    static constexpr std::array<Unit, 5> names{
        {{u" КБ", 0}, {u" МБ", 1}, {u" ГБ", 2}, {u" ТБ", 2}, {u" ПБ", 2}}};
    double value = double(bytes) / base;
    std::size_t unit = 0;
    // Move up while the rounded value would read a whole next unit or more of this one.
    while (unit + 1 < names.size() && std::abs(value) >= base - 0.5) {
        value /= base;
        ++unit;
    }
    // Units of 1024 reach four digits ("1000 КБ"), which stay ungrouped like the bytes.
    QLocale locale;
    locale.setNumberOptions(locale.numberOptions() | QLocale::OmitGroupSeparator);
    QString digits = locale.toString(value, 'f', names[unit].decimals);
    // "1.0 МБ" reads as "1 МБ".
    const QString point = locale.decimalPoint();
    if (digits.contains(point)) {
        while (digits.endsWith(u'0'))
            digits.chop(1);
        if (digits.endsWith(point))
            digits.chop(point.size());
    }
    return digits + L(QString::fromUtf16(names[unit].name));
}
