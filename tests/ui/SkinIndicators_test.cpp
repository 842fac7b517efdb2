// The skins draw what a control's state needs: a tick in a checked box,
// arrows on a spin box's buttons.

#include "ui/Skins.h"

#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionSpinBox>
#include <QHeaderView>
#include <QStandardItemModel>
#include <QTreeView>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <ostream>

namespace ui {
// gtest finds PrintTo through argument-dependent lookup only in the namespace of `Skin`, and uses
// it to print a failing parameter by its skin name.
inline void PrintTo(Skin skin, std::ostream *os)
{
    *os << skinName(skin).toStdString();
}
} // namespace ui

using namespace ui;

namespace {

// Every test of the SkinIndicators suite runs once for each of these four skins.
constexpr Skin AllSkins[] = {Skin::XFactor, Skin::BYStyle, Skin::StoredSkin1, Skin::StoredSkin2};

// Per row of `area`, how many pixels are dark (an arrow's ink).
QList<int> inkPerRow(const QImage &image, const QRect &area)
{
    // Rows without a single dark pixel are left out, so the list holds only the rows the arrow
    // covers. An arrow 1, 3 and 5 pixels wide on three rows gives {1, 3, 5}.
    QList<int> rows;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        int ink = 0;
        for (int x = area.left(); x <= area.right(); ++x)
            if (QColor(image.pixel(x, y)).lightness() < 110)
                ++ink;
        if (ink > 0)
            rows << ink;
    }
    return rows;
}

class SkinIndicators : public ::testing::TestWithParam<Skin>
{
protected:
    // Clearing the application's style sheet after each test keeps one skin's rules from reaching
    // the next instance.
    void TearDown() override { qApp->setStyleSheet(QString()); }
};

TEST_P(SkinIndicators, CheckedBoxShowsATickOnItsColour)
{
    ApplySkin(GetParam());
    QWidget host;
    auto *column = new QVBoxLayout(&host);
    auto *checked = new QCheckBox(QStringLiteral("使用被动模式"), &host);
    checked->setChecked(true);
    auto *unchecked = new QCheckBox(QStringLiteral("使用缓存目录"), &host);
    column->addWidget(checked);
    column->addWidget(unchecked);
    host.show();
    // Processing events lets the widgets be laid out and polished with the skin before their
    // geometry is asked for and grabbed.
    QApplication::processEvents();

    auto indicator = [](QCheckBox *box) {
        QStyleOptionButton option;
        option.initFrom(box);
        // Shrinking the indicator by 2 pixels on each side keeps its border out of the counts, so
        // only its inside is measured.
        return box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box).adjusted(2, 2, -2, -2);
    };
    auto count = [](QCheckBox *box, const QRect &area, auto test) {
        // `grab` renders the widget alone, so image coordinates are widget coordinates, the same
        // ones `subElementRect` returns.
        const QImage image = box->grab().toImage();
        int n = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                n += test(QColor(image.pixel(x, y))) ? 1 : 0;
        return n;
    };
    // A pixel cannot be both light (above 215) and coloured (below 190); pixels in between are
    // counted by neither test.
    const auto light = [](const QColor &c) { return c.lightness() > 215; };
    const auto coloured = [](const QColor &c) { return c.lightness() < 190; };
    const QRect box = indicator(checked);
    // A width above 4 leaves an area to count inside the 2-pixel margins.
    ASSERT_GT(box.width(), 4);
    const int ticked = count(checked, box, light);
    const int filled = count(checked, box, coloured);
    EXPECT_GT(ticked, 4) << skinName(GetParam()).toStdString(); // the tick
    // More coloured than light pixels means the light tick is drawn on a filled indicator and not
    // on a light background.
    EXPECT_GT(filled, ticked) << skinName(GetParam()).toStdString(); // on the skin's colour
    // Unchecked: an empty, light box.
    EXPECT_EQ(count(unchecked, indicator(unchecked), coloured), 0) << skinName(GetParam()).toStdString();
}

