#pragma once

#include "NetError.h"

#include <QString>

// The outcome of a media download: the owner-only file, which then belongs to the caller, or the error.
struct NativeFileResult {
    QString file;
    NetError error = NetError::None;
    QString detail; // for logs only

    bool ok() const { return error == NetError::None; }
    static NativeFileResult failure(NetError error, QString detail = {}) {
        return {{}, error, std::move(detail)};
    }
};
