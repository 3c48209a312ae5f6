// The activation check of the selected subscription.
#include "VelmoraModel.h"

// Stand-in until the check itself is built: it only counts that it was asked for and reports back.
void VelmoraModel::refreshActivation(std::function<void()> after) {
    ++activationChecksStarted_;
    if (after)
        after();
}
