#pragma once

#include <QString>

// A file-system operation that failed, thrown by awaitable operations: the system's own words, which
// are what the user is shown.
struct FileFailure {
    QString text;
};
