#pragma once

#include "AIAction.h"
#include "AIHubRoutes.h"
#include "FeatureView.h"
#include "NativeAIHubState.h"

#include <QPointer>

class QVBoxLayout;
class SectionPicker;

// The AI hub over the hub state of one account generation: the section picker above the chosen
// section's view. The section's view is made afresh on every switch and the last one destroyed, so each
// switch is a disappearance and an appearance; the stores keep their state. Draws `AIHubRoutes::hub`.
class NativeAIHubView final : public FeatureView<NativeAIHubState, AIAction> {
    Q_OBJECT
public:
    NativeAIHubView(NativeAIHubState& store, const HubViewServices& services, QWidget* parent = nullptr);
    // Over a hub state of its own for the window's account, made with the view and gone with it.
    explicit NativeAIHubView(const HubViewServices& services, QWidget* parent = nullptr);

    void present();

    // The view of the section shown now.
    QWidget* sectionView() const { return section_; }

signals:
    void chosen(const QList<AIAction>& actions, QWidget* origin);

private:
    static Call callOf(NativeAIHubView& view);
    void build();
    // The one place a section's view is made, by the section's key.
    QWidget* makeSection(const QString& key);

    AIHubRoutes::Hub shown_;
    SectionPicker* picker_ = nullptr;
    QVBoxLayout* body_ = nullptr;
    QPointer<QWidget> section_;
    QString sectionKey_;
};
