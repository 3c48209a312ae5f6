#pragma once

#include <QString>

// A name or title from outside (a cloud file's, a peer's file, a nick, a chat's title, a device, a ticket's
// subject) as the window shows it in one line, alone or with its own words. Bidirectional text can make a
// name read otherwise than it is, and turn the words around it: a right-to-left override turns
// "report\u202Efdp.exe" into what looks like "reportexe.pdf", and a nick ending in one turns the " · like"
// after it around. Such a name reads here left to right as a whole, apart from the text around it, with
// every override, embedding and isolate in it shown as U+FFFD, so a file's real extension stays at its end
// and the window's words keep their order. A name without right-to-left letters or such controls stays as
// it is. Every place that shows such a name in one line takes it from here; a text there to be read (a
// message, a post) keeps its own direction instead.
QString isolatedName(const QString& name);
