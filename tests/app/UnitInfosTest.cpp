// The about box and splash: the link to the maker's site, its caption and font, the panel, the
// invitation hidden during the splash.
#include "UnitInfos.h"

#include <QFrame>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

// Checks the two free functions directly, with plain arguments, and the box through its public
// members, with QTest sending real pointer moves and clicks. Each test that needs a box builds its
// own TInfo1, so no state passes from one test to the next. Where the pointer is used, the box is
// first shown and waited for, because a window that is not yet exposed has no reliable place for
// it. Expected texts come from MakerWebAddress, not from a literal.
TEST(AboutBox, LinkCaptionIsTheAddressWithoutSchemeOrTrailingSlash) {
    struct Case {
        const char* address;
        const char* caption;
    };
    for (const Case& c :
         {Case{"https://lutem-mp3-recorder.example.org", "lutem-mp3-recorder.example.org"},
          Case{"http://example.org/", "example.org"},
          Case{"https://example.org/enregistreur/", "example.org/enregistreur"},
          Case{"example.org", "example.org"}})
        EXPECT_EQ(LinkCaption(c.address), c.caption) << c.address;
}

TEST(AboutBox, TheLinkShowsTheWholeAddressInBoldAndUnderlinesItUnderThePointer) {
    TInfo1 about;
    about.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&about));
    TSpiPngImage* link = about.SiteLink;
    EXPECT_EQ(link->Caption(), LinkCaption(MakerWebAddress()));
    EXPECT_EQ(link->width(), 241);
    // Both states must fit, since the label switches between them without changing its width.
    for (bool underlined : {false, true}) {
        const QFont font = LinkFont(link->Caption(), link->width(), underlined);
        EXPECT_TRUE(font.bold());
        EXPECT_LE(font.pixelSize(), 16);
        EXPECT_LE(QFontMetrics(font).horizontalAdvance(link->Caption()), link->width())
            << "the caption is cut";
    }
    EXPECT_FALSE(link->font().underline());
    QTest::mouseMove(&about, {10, 10}); // the pointer comes from elsewhere in the box
    QTest::mouseMove(link, link->rect().center());
    // Hover events arrive through the event loop, so the font is polled for up to a second.
    EXPECT_TRUE(QTest::qWaitFor([&] { return link->font().underline(); }, 1000));
    EXPECT_TRUE(link->font().bold());
    QTest::mouseMove(&about, {10, 10});
    EXPECT_TRUE(QTest::qWaitFor([&] { return !link->font().underline(); }, 1000));
    EXPECT_TRUE(link->font().bold());
}

TEST(AboutBox, ClickingTheLinkOpensTheMakersSiteOnceAndKeepsTheBoxOpen) {
    TInfo1 about;
    QStringList opened;
    // The click ends in this list. Comparing the whole list checks the address and the count
    // together: a second opening would fail too.
    about.OpenAddress = [&](const QString& address) { opened << address; };
    about.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&about));
    QTest::mouseClick(about.SiteLink, Qt::LeftButton, {}, about.SiteLink->rect().center());
    EXPECT_EQ(opened, QStringList{MakerWebAddress()});
    EXPECT_TRUE(about.isVisible());
}

TEST(AboutBox, APanelHoldsEverythingAndTheSplashHidesTheInvitation) {
    TInfo1 about;
    EXPECT_EQ(about.Panel1->geometry(), QRect(0, 0, 760, 550));
    EXPECT_EQ(about.Panel1->frameShadow(), QFrame::Sunken);
    for (QWidget* child :
         {static_cast<QWidget*>(about.Label1), static_cast<QWidget*>(about.SiteLink)})
        EXPECT_EQ(child->parentWidget(), about.Panel1);
    EXPECT_FALSE(about.windowIcon().isNull());
    about.ShowAsSplash();
    EXPECT_FALSE(about.Label1->isVisible());
    about.EndSplash();
    // isVisible is true only when the parents are shown as well, so the box must be shown before
    // the label is checked.
    about.show();
    EXPECT_TRUE(about.Label1->isVisible());
    EXPECT_EQ(about.windowTitle(), "Aide et informations");
}
