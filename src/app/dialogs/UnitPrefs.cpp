/*
 * Builds the preferences window from its form and keeps the box for adding the computer's sound in
 * line with the chosen input. The user's wish lives in FAddPlaybackWanted, apart from the tick on
 * display: a click on the box updates it, while another chosen input or a new input list only
 * redraws the box from it through ShowAddPlayback. The folder button and window activation are
 * passed on to callbacks, which may be left empty.
 */
#include "UnitPrefs.h"

#include "WindowSize.h"

#include "InterfaceFont.h"
#include "ui_UnitPrefs.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QSignalBlocker>

Tprefs::Tprefs(QWidget* parent) : QDialog(parent), FUi(std::make_unique<Ui::Tprefs>()) {
    FUi->setupUi(this);
    KeepSize(*this, QSize(510, 298));
    setFont(InterfaceFont(11));
    ComboBox1 = FUi->ComboBox1;
    AddPlayback = FUi->AddPlayback;
    StopAfterMinutes = FUi->StopAfterMinutes;
    VoiceActivated = FUi->VoiceActivated;
    NoiseReduction = FUi->NoiseReduction;
    Edit1 = FUi->Edit1;
    ButtonPath = FUi->ButtonPath;
    ConfigaudioBut = FUi->ConfigaudioBut;
    ButtonPath->setFont(InterfaceFont(13, true));
    FQuality = new QButtonGroup(this);
    FQuality->addButton(FUi->Quality0, 0);
    FQuality->addButton(FUi->Quality1, 1);
    FQuality->addButton(FUi->Quality2, 2);
    connect(ButtonPath, &QPushButton::clicked, this, [this] {
        if (OnFolderChoice) OnFolderChoice();
    });
    connect(AddPlayback, &QCheckBox::toggled, this, [this](bool on) { FAddPlaybackWanted = on; });
    connect(ComboBox1, &QComboBox::currentIndexChanged, this, &Tprefs::ShowAddPlayback);
}

void Tprefs::SetPlaybackInputs(std::vector<bool> playback) {
    FPlaybackInputs = std::move(playback);
    ShowAddPlayback();
}

void Tprefs::SetAddPlaybackWanted(bool wanted) {
    FAddPlaybackWanted = wanted;
    ShowAddPlayback();
}

void Tprefs::ShowAddPlayback() {
    // With nothing chosen the index is -1, which becomes the largest size_t, fails the range test
    // and so counts as no playback input.
    const auto index = size_t(ComboBox1->currentIndex());
    const bool playback = index < FPlaybackInputs.size() && FPlaybackInputs[index];
    // What an output plays, recorded with what an output plays, would be recorded twice.
    AddPlayback->setEnabled(!playback);
    // Without the blocker, the tick taken away here would reach the toggled handler and overwrite
    // the user's wish with false.
    const QSignalBlocker quiet(AddPlayback);
    AddPlayback->setChecked(!playback && FAddPlaybackWanted);
}

// Defined here, where Ui::Tprefs is a complete type, which the unique_ptr needs to delete it.
Tprefs::~Tprefs() = default;

int Tprefs::QualityIndex() const {
    return FQuality->checkedId();
}

void Tprefs::SetQualityIndex(int index) {
    if (index >= 0 && index <= 2) {
        FQuality->button(index)->setChecked(true);
        return;
    }
    // No button: an exclusive group keeps one checked, so let go of it for a moment.
    FQuality->setExclusive(false);
    for (QAbstractButton* button : FQuality->buttons())
        button->setChecked(false);
    FQuality->setExclusive(true);
}

bool Tprefs::event(QEvent* event) {
    if (event->type() == QEvent::WindowActivate && OnActivate) OnActivate();
    return QDialog::event(event);
}
