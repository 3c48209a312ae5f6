/*
 * Each dialog call counts itself in `asked`, logs its argument if it has one, and takes the oldest
 * entry of its queue, so answers must be queued before the dialog opens. choose(), chooseFiles()
 * and chooseFilesOrFolders() share one queue, so their answers must stand in the order of the
 * calls.
 */
#pragma once

#include "FileChooser.h"

#include <QList>
#include <QStringList>
#include <optional>

// Answers the file dialogs from queues the test fills; an empty queue is a cancel. Records what each
// dialog proposed.
class FakeFileChooser final : public FileChooser {
public:
    // An entry may itself be nullopt, which places a cancel between two real answers.
    QList<std::optional<QStringList>> fileAnswers;
    QList<std::optional<QString>> saveAnswers;
    QList<std::optional<QString>> imageAnswers;
    QStringList proposedNames;
    QStringList confirmTexts;
    int asked = 0;

    QList<bool> multiples; // what each choose() allowed

    QStringList choose(bool multiple) override {
        ++asked;
        multiples.append(multiple);
        const std::optional<QStringList> files =
            fileAnswers.isEmpty() ? std::nullopt : fileAnswers.takeFirst();
        // The return type has no cancel value, so a cancel becomes an empty list.
        return files.value_or(QStringList());
    }
    std::optional<QStringList> chooseFiles() override {
        ++asked;
        return fileAnswers.isEmpty() ? std::nullopt : fileAnswers.takeFirst();
    }
    std::optional<QStringList> chooseFilesOrFolders(const QString& confirm) override {
        ++asked;
        confirmTexts.append(confirm);
        return fileAnswers.isEmpty() ? std::nullopt : fileAnswers.takeFirst();
    }
    std::optional<QString> chooseSavePath(const QString& name) override {
        ++asked;
        proposedNames.append(name);
        return saveAnswers.isEmpty() ? std::nullopt : saveAnswers.takeFirst();
    }
    std::optional<QString> chooseImage() override {
        ++asked;
        return imageAnswers.isEmpty() ? std::nullopt : imageAnswers.takeFirst();
    }
};
