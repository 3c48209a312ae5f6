/*
 * Turns the chat store's model list into picker options and keeps a combo box in step with them,
 * touching the box only where it differs.
 */
#include "AIModelPicker.h"

#include "NativeAIStore.h"

#include <QComboBox>

QList<AIModelOption> modelOptions(AICall choose) {
    QList<AIModelOption> options;
    for (const NativeAIStore::Model& model : NativeAIStore::models)
        options.append({model.id, model.name, AIAction::of(choose, model.id)});
    return options;
}

void showModels(QComboBox& picker, const QList<AIModelOption>& options, const QString& chosen,
                const QString& name) {
    if (picker.count() != options.size()) {
        picker.clear();
        for (const AIModelOption& option : options)
            picker.addItem(option.name, option.id);
    }
    picker.setAccessibleName(name);
    // An id that no item carries gives -1, which leaves the box with nothing selected.
    if (const int index = picker.findData(chosen); picker.currentIndex() != index)
        picker.setCurrentIndex(index);
}
