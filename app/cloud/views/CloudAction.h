#pragma once

#include "FeatureAction.h"

// What a control of the cloud browser does, as a value; the browser's dispatcher performs it; the section and
// the folder sync's buttons belong to the shell.
enum class CloudCall {
    Shell,
};
using CloudAction = FeatureAction<CloudCall>;
