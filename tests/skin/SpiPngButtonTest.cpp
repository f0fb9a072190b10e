// The PNG button: pictures per state, its state machine, its hit test and its caption.
#include "SpiPngButton.h"
#include "SkinFixtures.h"

#include <QApplication>
#include <QMouseEvent>

#include <gtest/gtest.h>

namespace {

void Send(QWidget* widget, QEvent::Type type, Qt::MouseButton button = Qt::LeftButton,
          QPoint at = {5, 5}) {
    if (type == QEvent::Enter) {
        QEnterEvent enter(at, at, widget->mapToGlobal(at));
        QApplication::sendEvent(widget, &enter);
    } else if (type == QEvent::Leave) {
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(widget, &leave);
    } else {
        const Qt::MouseButtons held = type == QEvent::MouseButtonPress ? button : Qt::NoButton;
        QMouseEvent mouse(type, at, widget->mapToGlobal(at), button, held, Qt::NoModifier);
        QApplication::sendEvent(widget, &mouse);
    }
}

// A list of pictures: index i is 10 + i pixels wide, opaque red, except those given.
struct ButtonFixture : testing::Test {
    void SetUp() override {
        for (int i = 0; i < 16; ++i) {
            TPNGObject png = SolidPng(10 + i, 10, QColor(255, 0, 0));
            list.Add(&png);
        }
        button.SetPngListe(&list);
    }
    QWidget window;
    TSpiPngListe list;
    TSpiPngButton button{&window};
};

} // namespace

TEST_F(ButtonFixture, StateIndicesChooseThePictureAtOnce) {
    button.SetIndexLeave(12);
    button.SetIndexOver(12);
    button.SetIndexDown(12);
    for (auto type :
         {QEvent::Enter, QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::Leave}) {
        Send(&button, type);
        EXPECT_EQ(button.ImageIndex(), 12);
    }
    button.SetIndexLeave(13);
    EXPECT_EQ(button.ImageIndex(), 13);
    button.SetImageIndex(list.Count());
    EXPECT_EQ(button.ImageIndex(), -1);
}

TEST_F(ButtonFixture, PressAndReleaseOverTheButtonClicks) {
    button.SetIndexLeave(0);
    button.SetIndexOver(1);
    button.SetIndexDown(2);
    int clicks = 0, downs = 0;
    button.OnClick = [&](TSpiPngButton*) { ++clicks; };
    button.OnMouseDown = [&](TSpiPngButton*, Qt::MouseButton, int, int) { ++downs; };
    Send(&button, QEvent::Enter);
    EXPECT_EQ(button.State(), bstOver);
    Send(&button, QEvent::MouseButtonPress);
    EXPECT_EQ(button.State(), bstDown);
    EXPECT_EQ(button.ImageIndex(), 2);
    Send(&button, QEvent::MouseButtonRelease);
    EXPECT_EQ(button.State(), bstOver);
    EXPECT_EQ(clicks, 1);
    // Pressed, then the pointer leaves: the leave shows bstLeave and the release changes nothing.
    Send(&button, QEvent::MouseButtonPress);
    Send(&button, QEvent::Leave);
    EXPECT_EQ(button.State(), bstLeave);
    Send(&button, QEvent::MouseButtonRelease, Qt::LeftButton, {500, 500});
    EXPECT_EQ(button.State(), bstLeave);
    EXPECT_EQ(clicks, 1);
    // A right press is reported but changes no state.
    Send(&button, QEvent::MouseButtonPress, Qt::RightButton);
    EXPECT_EQ(button.State(), bstLeave);
    EXPECT_EQ(downs, 3);
}

