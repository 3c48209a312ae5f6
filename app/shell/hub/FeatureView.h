#pragma once

#include "FeatureAction.h"
#include "HubViewServices.h"
#include "ShellDispatcher.h"

#include <QList>
#include <QWidget>
#include <functional>

// The base of a hub feature's view over its store. The view hands its controls' actions on through its
// own signal `chosen(QList<Action>, QWidget* origin)`, connected to `dispatch`, the view's one
// dispatcher: a `FeatureAction` of kind `Shell` goes to the shell's dispatcher, any other to `call`,
// which runs the store's operation.
template <typename StoreType, typename ActionType>
class FeatureView : public QWidget {
public:
    using Store = StoreType;
    using Action = ActionType;
    using Call = std::function<void(const Action& action, QWidget* origin)>;

    Store& store() const { return store_; }

protected:
    FeatureView(Store& store, HubViewServices services, Call call, QWidget* parent)
        : QWidget(parent)
        , store_(store)
        , services_(std::move(services))
        , call_(std::move(call)) {}

    const HubViewServices& services() const { return services_; }

    void dispatch(const QList<Action>& actions, QWidget* origin) const {
        for (const Action& action : actions) {
            if (action.kind == Action::Kind::Shell)
                services_.shell.perform(action.shell, origin);
            else if (call_)
                call_(action, origin);
        }
    }

private:
    Store& store_;
    // A copy: the view may outlive whoever made it, up to the window's end.
    HubViewServices services_;
    Call call_;
};
