// The preferences: filled from the main window, shown modally, and taken back when closed; the
// folder choice, taken at once.
#include "Unit1.h"

#include "IniFile.h"
#include "Shell.h"
#include "UnitPrefs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>

namespace {

void CopyItems(const QComboBox& from, QComboBox& to) {
    to.clear();
    for (int i = 0; i < from.count(); ++i)
        to.addItem(from.itemText(i));
    to.setCurrentIndex(from.currentIndex());
}

} // namespace

void TForm1::BuildPreferences() {
    PrefsDialog = new Tprefs(this);
    PrefsDialog->OnActivate = [this] { PrefsDialog->Edit1->setText(FRecordingsFolder); };
    PrefsDialog->OnFolderChoice = [this] { ChooseFolder(); };
}

void TForm1::OpenPreferences() {
    StopCommand();
    Mp3List->ClearSelection();
    FInputs->RelistInputs();
    CopyItems(*ComboRecLines, *PrefsDialog->ComboBox1);
    PrefsDialog->SetPlaybackInputs(FInputs->PlaybackInputs());
    PrefsDialog->SetAddPlaybackWanted(DXAudioIn1->AddPlayback());
    PrefsDialog->SetQualityIndex(std::clamp(FQuality, -1, 2));
    PrefsDialog->StopAfterMinutes->setValue(FSession->StopAfterMinutes);
    PrefsDialog->VoiceActivated->setChecked(FSession->VoiceActivated);
    PrefsDialog->NoiseReduction->setChecked(DXAudioIn1->ReduceNoise());
    PrefsDialog->Edit1->setText(FRecordingsFolder); // and again whenever it becomes active
    PrefsDialog->exec();

    FQuality = PrefsDialog->QualityIndex();
    FSettings.Write("QualityRecord", "Quality", std::to_string(FQuality));
    MP3Out1->SetBitRate(QualityToBitRate(FQuality));
    FSession->StopAfterMinutes = PrefsDialog->StopAfterMinutes->value();
    FSettings.Write("Recording", "StopAfterMinutes", std::to_string(FSession->StopAfterMinutes));
    FSession->VoiceActivated = PrefsDialog->VoiceActivated->isChecked();
    FSettings.Write("Recording", "VoiceActivated", FSession->VoiceActivated ? "1" : "0");
    // What the computer plays, added or taken off, and the noise taken out or not: applied with
    // the input, as a change of input.
    const bool mixed = FInputs->MixesPlayback();
    const bool reduced = DXAudioIn1->ReducesNoise();
    DXAudioIn1->SetAddPlayback(PrefsDialog->AddPlaybackWanted());
    DXAudioIn1->SetReduceNoise(PrefsDialog->NoiseReduction->isChecked());
    bool reopened = false;
    // Typed text chooses no input: the one chosen before stays, and so does its stored name.
    const int chosen = PrefsDialog->ComboBox1->currentIndex();
    const QString typed = PrefsDialog->ComboBox1->currentText();
    if (chosen >= 0 && PrefsDialog->ComboBox1->itemText(chosen) == typed) {
        CopyItems(*PrefsDialog->ComboBox1, *ComboRecLines);
        // The input in use chosen again: its port, its volume and monitoring stay as they are.
        if (!FInputs->InputInUse(chosen)) {
            ComboRecLinesChange();
            reopened = true;
        }
        FSettings.Write("Input", "Name",
                        FInputs->StoredInputName(ComboRecLines->currentIndex()).toStdString());
    }
    FSettings.Write("Input", "AddPlayback", DXAudioIn1->AddPlayback() ? "1" : "0");
    FSettings.Write("Recording", "NoiseReduction", DXAudioIn1->ReduceNoise() ? "1" : "0");
    if (!reopened && (FInputs->MixesPlayback() != mixed || DXAudioIn1->ReducesNoise() != reduced))
        ReopenInput();
    RestartMonitoring();
    UpdateFreeSpace(); // another quality, maybe another folder
}

void TForm1::ChooseFolder() {
    const QString folder = FDialogs->ChooseFolder(
        PrefsDialog,
        QStringLiteral("Choisissez le dossier dans lequel vos enregistrements audios vont être "
                       "placés."),
        FRecordingsFolder);
    if (folder.isEmpty()) return;
    FRecordingsFolder = folder + QStringLiteral("/");
    PrefsDialog->Edit1->setText(FRecordingsFolder);
    FSettings.Write("PlaylistPath", CurrentUserName().toStdString(),
                    FRecordingsFolder.toStdString());
    RefreshNewestFirst();
    UpdateFreeSpace();
}
