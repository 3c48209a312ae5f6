#pragma once

#include "NativeFileResult.h"
#include "PortalResult.h"
#include "Published.h"

#include <QJsonObject>
#include <QString>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

// The signed-in portal account as the hub stores see it: whether the portal confirmed the session, the
// account generation that every reply is checked against, and the two calls made with the session.
// The model is the one real account; tests give stores a scripted one, so a store's state can be tested
// without HTTP. Main thread.
class PortalAccount : public ObservableModel {
    Q_OBJECT
public:
    using Completion = std::function<void(int status, const std::optional<QJsonObject>& reply)>;
    using FileCompletion = std::function<void(const NativeFileResult&)>;

    using ObservableModel::ObservableModel;

    // The portal confirmed the session (set by the overview refresh, cleared by a refused session and
    // by sign-out).
    Published<bool> isAuthenticated{this, false};

    // Raised on every sign-in and sign-out. Stores capture it when they are made and drop every reply
    // that arrives after it changed.
    qint64 nativeAccountGeneration() const { return authGeneration_; }

    // The portal's JSON API with the session: the status and the reply object.
    virtual QCoro::Task<PortalResult> portalCall(QString path, QString method,
                                                 std::optional<QJsonObject> body) = 0;
    // A media file downloaded with the session into an owner-only file, which then belongs to the caller.
    virtual QCoro::Task<NativeFileResult> nativeFile(QString path) = 0;

    // Completion forms of portalCall. The completion runs once on the main thread, and not at all once
    // `context` (the account itself when none is given) is gone, so a store that goes away while its call
    // runs is never called back. A call refused before sending completes before this returns.
    void requestJSON(const QString& path, const QString& method, const std::optional<QJsonObject>& body,
                     Completion completion);
    void requestJSON(const QString& path, const QString& method, const std::optional<QJsonObject>& body,
                     QObject* context, Completion completion);
    // The entry for the hub stores; the same call.
    void nativeRequest(const QString& path, const QString& method, const std::optional<QJsonObject>& body,
                       Completion completion);
    void nativeRequest(const QString& path, const QString& method, const std::optional<QJsonObject>& body,
                       QObject* context, Completion completion);
    // Completion form of nativeFile, with the same rule for `context`. A file that arrives for a
    // context that is gone is removed.
    void nativeFile(const QString& path, QObject* context, FileCompletion completion);

signals:
    // After every assignment of the generation, also one that keeps the value.
    void authGenerationChanged(qint64 generation);

protected:
    // Assigns the generation, lets the account react (authGenerationAssigned), then tells observers.
    void setAuthGeneration(qint64 generation);
    virtual void authGenerationAssigned() {}

private:
    qint64 authGeneration_ = 0;
};
