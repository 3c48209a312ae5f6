#pragma once

#include <QComboBox>
#include <QStringList>

// A picker whose entries come from the portal: any number of them, each of any length. It is filled in one
// go, and only when the entries differ from those it was last given (what it shows is never read back);
// each entry is bounded as a label bounds outside text. It is as wide as its entries up to `widest`
// average characters, so a long one cannot widen the page; past `measuredUpTo` entries it stands at that
// width without measuring them. The open list shows each entry whole.
class OutsidePicker final : public QComboBox {
    Q_OBJECT
public:
    // The bound of the picker's width, in average characters.
    static constexpr int widest = 36;
    // The most entries it measures to be as wide as they are; more would take long and find one as wide
    // as the bound anyway.
    static constexpr qsizetype measuredUpTo = 1000;

    explicit OutsidePicker(const QString& name, QWidget* parent = nullptr);

    // Shows `titles` in place of the entries, unless they are the ones last given; after a change the
    // current entry is the first, and the caller chooses the one it shows.
    void setEntries(const QStringList& titles);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

private:
    int widestWidth() const;

    QStringList given_;
};
