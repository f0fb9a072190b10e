// A recorder left open all day costs next to nothing: while its window cannot be seen it draws
// nothing, listens to nothing and wakes once a second; a meter that shows the same level is
// looked at every 100 ms. Shown again, everything is as before; a recording goes on whole while
// the window is hidden, and one can start then.
#include "MainWindowFixture.h"

#include <QTest>
#include <QTimer>

TEST_F(MainWindowTest, AHiddenWindowStopsListeningAndDrawingAndComesBackWhole) {
    TForm1 form(&dialogs, settings);
    ASSERT_TRUE(form.StartUp());
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    EXPECT_EQ(form.NULLOut1->Status(), osBusy);
    const int opened = capture.OpenDevices;
    EXPECT_GE(opened, 1);

    form.hide();
    EXPECT_TRUE(QTest::qWaitFor([&] { return form.NULLOut1->Status() == osIdle; }, 2000))
        << "nobody sees the meter: monitoring pauses";
    EXPECT_TRUE(QTest::qWaitFor([&] { return capture.OpenDevices == opened - 1; }, 2000))
        << "and its stream on the sound server closes";
    EXPECT_EQ(form.Timer1->interval(), 1000);
    const QString shownCaption = form.SpiPngImage1->Caption();

    // A shortcut records meanwhile: the recording is whole, though nothing is drawn.
    form.RecordCommand();
    ASSERT_EQ(form.State(), rsRecording);
    PumpFor(1500ms);
    EXPECT_EQ(form.SpiPngImage1->Caption(), shownCaption) << "the time is not drawn unseen";
    form.StopCommand();
    ASSERT_EQ(Files().size(), 1u);
    const TDecodedMp3 decoded = DecodeMp3(Files()[0].string());
    EXPECT_EQ(decoded.Error, "");
    EXPECT_GT(double(decoded.Frames()) / decoded.Rate, 1.2);
    EXPECT_TRUE(EndsWithTag(Files()[0]));
    EXPECT_EQ(form.NULLOut1->Status(), osIdle) << "still unseen: monitoring stays paused";

    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    EXPECT_TRUE(QTest::qWaitFor([&] { return form.NULLOut1->Status() == osBusy; }, 2000));
    EXPECT_EQ(form.Timer1->interval(), 25);
    EXPECT_TRUE(QTest::qWaitFor([&] { return form.SpiVuMeter1->DBValue() > -12; }, 2000))
        << "the meter shows the input again";
}

TEST_F(MainWindowTest, ARecordingGoesOnWholeWhileItsWindowIsHiddenAndShownAgain) {
    TForm1 form(&dialogs, settings);
    ASSERT_TRUE(form.StartUp());
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    form.RecordCommand();
    ASSERT_EQ(form.State(), rsRecording);
    QTest::qWait(700);
    form.hide();
    QTest::qWait(700);
    ASSERT_EQ(form.Timer1->interval(), 1000) << "the window knows it is not seen";
    // Shown again (a restore from the task bar): the meter's sink must not take the input over.
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    QTest::qWait(700);
    EXPECT_EQ(form.Timer1->interval(), 25);
    EXPECT_EQ(form.State(), rsRecording);
    EXPECT_EQ(form.NULLOut1->Status(), osIdle) << "the recording has the input";
    EXPECT_TRUE(dialogs.messages.empty());
    form.StopCommand();
    ASSERT_EQ(Files().size(), 1u);
    const TDecodedMp3 decoded = DecodeMp3(Files()[0].string());
    EXPECT_EQ(decoded.Error, "");
    EXPECT_GT(double(decoded.Frames()) / decoded.Rate, 1.9) << "the whole 2.1 s";
    EXPECT_TRUE(EndsWithTag(Files()[0]));
    EXPECT_TRUE(QTest::qWaitFor([&] { return form.NULLOut1->Status() == osBusy; }, 2000))
        << "after the recording, the meter listens again";
}

TEST_F(MainWindowTest, AMeterThatShowsTheSameLevelIsLookedAtLessOftenAndWakesAtAChange) {
    TForm1 form(&dialogs, settings);
    ASSERT_TRUE(form.StartUp());
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    capture.Amplitude = 0; // silence: the meter rests at its floor
    EXPECT_TRUE(QTest::qWaitFor([&] { return form.Timer1->interval() == 100; }, 3000));
    const double floor = form.SpiVuMeter1->DBValue();
    capture.Amplitude = 0.5; // a voice: the meter moves, at the band's full pace
    EXPECT_TRUE(QTest::qWaitFor([&] { return form.SpiVuMeter1->DBValue() > floor + 20; }, 2000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return form.Timer1->interval() == 25; }, 1000));
    // Recording always moves at that pace (its time and indicator run).
    form.RecordCommand();
    capture.Amplitude = 0;
    QTest::qWait(1000);
    EXPECT_EQ(form.Timer1->interval(), 25);
    form.StopCommand();
}