TEST_F(ButtonFixture, DisabledShowsItsPictureAndRaisesNothing) {
    button.SetIndexLeave(0);
    button.SetIndexOver(1);
    button.SetIndexDisabled(3);
    int events = 0;
    button.OnClick = button.OnMouseEnter = button.OnMouseLeave = [&](TSpiPngButton*) { ++events; };
    button.setEnabled(false);
    EXPECT_EQ(button.State(), bstDisabled);
    EXPECT_EQ(button.ImageIndex(), 3);
    for (auto type : {QEvent::Enter, QEvent::MouseButtonPress, QEvent::MouseButtonRelease,
                      QEvent::Leave, QEvent::Enter})
        Send(&button, type);
    EXPECT_EQ(events, 0);
    button.setEnabled(true); // the mouse is over it, yet it shows IndexLeave
    EXPECT_EQ(button.State(), bstLeave);
    EXPECT_EQ(button.ImageIndex(), 0);
}

TEST_F(ButtonFixture, HitTestFollowsTheSelectMode) {
    QImage image(4, 1, QImage::Format_ARGB32);
    image.setPixel(0, 0, qRgba(10, 20, 30, 128));
    image.setPixel(1, 0, qRgba(10, 20, 30, 129));
    image.setPixel(2, 0, qRgba(255, 255, 255, 255));
    image.setPixel(3, 0, qRgba(0, 0, 0, 255));
    TPNGObject alpha;
    alpha.AssignImage(image);
    TPNGObject opaque;
    opaque.AssignImage(image.convertToFormat(QImage::Format_RGB32));
    const int withAlpha = list.Add(&alpha), withoutAlpha = list.Add(&opaque);
    struct Case {
        TSelectMode mode;
        int index, x;
        bool claimed;
    };
    for (const Case& c :
         {Case{smRectangle, withAlpha, 0, true}, Case{smOpaque, withAlpha, 0, false},
          Case{smOpaque, withAlpha, 1, true}, Case{smOpaque, withAlpha, 9, false},
          Case{smOpaque, withoutAlpha, 1, false}, Case{smPixel, withAlpha, 1, true},
          Case{smPixel, withAlpha, 2, false}, Case{smPixel, withAlpha, 3, false},
          Case{smPixel, withAlpha, 9, false}, Case{smOpaque, 99, 0, true}}) {
        button.SetSelectMode(c.mode);
        button.SetIndexLeave(c.index);
        if (c.index == 99) button.SetImageIndex(-1);
        EXPECT_EQ(button.HitTest(c.x, 0), c.claimed)
            << "mode " << c.mode << " picture " << c.index << " x " << c.x;
    }
}

TEST_F(ButtonFixture, PressOnAnUnclaimedPointReachesTheWidgetBeneath) {
    struct Counter : QWidget {
        using QWidget::QWidget;
        int presses = 0;
        void mousePressEvent(QMouseEvent*) override { ++presses; }
    };
    Counter beneath(&window);
    beneath.setGeometry(0, 0, 100, 100);
    TPNGObject clear = SolidPng(30, 30, QColor(0, 0, 0, 0));
    button.SetIndexLeave(list.Add(&clear));
    button.setGeometry(0, 0, 30, 30);
    button.raise();
    button.SetSelectMode(smOpaque);
    int downs = 0;
    button.OnMouseDown = [&](TSpiPngButton*, Qt::MouseButton, int, int) { ++downs; };
    Send(&button, QEvent::MouseButtonPress);
    EXPECT_EQ(beneath.presses, 1);
    EXPECT_EQ(downs, 0);
    button.SetSelectMode(smRectangle);
    Send(&button, QEvent::MouseButtonPress);
    EXPECT_EQ(beneath.presses, 1);
    EXPECT_EQ(downs, 1);
}

TEST_F(ButtonFixture, TakesTheSizeOfItsPictureAndUnderlinesAWebCaptionWhileOver) {
    TPNGObject small = SolidPng(20, 20, Qt::red);
    button.SetIndexLeave(list.Add(&small));
    EXPECT_EQ(button.size(), QSize(48, 48));
    button.grab(); // paints
    EXPECT_EQ(button.size(), QSize(20, 20));

    button.SetCaption("Lien");
    button.SetStyleWeb(true);
    EXPECT_FALSE(button.CaptionFont().underline());
    Send(&button, QEvent::Enter);
    EXPECT_TRUE(button.CaptionFont().underline());
    Send(&button, QEvent::Leave);
    EXPECT_FALSE(button.CaptionFont().underline());
}
