#pragma once

#include "AIFeature.h"
#include "AIServices.h"
#include "NativeAIExtrasStore.h"
#include "NativeAIMediaStore.h"
#include "NativeAIStore.h"
#include "Published.h"

// The AI hub of one account generation: the section on screen and the four stores behind the sections,
// made in this order and released with the state. Changes of `extras` are the hub's own changes too (the
// hub's section picker reads its `busy`); the other stores are observed by their own views. Creation
// sends nothing. Main thread.
class NativeAIHubState : public AIFeature {
    Q_OBJECT
public:
    NativeAIHubState(PortalAccount& account, AIServices services, QObject* parent = nullptr);

    // "chat", "images", "videos", "memory" or "purchase"; any other key shows the chat.
    Published<QString> section{this, QStringLiteral("chat")};

    NativeAIStore& chat() { return chat_; }
    NativeAIMediaStore& images() override { return images_; }
    NativeAIMediaStore& videos() override { return videos_; }
    NativeAIExtrasStore& extras() { return extras_; }

private:
    NativeAIStore chat_;
    NativeAIMediaStore images_;
    NativeAIMediaStore videos_;
    NativeAIExtrasStore extras_;
};
