#pragma once

#include "ShellAction.h"

// What a control of a feature's view does, as a value. `kind` comes from the feature's own list; its
// `Shell` hands `shell`, what belongs to the shell (a tab, the cloud section, the sync buttons), to the
// shell's dispatcher, every other kind is a call of the feature's store.
template <typename KindType>
struct FeatureAction {
    using Kind = KindType;

    Kind kind = Kind::Shell;
    ShellAction shell;

    friend bool operator==(const FeatureAction&, const FeatureAction&) = default;
};
