#pragma once

#include "ChatAction.h"
#include "FeatureView.h"
#include "NativeChatStore.h"

// The messenger and the social feed over the chat store of one account generation. Its panes are still
// to come; until then it stands empty, as the tab did.
class NativeChatView final : public FeatureView<NativeChatStore, ChatAction> {
    Q_OBJECT
public:
    NativeChatView(NativeChatStore& store, const HubViewServices& services, QWidget* parent = nullptr);

signals:
    void chosen(const QList<ChatAction>& actions, QWidget* origin);
};
