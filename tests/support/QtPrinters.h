/*
 * Overloads of PrintTo, which GoogleTest finds by argument type when it reports a value, write Qt
 * strings, bytes, lists and JSON as text in place of raw bytes.
 */
#pragma once
// Readable GoogleTest output for Qt values; included into every test program.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <ostream>

inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QByteArray& bytes, std::ostream* os) {
    *os << '"' << bytes.toStdString() << '"';
}
// Items "a" and "b" print as [a, b], an empty list as [].
inline void PrintTo(const QStringList& list, std::ostream* os) {
    *os << '[' << list.join(u", ").toStdString() << ']';
}

#include <QJsonDocument>
#include <QJsonObject>
#include <optional>

inline void PrintTo(const QJsonObject& object, std::ostream* os) {
    *os << QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
}
