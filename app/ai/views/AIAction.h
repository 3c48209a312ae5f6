#pragma once

#include "FeatureAction.h"

// What a control of the AI hub does, as a value; the hub's dispatcher performs it.
enum class AICall {
    Shell,
};
using AIAction = FeatureAction<AICall>;
