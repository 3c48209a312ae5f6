#pragma once

#include "AIAction.h"
#include "FeatureView.h"
#include "NativeAIHubState.h"

// The AI hub over the hub state of one account generation with its stores. Its sections are still to
// come; until then it stands empty, as the tab did.
class NativeAIHubView final : public FeatureView<NativeAIHubState, AIAction> {
    Q_OBJECT
public:
    NativeAIHubView(NativeAIHubState& store, const HubViewServices& services, QWidget* parent = nullptr);

signals:
    void chosen(const QList<AIAction>& actions, QWidget* origin);
};
