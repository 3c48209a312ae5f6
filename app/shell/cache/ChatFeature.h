#pragma once

#include "ObservableModel.h"

#include <QtGlobal>
#include <qcoro/qcorotask.h>

// The messenger store of one account generation, as the feature cache and the main window use it.
// Main thread.
class ChatFeature : public ObservableModel {
    Q_OBJECT
public:
    using ObservableModel::ObservableModel;

    // Starts the live connection; while it runs, later calls do nothing.
    virtual void startBackground() = 0;
    // Closes the live connection.
    virtual void stopBackground() = 0;
    // Shows the messages of chat `chat` and loads them.
    virtual QCoro::Task<> openFromNotification(qint64 chat) = 0;
    // The user opened the chat tab: a live connection waiting to try again tries now.
    virtual void wake() = 0;
};
