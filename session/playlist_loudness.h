#pragma once
// Measures the loudness of the playlist's files for its jump marks, on a thread of its own: what
// the scan cache holds first, then a decode of each file it does not, in the playlist's order. The
// rows are marked as the results arrive, in batches. Each file is measured once per listing of the
// card (the cache finds it again when it did not change); edits that bring no new file ask nothing.

#include <QObject>
#include <QSet>
#include <QString>
#include <QThreadPool>

#include <atomic>
#include <memory>
#include <optional>
#include <utility>

namespace session {

class CardSession;
class PlaylistModel;

class PlaylistLoudness : public QObject {
    Q_OBJECT
public:
    PlaylistLoudness(CardSession& session, PlaylistModel& playlist);
    // Stops the measuring and waits for it.
    ~PlaylistLoudness() override;

    // Measures every entry's file again (through the cache: only files that changed are decoded),
    // as after a listing of the card.
    void remeasure();
    // Stops measuring and waits until no card file is open for it (before the card is ejected);
    // what was not measured is asked for again at the next listing.
    void stop();

    bool busy() const { return m_running > 0; }
    // Files decoded so far (cache answers not counted).
    int decodes() const { return m_decodes; }

signals:
    // A batch of results is in the playlist model.
    void measured();
    // Nothing is being measured now.
    void idle();

private:
    using Result = std::pair<QString, std::optional<double>>;
    struct Job {
        QString name;
        QString path;
    };
    void ask(int first, int last);
    void arrived(int generation, const QList<Result>& results, int decodes, bool done);

    CardSession& m_session;
    PlaylistModel& m_playlist;
    QSet<QString> m_asked; // entry names asked for since the last listing
    QThreadPool m_pool;
    std::shared_ptr<std::atomic<bool>> m_cancel;
    int m_generation = 0;
    int m_running = 0;
    int m_decodes = 0;
};

} // namespace session
