#pragma once

#include <QString>
#include <QtGlobal>

// A size for the user, in units of 1000 as file managers show them: "512 байт", "3 КБ", "1.2 МБ",
// "4.57 ГБ". Every size the cloud views show goes through this one function.
QString byteCount(qint64 bytes);
