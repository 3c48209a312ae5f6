#pragma once

#include "AIFeature.h"
#include "AccountFeature.h"
#include "ChatFeature.h"
#include "CloudFeature.h"

// Stores of the features that have none yet: they hold nothing and do nothing, so the cache and the
// window treat every feature alike.
class PlaceholderChat final : public ChatFeature {
    Q_OBJECT
public:
    using ChatFeature::ChatFeature;
    void startBackground() override {}
    void stopBackground() override {}
    QCoro::Task<> openFromNotification(qint64 chat) override;
    void wake() override {}
};

class PlaceholderAIPreview final : public AIPreview {
    Q_OBJECT
public:
    using AIPreview::AIPreview;
    void clearPreview() override {}
};

class PlaceholderAI final : public AIFeature {
    Q_OBJECT
public:
    using AIFeature::AIFeature;
    AIPreview& images() override { return images_; }
    AIPreview& videos() override { return videos_; }

private:
    PlaceholderAIPreview images_;
    PlaceholderAIPreview videos_;
};

class PlaceholderCloud final : public CloudFeature {
    Q_OBJECT
public:
    using CloudFeature::CloudFeature;
    void cleanupPreview() override {}
};

class PlaceholderAccount final : public AccountFeature {
    Q_OBJECT
public:
    using AccountFeature::AccountFeature;
    QCoro::Task<> checkLoginEvents() override;
};
