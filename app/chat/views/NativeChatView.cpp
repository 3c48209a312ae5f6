#include "NativeChatView.h"

NativeChatView::NativeChatView(NativeChatStore& store, const HubViewServices& services, QWidget* parent)
    : FeatureView(store, services, {}, parent) {
    setObjectName(QStringLiteral("chatView"));
    connect(this, &NativeChatView::chosen, this, &NativeChatView::dispatch);
}
