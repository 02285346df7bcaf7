#pragma once
// The advanced window over a card session, with no main window: the opener keeps one window at a
// time as a main window does, and stands in for its playlist selection, which a playlist entry's
// window follows.

#include "advanced/frmAdv.h"
#include "session/card_session.h"
#include "session/playlist_model.h"

#include <QList>
#include <QPointer>
#include <QWidget>

class AdvOpener {
public:
    explicit AdvOpener(media::Player* player = nullptr) : m_player(player) {}
    ~AdvOpener() {
        for (const QPointer<frmAdv>& made : std::as_const(m_made))
            delete made.data(); // before the session they edit
    }
    AdvOpener(const AdvOpener&) = delete;
    AdvOpener& operator=(const AdvOpener&) = delete;

    session::CardSession session;
    // The window the advanced window opens beside.
    QWidget opener;

    session::PlaylistModel* playlist() const { return session.playlist(); }

    // Opens the window, or re-prepares the open one. A playlist entry's window is for the entry
    // selected now; file: the card file or the entry's file (empty: read from the string).
    frmAdv* show(const QString& advString, bool bCard, const QString& file = {}) {
        if (!m_adv) {
            m_adv = new frmAdv(session, m_player, &opener);
            m_made << m_adv;
            QObject::connect(m_adv, &frmAdv::closing, m_adv, [this, adv = m_adv.data()] {
                if (m_adv == adv)
                    m_adv = nullptr;
            });
        }
        m_adv->InitForm(advString,
                        bCard ? AdvTarget::cardFile(file) : AdvTarget::playlistEntry(idAt(m_selected), file));
        return m_adv;
    }
    frmAdv* adv() const { return m_adv; }
    void close() {
        if (m_adv)
            m_adv->close();
    }

    // Selects a playlist entry (-1: none).
    void select(int row) {
        m_selected = row;
        if (m_adv && !m_adv->isForCard())
            m_adv->retarget(idAt(row));
    }

private:
    quint64 idAt(int row) const {
        return row >= 0 && row < playlist()->count() ? playlist()->row(row).id : 0;
    }

    media::Player* m_player;
    QPointer<frmAdv> m_adv;
    QList<QPointer<frmAdv>> m_made;
    int m_selected = -1;
};
