/*
 * Adapts the account's coroutine calls to completion callbacks and publishes its generation. The
 * requestJSON() and nativeRequest() forms all end in the requestJSON() that takes a context, which
 * starts portalCall(). nativeFile() attaches its own continuation instead, because a file that
 * nobody takes has to be deleted.
 */
#include "PortalAccount.h"

#include <QFile>
#include <QPointer>

void PortalAccount::requestJSON(const QString& path, const QString& method,
                                const std::optional<QJsonObject>& body, Completion completion) {
    requestJSON(path, method, body, this, std::move(completion));
}

void PortalAccount::requestJSON(const QString& path, const QString& method,
                                const std::optional<QJsonObject>& body, QObject* context,
                                Completion completion) {
    // A refused call finishes without suspending, so its completion runs before this returns.
    QCoro::connect(portalCall(path, method, body), context,
                   [completion = std::move(completion)](const PortalResult& result) {
                       completion(result.status, result.reply);
                   });
}

void PortalAccount::nativeRequest(const QString& path, const QString& method,
                                  const std::optional<QJsonObject>& body, Completion completion) {
    requestJSON(path, method, body, std::move(completion));
}

void PortalAccount::nativeRequest(const QString& path, const QString& method,
                                  const std::optional<QJsonObject>& body, QObject* context,
                                  Completion completion) {
    requestJSON(path, method, body, context, std::move(completion));
}

void PortalAccount::nativeFile(const QString& path, QObject* context, FileCompletion completion) {
    // The continuation has to run even when the context is gone, so the context is held in a
    // QPointer, which then reads as null.
    nativeFile(path).then([context = QPointer<QObject>(context),
                           completion = std::move(completion)](const NativeFileResult& result) {
        if (context) {
            completion(result);
        } else if (result.ok()) {
            // Nobody takes the file any more.
            QFile::remove(result.file);
        }
    });
}

void PortalAccount::setAuthGeneration(qint64 generation) {
    // Stored first, so the hook and the connected slots already read the new number from
    // nativeAccountGeneration().
    authGeneration_ = generation;
    authGenerationAssigned();
    emit authGenerationChanged(generation);
}
