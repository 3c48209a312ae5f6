#include "SectionPicker.h"

#include <QButtonGroup>
#include <QEvent>
#include <QPushButton>
#include <algorithm>
#include <numeric>

namespace {

// Between the track's edge and the segments, and between two segments.
constexpr int inset = 3;
constexpr int spacing = 2;

// Each segment's width in `room`: at least what its title needs, and the narrow ones widened to one
// common width before any wide one grows. Short of room, each gets its share of it.
QList<int> segmentWidths(const QList<int>& wanted, int room) {
    const qsizetype count = wanted.size();
    QList<int> widths(count);
    const int total = std::accumulate(wanted.begin(), wanted.end(), 0);
    if (room <= total) {
        for (qsizetype i = 0; i < count; ++i)
            widths[i] = total > 0 ? int(qint64(wanted[i]) * room / total) : 0;
        return widths;
    }
    QList<qsizetype> widest(count);
    std::iota(widest.begin(), widest.end(), 0);
    std::stable_sort(widest.begin(), widest.end(),
                     [&](qsizetype a, qsizetype b) { return wanted[a] > wanted[b]; });
    int left = room;
    qsizetype even = count; // the segments still to share what is left evenly
    qsizetype i = 0;
    for (; i < count && qint64(wanted[widest[i]]) * even > left; ++i) {
        widths[widest[i]] = wanted[widest[i]];
        left -= wanted[widest[i]];
        --even;
    }
    for (qsizetype j = i; j < count; ++j)
        widths[widest[j]] = int(left / even + (j - i < left % even ? 1 : 0));
    return widths;
}

} // namespace

SectionPicker::SectionPicker(const QString& name, const QString& label, const QList<Section>& sections,
                             QWidget* parent)
    : QWidget(parent)
    , sections_(sections)
    , group_(new QButtonGroup(this)) {
    setObjectName(name);
    setAccessibleName(label);
    setAttribute(Qt::WA_StyledBackground);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    for (qsizetype i = 0; i < sections_.size(); ++i) {
        auto* segment = new QPushButton(sections_[i].title, this);
        segment->setObjectName(name + u'.' + sections_[i].key);
        segment->setCheckable(true);
        segment->setAutoDefault(false);
        group_->addButton(segment, int(i));
        segment->installEventFilter(this);
    }
    // Clicks, the space bar and the arrow keys: the user's choices only.
    connect(group_, &QButtonGroup::idClicked, this, [this](int index) {
        const QString& key = sections_[index].key;
        if (key == key_)
            return emit rechosen(key);
        key_ = key;
        emit chosen(key);
    });
    enterOnChosen();
}

QString SectionPicker::key() const {
    return key_;
}

void SectionPicker::setKey(const QString& key) {
    const auto found = std::find_if(sections_.begin(), sections_.end(),
                                    [&](const Section& section) { return section.key == key; });
    if (found == sections_.end()) {
        key_.clear();
        // An exclusive group keeps its checked button; unchecking needs it open for a moment.
        group_->setExclusive(false);
        if (QAbstractButton* checked = group_->checkedButton())
            checked->setChecked(false);
        group_->setExclusive(true);
    } else {
        key_ = key;
        group_->button(int(found - sections_.begin()))->setChecked(true);
    }
    enterOnChosen();
}

bool SectionPicker::eventFilter(QObject* watched, QEvent* event) {
    // A segment that takes the focus becomes the group's stop; once the focus leaves, the chosen one is.
    if (event->type() == QEvent::FocusOut)
        enterOnChosen();
    return QWidget::eventFilter(watched, event);
}

void SectionPicker::enterOnChosen() {
    // The picker is one stop of the Tab key, as a group of radio buttons is, and that stop is the chosen
    // segment (the first when none is), not the one that had the focus last.
    const QList<QAbstractButton*> segments = group_->buttons();
    QAbstractButton* entry = group_->checkedButton();
    if (!entry && !segments.isEmpty())
        entry = segments.first();
    for (QAbstractButton* segment : segments)
        segment->setFocusPolicy(segment == entry ? Qt::StrongFocus
                                                 : Qt::FocusPolicy(segment->focusPolicy() & ~Qt::TabFocus));
}

QSize SectionPicker::sizeHint() const {
    QSize widest;
    for (const QAbstractButton* segment : group_->buttons())
        widest = widest.expandedTo(segment->sizeHint());
    const int count = int(sections_.size());
    return QSize(2 * inset + count * widest.width() + std::max(0, count - 1) * spacing,
                 2 * inset + widest.height());
}

QSize SectionPicker::minimumSizeHint() const {
    int width = 2 * inset + std::max(0, int(sections_.size()) - 1) * spacing;
    int height = 0;
    for (const QAbstractButton* segment : group_->buttons()) {
        width += segment->sizeHint().width();
        height = std::max(height, segment->sizeHint().height());
    }
    return QSize(width, 2 * inset + height);
}

void SectionPicker::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeSegments();
}

bool SectionPicker::event(QEvent* event) {
    // A segment whose size hint changed (its font, its style) asks its parent to lay out again.
    if (event->type() == QEvent::LayoutRequest) {
        updateGeometry();
        placeSegments();
    }
    return QWidget::event(event);
}

void SectionPicker::placeSegments() {
    const QList<QAbstractButton*> segments = group_->buttons();
    QList<int> wanted;
    for (const QAbstractButton* segment : segments)
        wanted << segment->sizeHint().width();
    const int room = width() - 2 * inset - std::max(0, int(segments.size()) - 1) * spacing;
    const QList<int> widths = segmentWidths(wanted, std::max(0, room));
    int x = inset;
    for (qsizetype i = 0; i < segments.size(); ++i) {
        segments[i]->setGeometry(x, inset, widths[i], std::max(0, height() - 2 * inset));
        x += widths[i] + spacing;
    }
}
