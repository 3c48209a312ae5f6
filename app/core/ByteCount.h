#pragma once

#include <QString>
#include <QtGlobal>

// How sizes are counted: in units of 1000 as file managers show files, or of 1024 as traffic is shown.
enum class ByteUnits { Thousand = 1000, Binary = 1024 };

// A size for the user: "512 байт", "3 КБ", "1.2 МБ", "4.57 ГБ", the same names in both kinds of unit.
// Every size the views show goes through this one function.
QString byteCount(qint64 bytes, ByteUnits units = ByteUnits::Thousand);
