#pragma once

#include <QString>

// A name from outside (a cloud file's or folder's, a peer's file) as the window shows it. Bidirectional
// text can make a name read otherwise than it is: a right-to-left override turns "report\u202Efdp.exe"
// into what looks like "reportexe.pdf". Such a name reads here left to right as a whole, apart from the
// text around it, with every override, embedding and isolate in it shown as U+FFFD, so a file's real
// extension stays at its end. A name without right-to-left letters or such controls stays as it is. Every
// place that shows such a name takes it from here.
QString isolatedName(const QString& name);
