#pragma once

#include "UrlOpener.h"

#include <QList>

// Records every address it is asked to open and answers as the test says.
class FakeUrlOpener final : public UrlOpener {
public:
    bool answer = true;
    QList<QUrl> opened;

    bool open(const QUrl& url) override {
        opened.append(url);
        return answer;
    }
};
