#pragma once

#include <QList>
#include <QString>
#include <QWidget>

class QAbstractButton;
class QButtonGroup;

// A segmented row of sections: checkable buttons in one exclusive group, with at most one chosen.
// The Tab key enters it on the chosen segment and arrow keys move the choice, as in any exclusive group. Only
// the user's choice is reported: the view shows its store's key with setKey, which emits nothing.
class SectionPicker final : public QWidget {
    Q_OBJECT
public:
    struct Section {
        QString key;
        QString title; // shown as it stands
    };

    // `name` names the picker (its segments are "<name>.<key>"); `label` is what assistive tools read.
    SectionPicker(const QString& name, const QString& label, const QList<Section>& sections,
                  QWidget* parent = nullptr);

    // The chosen section's key; empty when none is chosen.
    QString key() const;
    // Chooses the section of `key`, or none when no section has it.
    void setKey(const QString& key);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // The user chose the section of `key`, which was not chosen before.
    void chosen(const QString& key);
    // The user chose the section already chosen, for views where that starts it over.
    void rechosen(const QString& key);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void placeSegments();
    void enterOnChosen();

    QList<Section> sections_;
    QButtonGroup* group_;
    QString key_;
};
