#pragma once

#include "ObservableModel.h"

// One media generation store of the AI hub (images or videos): the file it previews.
class AIPreview : public ObservableModel {
    Q_OBJECT
public:
    using ObservableModel::ObservableModel;

    // Deletes the previewed file, if any, and forgets it.
    virtual void clearPreview() = 0;
};

// The AI hub state of one account generation with its stores. Main thread.
class AIFeature : public ObservableModel {
    Q_OBJECT
public:
    using ObservableModel::ObservableModel;

    // Both fixed for the life of the state.
    virtual AIPreview& images() = 0;
    virtual AIPreview& videos() = 0;
};
