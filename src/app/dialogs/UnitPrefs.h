#pragma once

#include <QDialog>

#include <functional>
#include <memory>
#include <vector>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
namespace Ui {
class Tprefs;
}

// The preferences, "Préférences": the recording input, whether what the computer plays is recorded
// with it, the recording quality, how long a recording lasts at most ("Arrêter l'enregistrement
// après", in minutes; 0 shows "jamais"), whether a recording records only while there is sound
// ("Enregistrer seulement quand il y a du son"), whether the input's background noise is taken out
// ("Réduire le bruit de fond") and the recordings folder. The main window fills it, shows
// it modally and takes back what it shows when it is closed (it has no OK or Cancel); the folder is
// taken as soon as it is chosen.
class Tprefs : public QDialog {
public:
    explicit Tprefs(QWidget* parent = nullptr);
    ~Tprefs() override;

    // The quality's button: 0 low, 1 medium, 2 high; -1 when none is chosen.
    int QualityIndex() const;
    void SetQualityIndex(int index);

    // Which entries of ComboBox1 record what an output plays: with one of them chosen, the box
    // below is disabled and unticked.
    void SetPlaybackInputs(std::vector<bool> playback);
    // "Enregistrer aussi le son de l'ordinateur" as the user wants it, also while it is disabled.
    bool AddPlaybackWanted() const { return FAddPlaybackWanted; }
    void SetAddPlaybackWanted(bool wanted);

    QComboBox* ComboBox1;
    QCheckBox* AddPlayback;
    QSpinBox* StopAfterMinutes;
    QCheckBox* VoiceActivated;
    QCheckBox* NoiseReduction;
    QLineEdit* Edit1;
    QPushButton* ButtonPath;
    QPushButton* ConfigaudioBut;
    // The dialog becomes the active window (each time).
    std::function<void()> OnActivate;
    // The "..." button: the folder choice.
    std::function<void()> OnFolderChoice;

protected:
    bool event(QEvent* event) override;

private:
    void ShowAddPlayback();

    std::unique_ptr<Ui::Tprefs> FUi;
    QButtonGroup* FQuality;
    std::vector<bool> FPlaybackInputs;
    bool FAddPlaybackWanted = false;
};
