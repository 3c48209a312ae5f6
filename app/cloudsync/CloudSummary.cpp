#include "CloudSummary.h"

CloudSummary::CloudSummary(CloudSummaryServices services, QObject* parent)
    : ObservableModel(parent)
    , services_(services) {}

CloudSummary::~CloudSummary() = default;

bool CloudSummary::busy() const {
    return uploadRunning_ || !intake_.isEmpty();
}

void CloudSummary::refresh() {}

void CloudSummary::upload(const QList<QUrl>&) {}
