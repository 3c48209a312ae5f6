#pragma once

#include "AIAction.h"

#include <QList>
#include <QString>

class QComboBox;

// The model picker the AI chat and its memory and purchase sections share.
struct AIModelOption {
    QString id;
    QString name; // as written, in every language
    AIAction choose;
    friend bool operator==(const AIModelOption&, const AIModelOption&) = default;
};

// Every model the chat store knows, each chosen through `choose` with its id.
QList<AIModelOption> modelOptions(AICall choose);

// Fills `picker` with `options` when their count changed, names it `name`, and shows `chosen`.
void showModels(QComboBox& picker, const QList<AIModelOption>& options, const QString& chosen,
                const QString& name);
