/*
 * Builds the stores over one account and re-emits the extras store's willChange, so an observer of
 * the hub alone also hears it.
 */
#include "NativeAIHubState.h"

using namespace Qt::StringLiterals;

NativeAIHubState::NativeAIHubState(PortalAccount& account, AIServices services, QObject* parent)
    : AIFeature(parent)
    , chat_(account)
    , images_(account, u"images"_s, services)
    , videos_(account, u"videos"_s, services)
    , extras_(account, services) {
    connect(&extras_, &ObservableModel::willChange, this, [this] {
        emit willChange();
        markChanged();
    });
}
