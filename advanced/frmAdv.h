#pragma once
// The advanced settings window: one track's pauses, output switching, fade mode and volume, for
// a target: a card file, or a playlist entry by its id. It reads and stores through the card
// session; reading and composing the advanced string belong to the card core, this window maps
// its controls to and from card::TrackSettings.

#include "card/advanced_string.h"

#include <QHash>
#include <QWidget>

#include <array>
#include <optional>

class AdvEditing;
class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class TimelinePanel;
namespace media {
class Player;
}
namespace session {
class CardSession;
class TrackSettingsModel;
} // namespace session

// What the window's settings are for and where Save stores them.
struct AdvTarget {
    enum Kind { CardFile, PlaylistEntry };
    Kind kind = CardFile;
    // The card file, or the entry's file as the playlist lists it (empty: read from the string).
    QString file;
    // The playlist entry's id (PlaylistModel); 0: no entry.
    quint64 entry = 0;

    static AdvTarget cardFile(const QString& name) { return {CardFile, name, 0}; }
    static AdvTarget playlistEntry(quint64 id, const QString& name = {}) { return {PlaylistEntry, name, id}; }
};

class frmAdv : public QWidget {
    Q_OBJECT
public:
    // Deletes itself when closed; its opener keeps one at a time and re-prepares it while open.
    // player: what the timeline listens through (null: none); opener: the window it opens beside.
    frmAdv(session::CardSession& session, media::Player* player, QWidget* opener = nullptr);

    // Shows curFile's settings for target; Save stores them there.
    void InitForm(const QString& curFile, const AdvTarget& target);
    bool isForCard() const { return m_target.kind == AdvTarget::CardFile; }
    const AdvTarget& target() const { return m_target; }
    // The playlist entry Save stores into now (0: none); the settings stay those shown.
    void retarget(quint64 entry);
    session::CardSession& session() const { return m_session; }
    media::Player* player() const { return m_player; }

    // The settings being edited, which the controls show; applying takes them with no step.
    session::TrackSettingsModel* model() const { return m_model; }
    card::TrackSettings settings() const;
    void applySettings(const card::TrackSettings& settings);
    // Esc: closes, asking first when the settings were changed.
    void escape();
    // The slot a time box shows; nothing for another widget.
    std::optional<card::SlotRef> slotOf(const QLineEdit* box) const;

    // The time boxes by slot: output 1..8, slot 0..9.
    QLineEdit* pauseBox(int slot) const { return txtPause[slot]; }
    QLineEdit* outputBox(int output, int slot) const { return m_grid[output - 1][slot]; }
    QLineEdit* allOutputsBox(int slot) const { return txtOutputAll[slot]; }
    QLineEdit* box(const card::SlotRef& ref) const;

    // Controls, named as their objectName (arrays as name_index).
    QLabel* lblName = nullptr;
    QLabel* lblTarget = nullptr; // what Save stores into
    QLineEdit* txtVol = nullptr;
    QPushButton* cmdVolUp = nullptr;
    QPushButton* cmdVolDown = nullptr;
    QLabel* Label1 = nullptr;
    std::array<QLineEdit*, card::kSlots> txtPause{};
    QLabel* Label2 = nullptr;
    QRadioButton* optNorm = nullptr;
    QRadioButton* opt1 = nullptr;
    QRadioButton* opt2 = nullptr;
    QCheckBox* chkPlayNext = nullptr;
    QLabel* Label3 = nullptr;
    std::array<QLabel*, card::kSlots> Label4{};
    std::array<QLabel*, card::kOutputs + 1> lblOut{};
    std::array<QLineEdit*, card::kSlots> txtOutput1{}, txtOutput2{}, txtOutput3{}, txtOutput4{}, txtOutput5{},
        txtOutput6{}, txtOutput7{}, txtOutput8{};
    std::array<QLineEdit*, card::kSlots> txtOutputAll{};
    QLabel* lblLength = nullptr;
    QPushButton* cmdSave = nullptr;
    QPushButton* cmdClearAll = nullptr;
    QPushButton* cmdCancel = nullptr;
    QFrame* Frame1 = nullptr;
    QFrame* Frame2 = nullptr;
    QFrame* Frame3 = nullptr;
    QFrame* Frame4 = nullptr;

signals:
    // Emitted as the window closes, before its deletion: the opener may open a fresh one at once.
    void closing();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildControls();
    void showModel();
    card::TrackSettings controlsSettings() const;
    void controlsChanged(); // the name, mode, tick or volume
    void buildLayout();
    void placeBesideMain();
    void clearTimeBoxes();
    void updateLength();
    void updateTarget();

    void cmdSave_Click();
    void cmdClearAll_Click();
    void cmdCancel_Click();
    void cmdVolUp_Click();
    void cmdVolDown_Click();

    bool storeIntoCard(const QString& advString);
    bool storeIntoPlaylist(const QString& advString);
    void refuse(const QString& text);

    session::CardSession& m_session;
    media::Player* m_player;
    QWidget* m_opener;
    AdvTarget m_target;
    bool m_loading = false; // the controls show the model: one length update at the end
    session::TrackSettingsModel* m_model = nullptr;
    QHash<const QLineEdit*, card::SlotRef> m_slots;
    QString m_shownTrack; // the track the timeline shows
    std::array<std::array<QLineEdit*, card::kSlots>, card::kOutputs> m_grid{};

    // Track timing: length, timeline and listening, below the window's own controls.
public:
    TimelinePanel* timelinePanel() const { return m_timeline; }

private:
    TimelinePanel* m_timeline = nullptr;

    // Mended faults: the file the settings were opened for, checked against where Save would put them.
    // A refusal when the settings would reach a file other than the one they are for; else empty.
    QString wrongFileReason(const QString& target) const;
    QString m_fileName;

    // Editing: copy and paste, apply to other tracks, shift times, undo, arrow keys.
public:
    AdvEditing* editing() const { return m_editing; }

private:
    AdvEditing* m_editing = nullptr;
};