TEST_P(SkinIndicators, SpinBoxButtonsShowArrowsPointingTheirWay)
{
    ApplySkin(GetParam());
    QWidget host;
    auto *column = new QVBoxLayout(&host);
    auto *spin = new QSpinBox(&host);
    spin->setRange(0, 100);
    spin->setValue(15);
    spin->setMinimumWidth(90);
    column->addWidget(spin);
    host.show();
    QApplication::processEvents();

    // The option is filled the way the spin box would fill it itself, so that the style returns
    // the button rectangles the widget really paints.
    QStyleOptionSpinBox option;
    option.initFrom(spin);
    option.subControls = QStyle::SC_All;
    option.frame = true;
    option.buttonSymbols = spin->buttonSymbols();
    option.stepEnabled = QAbstractSpinBox::StepUpEnabled | QAbstractSpinBox::StepDownEnabled;
    const QRect up = spin->style()->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxUp, spin);
    const QRect down = spin->style()->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxDown, spin);
    ASSERT_FALSE(up.isEmpty());
    ASSERT_FALSE(down.isEmpty());
    // The up button must end at or above the top of the down button.
    EXPECT_LE(up.bottom(), down.top());

    const QImage image = spin->grab().toImage();
    // Intersecting with the image rectangle keeps every pixel read inside the grabbed image.
    const QList<int> upInk = inkPerRow(image, up.intersected(image.rect()));
    const QList<int> downInk = inkPerRow(image, down.intersected(image.rect()));
    const std::string name = skinName(GetParam()).toStdString();
    // A triangle: widening downwards on the up button, narrowing on the down one.
    ASSERT_GE(upInk.size(), 3) << name;
    ASSERT_GE(downInk.size(), 3) << name;
    // With ink rows {1, 3, 5}, the first row is narrower than the last, which is the shape of an
    // upward arrow. The down arrow must give the reverse.
    EXPECT_LT(upInk.first(), upInk.last()) << name;
    EXPECT_GT(downInk.first(), downInk.last()) << name;
}

// The sort arrow of a header never covers its caption, also a right-aligned
// one in a narrow column ("大小" of the file lists). What the arrow draws is
// what differs between the header with and without the sort indicator; what
// the caption draws, between it with and without its text.
TEST_P(SkinIndicators, SortArrowLeavesTheCaptionFree)
{
    ApplySkin(GetParam());
    QStandardItemModel model(2, 2);
    model.setHorizontalHeaderLabels({QStringLiteral("名称"), QStringLiteral("大小")});
    // Column 1 is right-aligned and, at 56 pixels, narrow: this is the case where a caption and a
    // sort arrow compete for space.
    model.setHeaderData(1, Qt::Horizontal, int(Qt::AlignRight | Qt::AlignVCenter), Qt::TextAlignmentRole);
    QTreeView view;
    view.setModel(&model);
    view.header()->setSortIndicatorShown(true);
    view.header()->resizeSection(0, 120);
    view.header()->resizeSection(1, 56);
    view.resize(260, 80);
    view.show();
    QApplication::processEvents();
    auto grabHeader = [&] {
        QApplication::processEvents();
        return view.header()->grab().toImage();
    };
    // Returns the bounding rectangle of every pixel that differs between the two images in `area`.
    // It stays empty when none differs.
    auto changed = [](const QImage &a, const QImage &b, const QRect &area) {
        QRect box;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                if (a.pixel(x, y) != b.pixel(x, y))
                    box |= QRect(x, y, 1, 1);
        return box;
    };
    // A sort indicator on section -1 shows no arrow anywhere, so `plain` is the header without any
    // arrow.
    view.header()->setSortIndicator(-1, Qt::AscendingOrder);
    const QImage plain = grabHeader();
    // The rectangle of column 1 in the header's own coordinates, which are those of the grabbed
    // image.
    const QRect section(view.header()->sectionViewportPosition(1), 0, view.header()->sectionSize(1),
                        view.header()->height());
    const std::string name = skinName(GetParam()).toStdString();
    for (Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
        view.header()->setSortIndicator(1, order);
        const QImage sorted = grabHeader();
        const QRect arrow = changed(plain, sorted, section.intersected(plain.rect()));
        ASSERT_FALSE(arrow.isEmpty()) << name << ": no arrow drawn";
        // Without its caption, the header differs from `sorted` only where the caption was drawn,
        // since the arrow is in both images.
        model.setHeaderData(1, Qt::Horizontal, QString());
        const QRect caption = changed(grabHeader(), sorted, section.intersected(sorted.rect()));
        // The caption goes back before the next sort order is drawn, so each order starts from the
        // same header.
        model.setHeaderData(1, Qt::Horizontal, QStringLiteral("大小"));
        ASSERT_FALSE(caption.isEmpty()) << name;
        // The whole arrow must end above the first row of the caption, which places the arrow over
        // the caption and not across it.
        EXPECT_LT(arrow.bottom(), caption.top()) << name << ": arrow " << arrow.top() << ".." << arrow.bottom()
                                                 << ", caption from " << caption.top();
    }
}

// Each instance is named by its skin's name, and gtest accepts only letters, digits and
// underscores in such names.
INSTANTIATE_TEST_SUITE_P(EverySkin, SkinIndicators, ::testing::ValuesIn(AllSkins),
                         [](const ::testing::TestParamInfo<Skin> &skin) { return skinName(skin.param).toStdString(); });

} // namespace
