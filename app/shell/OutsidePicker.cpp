/*
 * Fills a combo box with bounded titles and keeps it from growing too wide. setEntries picks the
 * sizing policy by entry count, and both size hints cap the width QComboBox computes, leaving its
 * height alone.
 */
#include "OutsidePicker.h"

#include "OutsideText.h"

#include <algorithm>

OutsidePicker::OutsidePicker(const QString& name, QWidget* parent)
    : QComboBox(parent) {
    setObjectName(name);
    setSizeAdjustPolicy(QComboBox::AdjustToContents);
}

void OutsidePicker::setEntries(const QStringList& titles) {
    // Compared before bounding; an equal list leaves the current choice untouched.
    if (titles == given_)
        return;
    given_ = titles;
    QStringList shown;
    shown.reserve(titles.size());
    for (const QString& title : titles)
        shown << OutsideText::bounded(title);
    clear();
    addItems(shown); // at once: the picker measures its entries again after each addition
    // 1000 entries are still measured; 1001 switch to the fixed length.
    const bool many = shown.size() > measuredUpTo;
    setMinimumContentsLength(many ? widest : 0);
    setSizeAdjustPolicy(many ? QComboBox::AdjustToMinimumContentsLengthWithIcon
                             : QComboBox::AdjustToContents);
}

int OutsidePicker::widestWidth() const {
    // Follows the current font: at an average of 7 pixels the cap is 36 * 7 = 252.
    return fontMetrics().averageCharWidth() * widest;
}

QSize OutsidePicker::sizeHint() const {
    const QSize hint = QComboBox::sizeHint();
    return {std::min(hint.width(), widestWidth()), hint.height()};
}

QSize OutsidePicker::minimumSizeHint() const {
    const QSize hint = QComboBox::minimumSizeHint();
    return {std::min(hint.width(), widestWidth()), hint.height()};
}
