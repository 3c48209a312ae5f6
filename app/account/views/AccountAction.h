#pragma once

#include "FeatureAction.h"

// What a control of the account cabinet does, as a value; the cabinet's dispatcher performs it.
enum class AccountCall {
    Shell,
};
using AccountAction = FeatureAction<AccountCall>;
