#pragma once

#include "AIServices.h"
#include "NativeHubClient.h"
#include "ObservableModel.h"
#include "Published.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUuid>
#include <map>
#include <optional>
#include <qcoro/qcorotask.h>

// Memories and AI request purchases of one account generation, per AI model: the memory list and the
// draft of a new one, the two offers with the price waiting for confirmation, and the last payment this
// store created with its status. `section` says which of the two the store serves. Views read the
// published fields, write `model`, `section`, `draft` and `deleting`, clear `selected`, and start the
// operations without waiting for them. Main thread.
class NativeAIExtrasStore : public ObservableModel {
    Q_OBJECT
public:
    struct Memory {
        qint64 id = 0;
        QString content;
        bool enabled = false;
        bool operator==(const Memory&) const = default;
    };
    // A confirmed price of an offer ("subscription" or "topup") of one model.
    struct Quote {
        QUuid id; // fresh for every quote
        QString kind;
        QString model;
        qint64 amount = 0; // roubles, above 0
        QString title;
        bool operator==(const Quote&) const = default;
    };

    // The longest memory, in user-perceived characters.
    static constexpr qsizetype memoryLimit = 1000;

    NativeAIExtrasStore(PortalAccount& account, AIServices services, QObject* parent = nullptr);

    Published<QString> model;
    Published<QString> section{this, QStringLiteral("memory")}; // any other value: payments
    Published<QList<Memory>> memories{this, {}};
    Published<QString> draft{this, {}};
    Published<QString> note{this, {}};
    Published<bool> busy{this, false};
    Published<std::map<QString, QJsonObject>> offers{this, {}}; // price replies by kind, kept whole
    Published<std::optional<Quote>> selected{this, std::nullopt};
    Published<std::optional<Memory>> deleting{this, std::nullopt}; // the view's confirmation only
    Published<qint64> payment{this, 0};                            // 0: none created yet
    Published<QString> paymentStatus{this, {}};
    Published<QString> paymentDetails{this, {}};

    // The user text of `paymentStatus`.
    QString statusLabel() const;

    // ---- operations; each is dropped while another runs
    QCoro::Task<> load();
    QCoro::Task<> add();
    QCoro::Task<> toggle(Memory memory);
    QCoro::Task<> remove(Memory memory);
    // Asks for the new content first, also while another operation runs.
    QCoro::Task<> edit(Memory memory);
    QCoro::Task<> prepare(QString kind);
    QCoro::Task<> pay(Quote quote);
    QCoro::Task<> checkPayment();

private:
    using Action = std::function<QCoro::Task<>()>;

    QCoro::Task<> run(Action action);
    QCoro::Task<> reload();
    QCoro::Task<> status();
    QCoro::Task<> addSteps();
    QCoro::Task<> changeSteps(Memory memory, QString method, std::optional<QJsonObject> body);
    QCoro::Task<> editSteps(Memory memory, QString text);
    QCoro::Task<> prepareSteps(QString kind);
    QCoro::Task<> paySteps(Quote quote);

    QString memoriesPath() const;
    QString memoryPath(const Memory& memory) const;
    static QString pricePath(const QString& kind, const QString& model);

    NativeHubClient client_;
    AIServices services_;
};
