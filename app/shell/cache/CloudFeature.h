#pragma once

#include "ObservableModel.h"

// The cloud browser store of one account generation. Main thread.
class CloudFeature : public ObservableModel {
    Q_OBJECT
public:
    using ObservableModel::ObservableModel;

    // Deletes the temporary files of its previews.
    virtual void cleanupPreview() = 0;
};
