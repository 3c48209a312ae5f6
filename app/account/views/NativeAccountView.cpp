#include "NativeAccountView.h"

NativeAccountView::NativeAccountView(NativeAccountStore& store, const HubViewServices& services,
                                     QWidget* parent)
    : FeatureView(store, services, {}, parent) {
    setObjectName(QStringLiteral("accountView"));
    connect(this, &NativeAccountView::chosen, this, &NativeAccountView::dispatch);
}
