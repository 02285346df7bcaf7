#pragma once
// The device played on the computer: one playlist of the card run by the device model, heard
// through the preview's audio, with the remote's buttons and the outputs' lamps.

#include "rehearsal/card_input.h"

#include <QWidget>

#include <array>
#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class RehearsalRun;
class RehearsalTimeline;
namespace media {
class Player;
}

class frmRehearse : public QWidget {
    Q_OBJECT
public:
    // cardRoot tells the card folder at each start; lengthOf counts a track's length; player is
    // where the run sounds (none: silent).
    frmRehearse(QWidget* parent, std::function<QString()> cardRoot, rehearsal::LengthLookup lengthOf,
                media::Player* player);
    ~frmRehearse() override;

    // The playlist being edited when it differs from the card (nothing when it does not): the
    // window then says which version it rehearses and offers the edits.
    struct Edits {
        QString number;
        QStringList advStrings;
    };
    void setUnsavedEdits(std::function<std::optional<Edits>()> edits) { m_edits = std::move(edits); }

    // Shows the window and runs playlist number ("0" to "9"; anything else: the first).
    void rehearse(const QString& number);
    RehearsalRun* run() const { return m_run; }

    // "How this rehearsal models the device" and how the volume digit is heard.
    static QString notesText();
    // The modelling assumptions shown under the lamps, in one line.
    static QString assumptionsText();

    QComboBox* cboSelector = nullptr;
    QLabel* lblSource = nullptr;           // which version of the playlist is rehearsed
    QCheckBox* chkRehearseEdits = nullptr; // the main window's unsaved edits instead of the card's
    QLabel* lblStatusLamp = nullptr;
    QLabel* lblState = nullptr;
    QLabel* lblVolume = nullptr;
    std::array<QLabel*, 8> lblLamp{};
    QLabel* lblAssumptions = nullptr; // what the lamps and the sound assume of the device
    QLabel* lblEntry = nullptr;
    QLabel* lblTime = nullptr;
    RehearsalTimeline* picRehearsalTimeline = nullptr;
    QPushButton* cmdRemotePause = nullptr;
    QPushButton* cmdRemoteNext = nullptr;
    QPushButton* cmdRemotePrevious = nullptr;
    QPushButton* cmdRemoteUp = nullptr;
    QPushButton* cmdRemoteDown = nullptr;
    QPushButton* cmdFootPause = nullptr;
    QPushButton* cmdReset = nullptr;
    QPushButton* cmdJumpNext = nullptr;
    QPushButton* cmdModelNotes = nullptr;
    QPushButton* cmdHelp = nullptr;
    QPlainTextEdit* txtModelNotes = nullptr;
    QListWidget* lstEvents = nullptr;
    QPushButton* cmdSaveLog = nullptr;

signals:
    void helpRequested();

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    void cmdReset_Click();
    void cmdSaveLog_Click();
    void appendEvents(const QList<rehearsal::Event>& events);
    void showState();
    void showEntry(int row);

    std::function<QString()> m_cardRoot;
    rehearsal::LengthLookup m_lengthOf;
    std::function<std::optional<Edits>()> m_edits;
    RehearsalRun* m_run = nullptr;
    int m_shownRow = -1;
};
